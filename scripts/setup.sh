# shellcheck shell=bash
# Sourced by scripts/run and scripts/test: installs the Debian packages the build
# needs when they are missing, then configures and builds into $BUILD_DIR.
set -euo pipefail

TAVELIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The dialog tests measure their texts in a real font: the system sans face, DejaVu Sans
# where it is the only one. The number tests build a comma-decimal locale with localedef.
# The save trials (tests/platform/save-on-filesystems.sh) make, mount and fill an image of each
# file system users keep projects on, read extended attributes, serve a folder through sshfs
# and the local sftp-server, mount overlays through fuse-overlayfs, serve a folder through
# bindfs, and build a FUSE file system of their own.
PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev qt6-base-dev libgl-dev locales
          binutils srecord iproute2 util-linux fonts-dejavu-core
          mount e2fsprogs xfsprogs btrfs-progs dosfstools exfatprogs exfat-fuse fusefat ntfs-3g attr
          fuse3 libfuse3-dev sshfs openssh-sftp-server fuse-overlayfs bindfs)
# The ThreadSanitizer build (scripts/test --tsan) also needs the run time of g++ 12's TSan.
# shellcheck disable=SC2034 # read by scripts/test
TSAN_PACKAGES=(libtsan2)

# tavelin_install_missing [package...]: the list above and any packages given.
tavelin_install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

tavelin_build() {
    local build_dir=$1
    shift
    cmake -S "$TAVELIN_ROOT" -B "$build_dir" -G Ninja "$@"
    cmake --build "$build_dir" -j "$(nproc)"
}

#!/usr/bin/env bash
# shellcheck disable=SC2317 # the cases are called by name and the clean-up by the trap
# Whole-file saves tried on the real file systems users keep projects on. Each file system of
# the table below is made in a small sparse image (tmpfs: in memory; overlayfs, the kernel's
# and fuse-overlayfs: both layers in one ext4 image; sshfs, noreserve, locks, nouserattr and bindfs: a folder
# of an ext4 image, served through FUSE) and
# mounted in a mount namespace of this script's own; every case of the case table then saves
# through tavelin-save-trial as an ordinary user, and what is on disk afterwards decides (cmp,
# stat, getfattr), not what the saver said. sshfs talks SFTP to the local sftp-server, run as
# that user, without an SSH daemon; noreserve (tavelin-noreserve-fs, beside the trial) answers
# a reservation past a file's end with success and reserves nothing; locks is the same file
# system keeping fcntl locks itself, as passthrough file systems that take locks do, so that a
# killed process's open-file-description lock stays; nouserattr is the same file system refusing
# user.* attributes, as NFS does without its extension for them; bindfs serves the folder as administrators
# share one with desktop users, once with its locks passed on to the folder. The cases of a
# folder two users share go as a second ordinary user and the first, both in a shared group.
# Needs root for images, loop devices and FUSE, and a TMPDIR from which the ordinary user can
# run the trial: exits 77 (skipped) otherwise.
# The bridges' rows try the FUSE mounts through which desktop users reach network shares:
# GNOME's gvfs (smb, sftp, dav), smbnetfs, rclone mount and KDE's kio-fuse, each mounted by the
# user over a local server by desktop-shares.sh, under which this script runs once more for
# those rows. Root cannot see into the user's own mounts: every look at a file on a bridge is
# the user's (or root's on the server's side). Where the tool is missing or does not start, or
# a bridge does not come up, its row is skipped with the reason.
#
# usage: save-on-filesystems.sh TRIAL [FS-REGEX [CASE-REGEX]]
#   TRIAL                 the tavelin-save-trial executable
#   TAVELIN_TRIAL_ROUNDS  rounds of the two-savers and the kill cases (default 40)
#   TAVELIN_TRIAL_UID     the ordinary user's id and group id (default 54321)
#   TAVELIN_TRIAL_UID2    the second user's id and group id (default 54322)
#   TAVELIN_TRIAL_GID_SHARED
#                         the group both users are members of (default 54330)
#   TAVELIN_TRIAL_JOBS    file systems tried at the same time (default 4; the bridges, one
#                         after the other, count as one)
#   TAVELIN_DESKTOP_SHARES
#                         the tool that starts the bridges (default: shared/tools/desktop-shares.sh
#                         beside the project's folder, where CI has none)
# One line per file system and case: PASS, FAIL with what was found, or SKIP with the reason.
# Exits 1 when any case failed.
set -uo pipefail

SKIP=77
if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 TRIAL [FS-REGEX [CASE-REGEX]]" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: making and mounting file-system images needs root"
    exit $SKIP
fi
# Everything mounted here stays in this namespace, and goes with it.
if [ -z "${TAVELIN_TRIAL_NAMESPACE:-}" ]; then
    if ! why=$(unshare -m --propagation private true 2>&1); then
        echo "SKIP: no mount namespace of our own: $why"
        exit $SKIP
    fi
    TAVELIN_TRIAL_NAMESPACE=1 exec unshare -m --propagation private bash "${BASH_SOURCE[0]}" "$@"
fi

FS_RE=${2:-.}
CASE_RE=${3:-.}
ROUNDS=${TAVELIN_TRIAL_ROUNDS:-40}
USER_ID=${TAVELIN_TRIAL_UID:-54321}
USER_ID2=${TAVELIN_TRIAL_UID2:-54322}
GID_SHARED=${TAVELIN_TRIAL_GID_SHARED:-54330}
JOBS=${TAVELIN_TRIAL_JOBS:-4}
NAME=project.tvc
SELF=$(realpath "${BASH_SOURCE[0]}")
ROOT=$(cd "${SELF%/*}/../.." && pwd)

# name | MiB | how it is made | driver and mount options (@U: the user) | how a save is made
# to go in place | case b: old lines, new lines, KiB left free
# Case g (saving over a file on a disk shared with umask=000, and on FAT) is case a on the
# exfat-shared, ntfs-shared and fat rows.
FILESYSTEMS=(
    "ext4         | 16  | mkfs.ext4 -q -F -m 0 | kernel                                      | dir  | 3000 10000 0"
    "tmpfs        | 16  | true                 | tmpfs                                       | dir  | 3000 10000 0"
    "overlay      | 32  | mkfs.ext4 -q -F -m 0 | overlay                                     | link | 3000 10000 0"
    "ext3         | 8   | mkfs.ext3 -q -F -m 0 | kernel                                      | link | 3000 10000 0"
    "xfs          | 320 | mkfs.xfs -q -f       | kernel                                      | dir  | 3000 10000 0"
    "btrfs        | 120 | mkfs.btrfs -q -f     | kernel                                      | dir  | 5000 4900 40"
    "exfat        | 16  | mkfs.exfat           | exfat uid=@U,gid=@U                         | none | 3000 10000 0"
    "exfat-shared | 16  | mkfs.exfat           | exfat umask=000                             | none | 3000 10000 0"
    "fat          | 16  | mkfs.fat             | fusefat rw+                                 | none | 3000 10000 0"
    "ntfs         | 16  | mkntfs -F -Q         | ntfs-3g uid=@U,gid=@U                       | link | 3000 10000 0"
    "ntfs-shared  | 16  | mkntfs -F -Q         | ntfs-3g umask=000                           | link | 3000 10000 0"
    "sshfs        | 16  | mkfs.ext4 -q -F -m 0 | sshfs                                       | dir  | 3000 10000 0"
    "noreserve    | 16  | mkfs.ext4 -q -F -m 0 | noreserve                                   | link | 3000 10000 0"
    "fuse-overlay | 32  | mkfs.ext4 -q -F -m 0 | fuse-overlayfs                              | link | 3000 10000 0"
    "bindfs       | 16  | mkfs.ext4 -q -F -m 0 | bindfs                                      | dir  | 3000 10000 0"
    "bindfs-locks | 16  | mkfs.ext4 -q -F -m 0 | bindfs enable-lock-forwarding,multithreaded | dir  | 3000 10000 0"
    "locks        | 16  | mkfs.ext4 -q -F -m 0 | locks                                       | link | 3000 10000 0"
    "nouserattr   | 16  | mkfs.ext4 -q -F -m 0 | nouserattr                                  | link | 3000 10000 0"
)
# How a save is made to go in place: "dir", the folder takes no new file from the user;
# "link", the file has a second name; "none", no way here (the save goes as it will). sshfs
# shows every file with one name, so only "dir" makes its saves go in place. bindfs gives each
# name of a file an inode of its own in the kernel, which shows a second name made through the
# mount only once its cached attributes expire (a second): "dir" there too.
# bindfs-locks passes fcntl locks and flock on to the folder, where the one bindfs process holds
# them all; its manual asks for more than one thread with it, else a flock that waits stops it.

# name | its folder on the bridge ($SHARE_...) | the same folder on the server ($SERVER_...) |
# read-only files: "yes" where a mode set on the server shows through or an open for writing is
# refused, "no" where neither | what the shares' log says where it did not come up.
# gvfs-smb and gvfs-sftp, smbnetfs and kio-sftp reach the same server folders: each row works
# in a folder of its own name there.
BRIDGES=(
    "gvfs-smb      | GVFS_SMB      | SMB           | yes | gio mount smb:"
    "gvfs-sftp     | GVFS_SFTP     | SFTP          | yes | gio mount sftp:"
    "gvfs-dav      | GVFS_DAV      | DAV           | no  | gio mount dav:"
    "smbnetfs      | SMBNETFS      | SMB           | yes | smbnetfs"
    "rclone-off    | RCLONE_OFF    | RCLONE_OFF    | no  | rclone mount off"
    "rclone-writes | RCLONE_WRITES | RCLONE_WRITES | no  | rclone mount writes"
    "kio-sftp      | KIO_SFTP      | SFTP          | no  | kio-fuse"
)
# The cases tried on the bridges: most others need root on the mount, a disk of its own, or
# modes and second names given through the bridge.
BRIDGE_CASES='a|d|m|t|u|v|y|z|E|F'
# Cases for the bridges alone: how a bridge hears of a close, whether it wears out, and how its
# save hands the upload to a process of its own.
BRIDGE_ONLY_CASES='u|z|F'
# Cases a bridge cannot bear, with the reason: none now. gvfs's WebDAV bridge stops answering
# after a few tens of renames over one file, also to a loop of cp and mv -f, but a save there
# renames nothing.
declare -A UNFIT_CASES=()
declare -A UNFIT_WHY=()
CASES=(
    "a | replace: new content whole, mode kept, nothing left beside it; on a bridge a new project first, and the server's file new too"
    "b | in place on a full disk: old content byte for byte or new whole"
    "c | two saves in place at once, $ROUNDS rounds: always one of them whole"
    "d | kill -9 during the commit, $ROUNDS rounds: old or new whole; beside it at most one hidden file with the other (the new one whole or its start)"
    "e | user.xdg.tags and user.xdg.comment kept, and an access list kept as system.nfs4_acl where users' attributes are refused"
    "f | a 255-byte name saves, new and over itself"
    "h | folder with chattr +a: saved in place, nothing new in it"
    "i | 100 leftover $NAME.tmp* beside it: still saves"
    "j | overlayfs (also through FUSE): a dropped save copies nothing up; saves over lower-layer files, replaced and in place"
    "k | a rename over the name during a save in place, before the commit or while it waits for a lock: ok only with the new content there, else theirs untouched; the old file never written"
    "l | a write-only project in place on a full disk: refused with the old project whole, or new whole"
    "m | a read-only project (on a bridge made so on the server): refused, unchanged"
    "n | overlayfs (also through FUSE): a lower-layer project larger than the room left in the upper layer saves"
    "o | a read-only file renamed over the name at the save's first write: refused, theirs unchanged"
    "p | sshfs, in place on a full disk, the file changed on the server behind the client's cache: the server's file old or new whole"
    "q | as p with statx refused by a sandbox's filter (EPERM, ENOSYS): the server's file old or new whole, or the save says incomplete"
    "r | FUSE: a read-only project saved with fstatfs refused by a sandbox's filter (EPERM, ENOSYS): refused, unchanged"
    "s | the owner makes the project read-only at the save's first write: refused, unchanged"
    "t | two loops saving one project at once for $((ROUNDS / 10)).$((ROUNDS % 10)) s: each save made, the last one's content whole (on a bridge's server too), nothing left beside it"
    "u | the project renamed over, or removed, once the save has made its new file, $(((ROUNDS + 19) / 20)) rounds each: saved, nothing left beside it"
    "v | a folder of a shared group: another user's aged files under a save's hidden names (also read-only) stay as they are when the user saves there, also with fstatfs refused by a sandbox's filter; on a bridge another server account's and root's files"
    "w | a folder of a shared group: another user's 0664 project saved over keeps its owner, group and mode; saved whole, or refused unchanged"
    "x | a save killed while it holds its lock (the lock's own holder; a save in place at its first write): 3 saves after it each saved within 15 s, but where the file system keeps the killed save's lock, saves in place refused unchanged, naming a lock, until the file system is mounted anew (at least one of the 3; one whose open the file system takes for the killed one's saved at once); nothing beside it but a killed save's one hidden file"
    "y | three loops saving one project at once for $((ROUNDS / 10)).$((ROUNDS % 10)) s: as t"
    "z | 150 saves in a row, the contents taking turns: each saved, the last one's content on the server, nothing left beside it"
    "A | two saves in place at once of a 3 MB project through two views of it (bindfs and the folder below; two names of one file on ntfs-3g), $ROUNDS rounds: both saved, one content whole; one saved, its content whole, but anything where the other ended after it saying the file is incomplete; else old or one of them (anything after a save said incomplete)"
    "B | the owner makes the project 0600 during the commit (once the save has made its new file; at a random instant of a 4 MB save, $(((ROUNDS + 3) / 4)) rounds): its mode never ends wider than 0600"
    "C | a save in place held at its first write through one view, holding its lock (bindfs with its locks passed on: the folder below and the view; locks: the file's second name), and a save through the other: it never writes while the first holds the file; one content whole at the end"
    "D | four loops saving one project at once for $((ROUNDS / 10)).$((ROUNDS % 10)) s where no turn can be had (a folder the user may write but not read; open-file-description locks refused by a sandbox's filter): as t"
    "E | the user's own file under a hidden name of its saves, made through the mount and a minute old: gone once the user saves beside it (on kio-fuse it stays)"
    "F | gvfs's WebDAV bridge: kill -9 of the saver's whole process group during the commit, 3 rounds once a process of the saver's has the project open, $ROUNDS at random: the server's file old or new whole, beside it at most one hidden file"
)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-fs-XXXXXX") || exit 1
chmod 755 "$WORK"
mkdir "$WORK/content" "$WORK/fs"
# A copy the user may run whatever the modes of the build folder.
install -m 755 "$1" "$WORK/trial"
NORESERVE_FS=$(dirname "$1")/tavelin-noreserve-fs
SFTP_SERVER=/usr/lib/openssh/sftp-server
# sftp-server wants a name for its user, and the shared group says by name who belongs to it:
# what the lists lack goes to this namespace's own copies of them.
for list in passwd group; do
    entries=()
    if [ "$list" = passwd ]; then
        getent passwd "$USER_ID" >/dev/null || entries+=("tavelin-trial:x:$USER_ID:$USER_ID::/nonexistent:/usr/sbin/nologin")
        getent passwd "$USER_ID2" >/dev/null || entries+=("tavelin-trial2:x:$USER_ID2:$USER_ID2::/nonexistent:/usr/sbin/nologin")
    else
        getent group "$USER_ID" >/dev/null || entries+=("tavelin-trial:x:$USER_ID:")
        getent group "$USER_ID2" >/dev/null || entries+=("tavelin-trial2:x:$USER_ID2:")
        getent group "$GID_SHARED" >/dev/null ||
            entries+=("tavelin-shared:x:$GID_SHARED:$(getent passwd "$USER_ID" | cut -d: -f1),$(getent passwd "$USER_ID2" | cut -d: -f1)")
    fi
    [ ${#entries[@]} -eq 0 ] || { cp "/etc/$list" "$WORK/$list" && printf '%s\n' "${entries[@]}" >>"$WORK/$list" &&
        chmod 644 "$WORK/$list" && mount --bind "$WORK/$list" "/etc/$list"; }
done
# Without options the trial only says how it is used (exit 3); anything else means that the
# user cannot run it from here (TMPDIR mounted noexec, or in a folder the user cannot enter).
# shellcheck disable=SC2016 # expanded by the inner shell
why=$(setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups --inh-caps=-all \
    sh -c 'cd "$1" && exec ./trial' - "$WORK" 2>&1)
if [ $? -ne 3 ]; then
    echo "SKIP: the ordinary user cannot run the trial from $WORK: $(tail -n 1 <<<"$why")"
    rm -rf "$WORK"
    exit $SKIP
fi
# Leak checks are the unit tests' part; here hundreds of savers would each pay for the scan.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# unmount_fs DIR: unmounts the file system of DIR (and an overlay's layers) and lets go of its
# loop device and image.
unmount_fs() {
    local at
    for at in "$1/mnt" "$1/layers"; do
        if mountpoint -q "$at"; then
            umount "$at" 2>/dev/null || umount -l "$at"
        fi
    done
    [ ! -e "$1/image" ] || losetup -j "$1/image" | cut -d: -f1 | xargs -r -n 1 losetup -d 2>/dev/null
    rm -f "$1/image"
}
cleanup() {
    local dir exe env
    cd / || true
    # After an interrupt: the file systems' runs still going end first, then their savers
    # (known by the copy of the trial they run), which hold the mounts.
    jobs -p | xargs -r kill 2>/dev/null
    wait
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" != "$WORK/trial" ] || kill -KILL "${exe//[^0-9]/}" 2>/dev/null
    done
    # The bridges' run, in namespaces of its own, is known by where its reports go, which all it
    # started has in its environment; its namespaces and mounts go with it.
    if [ -z "${TAVELIN_TRIAL_BRIDGE_REPORTS:-}" ]; then
        for env in /proc/[0-9]*/environ; do
            tr '\0' '\n' 2>/dev/null <"$env" | grep -qxF "TAVELIN_TRIAL_BRIDGE_REPORTS=$WORK/fs" &&
                kill -KILL "${env//[^0-9]/}" 2>/dev/null
        done
    fi
    for dir in "$WORK"/fs/*/; do unmount_fs "${dir%/}"; done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# as_user COMMAND...: COMMAND as the user, in no group but its own; a case in the shared group's
# folder sets USER_GROUPS (local) to --groups=$GID_SHARED, as the user's login gives it.
USER_GROUPS=--clear-groups
as_user() { setpriv --reuid="$USER_ID" --regid="$USER_ID" "$USER_GROUPS" --inh-caps=-all "$@"; }
# as_user2 COMMAND...: COMMAND as the second user, a member of the shared group.
as_user2() { setpriv --reuid="$USER_ID2" --regid="$USER_ID2" --groups="$GID_SHARED" --inh-caps=-all "$@"; }

# The user's mark in the names of its saves' files (the trial tells it), and the name a killed
# save may leave its one hidden file under: ".tavelin-", the mark, "-" and 8 letters or digits.
MARK=$(as_user "$WORK/trial" --hidden-name)
MARK=${MARK:9:4}
HIDDEN_NAME="^\.tavelin-$MARK-[a-z0-9]{8}\$"

# look COMMAND...: runs COMMAND, which looks at files of the row's mount: as the user on a
# bridge, the user's own mount, which root cannot see into; as it is elsewhere, and with
# ON_SERVER set (the bridge's server side, where root may read what the user may not).
look() {
    if [ "$DRIVER" = bridge ] && [ -z "${ON_SERVER:-}" ]; then as_user "$@"; else "$@"; fi
}

# settle DIR: on a bridge, waits (5 s at most) until the names the kernel gives a removed file
# that is still open (.fuse_hidden*) have left DIR: they go with the file's release, which the
# bridge gets after the last close, also after the saver has ended.
settle() {
    local i
    [ "$DRIVER" = bridge ] || return 0
    for ((i = 0; i < 50; i++)); do
        look ls -A "$1" | grep -q '^\.fuse_hidden' || return 0
        sleep 0.1
    done
}

# on_server FILE SRC: whether the server's side of FILE, a file on the bridge, holds SRC within
# 10 s: rclone writes back a second after the last write.
on_server() {
    local at=$SERVER${1#"$MNT"} i
    for ((i = 0; i < 50; i++)); do
        cmp -s "$at" "$2" && return 0
        sleep 0.2
    done
    return 1
}

# save [trial options] PATH SRC: the trial's exit code in RC and its words in SAID.
save() {
    SAID=$(as_user "$WORK/trial" "$@" 2>&1)
    RC=$?
    SAID=${SAID//$'\n'/ }
}

# content TAG LINES: the path of a project-like text of that many lines (made once).
content() {
    local file=$WORK/content/$1$2 aside=$WORK/content/$1$2.$BASHPID
    # Made aside and renamed, as file systems tried at the same time may ask for the same one.
    if [ ! -f "$file" ]; then
        awk -v tag="$1" -v n="$2" 'BEGIN {
            for (i = 1; i <= n; i++)
                printf "%s;%d/%d/%d;Device %05d;Light, room %d\r\n", tag, i % 16, i % 8, i % 256, i, i % 97 }' \
            >"$aside" && mv "$aside" "$file"
    fi
    echo "$file"
}

# what_is FILE OLD NEW: "old", "new", or what the file holds instead.
what_is() {
    if look cmp -s "$1" "$2"; then
        echo old
    elif look cmp -s "$1" "$3"; then
        echo new
    elif ! look test -e "$1"; then
        echo "missing"
    elif ! look test -s "$1"; then
        echo "empty (old $(stat -c %s "$2") bytes, new $(stat -c %s "$3"))"
    else
        local at
        at=$(look cmp "$1" "$3" 2>&1 | sed -n 's/.*differ: byte \([0-9]*\).*/\1/p; s/.*EOF on .* after byte \([0-9]*\).*/\1/p')
        [ -n "$at" ] && [[ $(look cmp "$1" "$3" 2>&1) == *differ* ]] && at=$((at - 1))
        echo "a mix: $(look stat -c %s "$1") bytes (old $(stat -c %s "$2"), new $(stat -c %s "$3")), the first ${at:-?} the new content's"
    fi
}

# left_beside DIR BEFORE: the names in DIR that were not in the listing BEFORE.
left_beside() {
    settle "$1"
    comm -13 <(printf '%s\n' "$2") <(look ls -A "$1") | head -c 300 | paste -sd ' '
}

# Problems of the case running; empty means PASS. SKIPPED, when set, is the reason for SKIP.
problem() { PROBLEMS+="${PROBLEMS:+; }$*"; }

# expect_saved FILE OLD NEW [WHAT]: the save said ok and the file holds NEW; WHAT, when given,
# begins each problem.
expect_saved() {
    local what=${4:+$4: }
    if [ "$RC" -ne 0 ]; then
        problem "${what}refused (exit $RC): $SAID; the file is $(what_is "$1" "$2" "$3")"
    elif ! look cmp -s "$1" "$3"; then
        problem "${what}said ok, but the file is $(what_is "$1" "$2" "$3")"
    fi
}

# make_in_place WAY DIR FILE: sets up what makes a save go in place.
make_in_place() {
    case $1 in
        dir) as_user chmod 555 "$2" 2>/dev/null ;;
        link) as_user ln "$3" "$2/second-name" ;;
    esac
}

# fill_disk KIB: fills the file system, then frees about KIB again.
fill_disk() {
    local avail i
    mkdir -p "$MNT/.fill"
    avail=$(df -k --output=avail "$MNT" | tail -n 1)
    # Quick where the file system hands out room without writing; the rest is written until
    # the file system says no more. What is to stay free is held by small files made first,
    # removed at the end: cutting a file short frees nothing on btrfs, whose extents go whole.
    if [ "$avail" -gt $(($1 + 1024)) ]; then
        fallocate -l $(((avail - $1 - 512) * 1024)) "$MNT/.fill/big" 2>/dev/null ||
            dd if=/dev/zero of="$MNT/.fill/big" bs=64k count=$(((avail - $1 - 512) / 64)) status=none 2>/dev/null
    fi
    # Each write through to the disk: a FUSE file system that caches writes (fuse-overlayfs)
    # takes them all and tells of a full disk only when they are flushed.
    for ((i = 0; i < $1 / 4; i++)); do
        dd if=/dev/zero of="$MNT/.fill/keep$i" bs=4k count=1 oflag=dsync status=none 2>/dev/null
    done
    dd if=/dev/zero of="$MNT/.fill/rest" bs=4k oflag=dsync status=none 2>/dev/null
    # A full disk may fail the flush of what is still cached: that is what was wanted.
    sync -f "$MNT" 2>/dev/null
    rm -f "$MNT/.fill/keep"*
    sync -f "$MNT" 2>/dev/null
}

case_a() {
    local dir=$1 file=$1/$NAME before mode
    if [ "$DRIVER" = bridge ]; then
        # Through a bridge, making a file goes other ways than replacing one.
        save "$file" "$(content old 3000)"
        expect_saved "$file" /dev/null "$(content old 3000)" "a new project"
        [ -z "$(left_beside "$dir" "$NAME")" ] || problem "a new project: left beside it: $(left_beside "$dir" "$NAME")"
        [ "$RC" -ne 0 ] || on_server "$file" "$(content old 3000)" ||
            problem "a new project: the server's file is $(ON_SERVER=1 what_is "$SERVER${file#"$MNT"}" /dev/null "$(content old 3000)")"
        [ "$RC" -eq 0 ] || as_user cp "$(content old 3000)" "$file"
    else
        as_user cp "$(content old 3000)" "$file"
    fi
    as_user chmod 640 "$file" 2>/dev/null
    mode=$(mode_of "$file")
    before=$(look ls -A "$dir")
    save "$file" "$(content new 3100)"
    expect_saved "$file" "$(content old 3000)" "$(content new 3100)"
    [ "$DRIVER" != bridge ] || [ "$RC" -ne 0 ] || on_server "$file" "$(content new 3100)" ||
        problem "the server's file is $(ON_SERVER=1 what_is "$SERVER${file#"$MNT"}" "$(content old 3000)" "$(content new 3100)")"
    [ "$(mode_of "$file")" = "$mode" ] || problem "mode $mode became $(mode_of "$file")"
    [ -z "$(left_beside "$dir" "$before")" ] || problem "left beside it: $(left_beside "$dir" "$before")"
}

# mode_of FILE: the mode of FILE; on a bridge the server's, as most bridges show modes of their
# own (smbnetfs one it had before a chmod, until the file is next written).
mode_of() {
    if [ "$DRIVER" = bridge ]; then stat -c %a "$SERVER${1#"$MNT"}"; else stat -c %a "$1"; fi
}

case_b() {
    local dir=$1 file=$1/$NAME old new found lines before
    read -r -a lines <<<"$B_LINES"
    old=$(content old "${lines[0]}")
    new=$(content new "${lines[1]}")
    as_user cp "$old" "$file"
    make_in_place "$IN_PLACE" "$dir" "$file"
    before=$(ls -A "$dir")
    fill_disk "${lines[2]}"
    save "$file" "$new"
    found=$(what_is "$file" "$old" "$new")
    if [ "$RC:$found" = 0:new ] || [ "$RC:$found" = 1:old ]; then
        NOTE="exit $RC, $found content whole ($(df -k --output=avail "$MNT" | tail -n 1) KiB free)"
    else
        problem "exit $RC ($SAID), the file is $found"
    fi
    [ "$IN_PLACE" != link ] || [ "$file" -ef "$dir/second-name" ] || problem "the second name no longer shares the file"
    [ -z "$(left_beside "$dir" "$before")" ] || problem "left beside it: $(left_beside "$dir" "$before")"
    rm -rf "$MNT/.fill"
    as_user chmod 755 "$dir" 2>/dev/null
    sync -f "$MNT"
}

case_c() {
    local dir=$1 file=$1/$NAME one two round mixed=0 refused=0 found first=''
    one=$(content one 3000)
    two=$(content two 2000)
    as_user cp "$one" "$file"
    make_in_place "$IN_PLACE" "$dir" "$file"
    for ((round = 0; round < ROUNDS; round++)); do
        saves_at_once "$file" "$one" "$file" "$two"
        found=$(what_is "$file" "$one" "$two")
        if [ "$found" != old ] && [ "$found" != new ]; then
            mixed=$((mixed + 1))
            first=${first:-$found}
            as_user cp "$one" "$file"
        fi
        [ "$RC1" -eq 0 ] || refused=$((refused + 1))
        [ "$RC2" -eq 0 ] || refused=$((refused + 1))
    done
    [ "$mixed" -eq 0 ] || problem "$mixed of $ROUNDS rounds left a mix, e.g. $first"
    # The other save's lock is waited for far longer than a save takes: neither is refused.
    [ "$refused" -eq 0 ] ||
        problem "$refused of $((2 * ROUNDS)) saves refused, e.g. $(grep -hv '^ok' "$FS_DIR/out1" "$FS_DIR/out2" | head -n 1)"
    as_user chmod 755 "$dir" 2>/dev/null
}

# start_held_save PATH SRC: a save of the user's of SRC to PATH, held at its first write (its
# lock taken, the file open for writing) until "go" is written to; its pid in HELD_PID and its
# words in $FS_DIR/out1. Fails where it ended before, its exit code in HELD_EXIT.
start_held_save() {
    local ready_fd byte=
    exec {ready_fd}<>"$FS_DIR/sync/ready"
    setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups --inh-caps=-all "$WORK/trial" \
        --ready "$FS_DIR/sync/ready" --go "$FS_DIR/sync/go" --at-first-write "$1" "$2" >"$FS_DIR/out1" 2>&1 &
    HELD_PID=$!
    while [ -z "$byte" ] && kill -0 "$HELD_PID" 2>/dev/null; do read -r -t 0.05 -N 1 -u "$ready_fd" byte; done
    exec {ready_fd}>&-
    [ -n "$byte" ] && return 0
    wait "$HELD_PID"
    HELD_EXIT=$?
    return 1
}

# saves_at_once PATH1 SRC1 PATH2 SRC2 [US]: two saves of the user's, started apart and let go
# into their commits at the same moment, or the second US microseconds after the first; their
# exit codes in RC1 and RC2, the one that ended last in LAST (1 or 2), their words in
# $FS_DIR/out1 and out2.
saves_at_once() {
    local first_pid second_pid alive ready ready_fd go_fd byte
    # Each saver writes a byte to "ready" when it is set to commit, and sleeps until its "go" is
    # written to. Held open both ways here, so that no open of them ever waits.
    mkfifo -m 666 "$FS_DIR/sync/ready" "$FS_DIR/sync/go1" "$FS_DIR/sync/go2"
    exec {ready_fd}<>"$FS_DIR/sync/ready"
    as_user "$WORK/trial" --ready "$FS_DIR/sync/ready" --go "$FS_DIR/sync/go1" "$1" "$2" >"$FS_DIR/out1" 2>&1 &
    first_pid=$!
    as_user "$WORK/trial" --ready "$FS_DIR/sync/ready" --go "$FS_DIR/sync/go2" "$3" "$4" >"$FS_DIR/out2" 2>&1 &
    second_pid=$!
    # Until every saver still running is ready (one refused at its start never will be).
    ready=0
    while :; do
        alive=0
        kill -0 "$first_pid" 2>/dev/null && alive=$((alive + 1))
        kill -0 "$second_pid" 2>/dev/null && alive=$((alive + 1))
        [ "$ready" -lt "$alive" ] || break
        # A byte that comes as the time runs out is kept, with a failure status.
        byte=
        read -r -t 0.05 -N 1 -u "$ready_fd" byte
        [ -z "$byte" ] || ready=$((ready + 1))
    done
    # A write wakes its saver; the saver's own end goes with it, and with it the byte.
    exec {go_fd}<>"$FS_DIR/sync/go1"
    echo go >&"$go_fd"
    exec {go_fd}>&-
    # The shell's own wait, without a process started for it: nothing more comes to "ready".
    [ "${5:-0}" -eq 0 ] || read -r -t "$(($5 / 1000000)).$(printf '%06d' $(($5 % 1000000)))" -N 1 -u "$ready_fd" byte
    exec {go_fd}<>"$FS_DIR/sync/go2"
    echo go >&"$go_fd"
    exec {go_fd}>&-
    # Which ended last (LAST: 1 or 2), as what the last save says counts.
    local ended rc
    wait -n -p ended "$first_pid" "$second_pid"
    rc=$?
    if [ "$ended" = "$first_pid" ]; then
        RC1=$rc
        wait "$second_pid"
        RC2=$?
        LAST=2
    else
        RC2=$rc
        wait "$first_pid"
        RC1=$?
        LAST=1
    fi
    exec {ready_fd}>&-
    rm -f "$FS_DIR/sync/ready" "$FS_DIR/sync/go1" "$FS_DIR/sync/go2"
}

case_d() {
    local dir=$1 file=$1/$NAME one two src prev before round mixed=0 first='' commit_us found names
    local left=0 hidden=0 example='' count
    one=$(content one 12000)
    two=$(content two 11500)
    as_user cp "$one" "$file"
    before=$(look ls -A "$dir")
    # A kill may leave one file under a hidden name: the new content, whole or its start, while
    # the name holds the old, or the old content whole while the name holds the new (killed
    # between the exchange of the names and the removal of the old file). A name that looks
    # like a project (or like the target's) is never left.
    # How long a commit takes here, so that the kills fall inside it.
    save --commit-time "$file" "$two"
    commit_us=$(sed -n 's/.*commit-us \([0-9]*\).*/\1/p' <<<"$SAID")
    SAID=${SAID% commit-us*}
    expect_saved "$file" "$one" "$two"
    [ "$RC" -eq 0 ] && [ -n "$commit_us" ] || return
    for ((round = 0; round < ROUNDS; round++)); do
        src=$one
        prev=$two
        look cmp -s "$file" "$one" && src=$two && prev=$one
        save --kill-after-us $(((RANDOM * 32768 + RANDOM) % (commit_us * 3 / 2 + 1))) "$file" "$src"
        found=$(what_is "$file" "$prev" "$src")
        if [ "$found" != old ] && [ "$found" != new ]; then
            mixed=$((mixed + 1))
            first=${first:-$found}
            as_user cp "$one" "$file"
        fi
        settle "$dir"
        names=$(comm -13 <(printf '%s\n' "$before") <(look ls -A "$dir"))
        [ -n "$names" ] || continue
        count=0
        while read -r name; do
            count=$((count + 1))
            if [[ ! $name =~ $HIDDEN_NAME ]] || [ "$count" -gt 1 ] || ! left_is_allowed "$dir/$name"; then
                left=$((left + 1))
                example=${example:-"$name ($(look stat -c %s "$dir/$name") bytes, the name holding the $found content)"}
            else
                hidden=$((hidden + 1))
            fi
            look rm -f "$dir/$name"
        done <<<"$names"
    done
    NOTE="commit ~$((commit_us / 1000)) ms, $hidden of $ROUNDS kills left a hidden file"
    [ "$mixed" -eq 0 ] || problem "$mixed of $ROUNDS kills left neither old nor new, e.g. $first"
    [ "$left" -eq 0 ] || problem "$left files left beside it by $ROUNDS kills, e.g. $example"
}

# left_is_allowed FILE: whether what a kill of case d left under a hidden name is what the save
# promises ($found, $src and $prev of the round): the content the name does not hold.
left_is_allowed() {
    local size
    case $found in
        new) look cmp -s "$1" "$prev" ;;
        old)
            size=$(look stat -c %s "$1")
            look cmp -s "$1" "$src" ||
                { [ "$size" -lt "$(stat -c %s "$src")" ] && look cmp -s -n "$size" "$1" "$src"; }
            ;;
        *) return 1 ;;
    esac
}

case_e() {
    local file=$1/$NAME why tags comment trusted='' users=yes
    as_user cp "$(content old 3000)" "$file"
    if ! why=$(as_user setfattr -n user.xdg.tags -v kitchen,lights "$file" 2>&1); then
        users="no user.* attributes here: ${why##*: }"
    else
        as_user setfattr -n user.xdg.comment -v "ground floor" "$file"
    fi
    # A file system's access list where users' attributes are not kept (NFS without its
    # extension for them, played by nouserattr): it stays with the project.
    # Only where the user's list of the file's attributes shows it: ntfs-3g takes the name from
    # root and answers it, but lists it nowhere, so that no save can know of it.
    setfattr -n system.nfs4_acl -v kept "$file" 2>/dev/null &&
        as_user getfattr --absolute-names -d -m - "$file" 2>/dev/null | grep -q '^system\.nfs4_acl=' && trusted=kept
    if [ "$users" != yes ] && [ -z "$trusted" ]; then
        SKIPPED="$users, nor an access list as system.nfs4_acl"
        return
    fi
    save "$file" "$(content new 3100)"
    expect_saved "$file" "$(content old 3000)" "$(content new 3100)"
    if [ "$users" = yes ]; then
        tags=$(getfattr --only-values -n user.xdg.tags "$file" 2>/dev/null)
        comment=$(getfattr --only-values -n user.xdg.comment "$file" 2>/dev/null)
        [ "$tags" = kitchen,lights ] || problem "user.xdg.tags is '${tags}'"
        [ "$comment" = "ground floor" ] || problem "user.xdg.comment is '${comment}'"
    else
        NOTE=$users
    fi
    if [ -n "$trusted" ]; then
        trusted=$(look getfattr --only-values -n system.nfs4_acl "$file" 2>/dev/null)
        [ "$trusted" = kept ] || problem "system.nfs4_acl is '${trusted}'"
    fi
}

case_f() {
    local dir=$1 long before
    long=$(printf 'x%.0s' {1..251}).tvc
    before=$(ls -A "$dir")
    # fuse-overlayfs takes names shorter than its folders do.
    if ! as_user touch "$dir/$long" 2>/dev/null; then
        SKIPPED="the file system takes no 255-byte name"
        return
    fi
    rm -f "$dir/$long"
    save "$dir/$long" "$(content old 3000)"
    expect_saved "$dir/$long" /dev/null "$(content old 3000)"
    [ "$RC" -ne 0 ] && return
    save "$dir/$long" "$(content new 3100)"
    expect_saved "$dir/$long" "$(content old 3000)" "$(content new 3100)"
    before+=$'\n'$long
    [ -z "$(left_beside "$dir" "$before")" ] || problem "left beside it: $(left_beside "$dir" "$before")"
}

case_h() {
    local dir=$1 file=$1/$NAME before why
    as_user cp "$(content old 3000)" "$file"
    before=$(ls -A "$dir")
    if ! why=$(chattr +a "$dir" 2>&1); then
        SKIPPED="chattr +a refused: ${why##*: }"
        return
    fi
    save "$file" "$(content new 3100)"
    expect_saved "$file" "$(content old 3000)" "$(content new 3100)"
    [ -z "$(left_beside "$dir" "$before")" ] || problem "left in the folder: $(left_beside "$dir" "$before")"
    chattr -a "$dir"
}

case_i() {
    local dir=$1 file=$1/$NAME
    as_user cp "$(content old 3000)" "$file"
    # shellcheck disable=SC2016 # expanded by the inner shell
    as_user sh -c 'touch "$1.tmp"; i=1; while [ $i -le 99 ]; do touch "$1.tmp$i"; i=$((i + 1)); done' - "$file"
    save "$file" "$(content new 3100)"
    expect_saved "$file" "$(content old 3000)" "$(content new 3100)"
}

case_j() {
    local low=$MNT/low upper=$FS_DIR/layers/upper
    if [ ! -d "$upper" ]; then
        SKIPPED="only on overlayfs"
        return
    fi
    save --drop "$low/dropped.tvc" "$(content new 3100)"
    [ "$RC" -eq 0 ] || problem "the dropped save was refused (exit $RC): $SAID"
    [ ! -e "$upper/low" ] || problem "a dropped save copied up: $(cd "$upper" && find low | paste -sd ' ' | head -c 200)"
    cmp -s "$low/dropped.tvc" "$(content old 3000)" || problem "a dropped save changed the file"
    save "$low/replaced.tvc" "$(content new 3100)"
    expect_saved "$low/replaced.tvc" "$(content old 3000)" "$(content new 3100)"
    save "$low/in-place.tvc" "$(content new 3100)"
    expect_saved "$low/in-place.tvc" "$(content old 3000)" "$(content new 3100)"
}

# opened_for_writing PID FILE: whether process PID holds FILE open for writing.
opened_for_writing() {
    local fd flags
    for fd in /proc/"$1"/fd/*; do
        [ "$fd" -ef "$2" ] || continue
        flags=$(sed -n 's/^flags:[[:space:]]*//p' "/proc/$1/fdinfo/${fd##*/}" 2>/dev/null)
        [ -n "$flags" ] && (((8#$flags & 3) != 0)) && return 0
    done
    return 1
}

case_k() {
    local dir=$1 file=$1/$NAME old new theirs moment round pid keep_fd ready_fd go_fd hold_fd byte found
    local rounds=5 bad=0 first='' saved=0 refused=0
    if [ "$IN_PLACE" = none ]; then
        SKIPPED="no way to make a save go in place here"
        return
    fi
    old=$(content old 3000)
    new=$(content new 3100)
    theirs=$(content theirs 2900)
    mkfifo -m 666 "$FS_DIR/sync/ready" "$FS_DIR/sync/go"
    exec {ready_fd}<>"$FS_DIR/sync/ready"
    for moment in start lock; do
        for ((round = 0; round < rounds; round++)); do
            as_user chmod 755 "$dir" 2>/dev/null
            rm -f "$file" "$dir/second-name"
            as_user cp "$old" "$file"
            make_in_place "$IN_PLACE" "$dir" "$file"
            # Held open here, to see afterwards what became of the old file. The lock, taken
            # by a holder of its own, stands for another save in place that the commit must
            # wait for; it holds it until its input closes.
            exec {keep_fd}<"$file" {hold_fd}>/dev/null
            if [ "$moment" = lock ]; then
                : >"$FS_DIR/held"
                exec {hold_fd}> >(exec "$WORK/trial" --hold-lock "$file" >"$FS_DIR/held" 2>&1)
                while ! grep -q . "$FS_DIR/held"; do sleep 0.02; done
                if [ "$(cat "$FS_DIR/held")" != held ]; then
                    problem "the lock cannot be had here: $(cat "$FS_DIR/held")"
                    exec {hold_fd}>&- {keep_fd}<&-
                    break 2
                fi
            fi
            # Not through as_user: setpriv becomes the trial, so that $! is the saver itself.
            # Without the holder's input, which would otherwise stay open until the saver ends.
            setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups --inh-caps=-all \
                "$WORK/trial" --ready "$FS_DIR/sync/ready" --go "$FS_DIR/sync/go" "$file" "$new" >"$FS_DIR/out1" 2>&1 {hold_fd}>&- &
            pid=$!
            byte=
            while [ -z "$byte" ] && kill -0 "$pid" 2>/dev/null; do read -r -t 0.05 -N 1 -u "$ready_fd" byte; done
            [ "$moment" = start ] && replace_name "$dir" "$file" "$theirs"
            exec {go_fd}<>"$FS_DIR/sync/go"
            echo go >&"$go_fd"
            exec {go_fd}>&-
            if [ "$moment" = lock ]; then
                while kill -0 "$pid" 2>/dev/null && ! opened_for_writing "$pid" "$file"; do sleep 0.02; done
                if ! opened_for_writing "$pid" "$file"; then
                    bad=$((bad + 1))
                    first=${first:-"lock: the commit ended without waiting for the lock"}
                fi
                replace_name "$dir" "$file" "$theirs"
            fi
            exec {hold_fd}>&-
            wait "$pid"
            RC=$?
            found=$(what_is "$file" "$theirs" "$new")
            [ "$found" != old ] || found=theirs
            [ "$RC" -eq 0 ] && saved=$((saved + 1))
            [ "$RC" -eq 1 ] && refused=$((refused + 1))
            SAID=$(head -n 1 "$FS_DIR/out1")
            if ! [ "$RC:$found" = 0:new ] && ! [ "$RC:$found" = 1:theirs ]; then
                bad=$((bad + 1))
                first=${first:-"$moment: exit $RC ($SAID), the name holds $found"}
            # Read through the descriptor held, not opened anew by /dev/fd: a FUSE file system
            # that finds its files by name would open whatever has the old file's name now.
            elif ! cmp -s - "$old" <&"$keep_fd"; then
                bad=$((bad + 1))
                first=${first:-"$moment: the file that lost the name was written"}
            fi
            exec {keep_fd}<&-
        done
    done
    exec {ready_fd}>&-
    rm -f "$FS_DIR/sync/ready" "$FS_DIR/sync/go"
    as_user chmod 755 "$dir" 2>/dev/null
    NOTE="$saved of $((2 * rounds)) saved, $refused refused"
    [ "$bad" -eq 0 ] || problem "$bad of $((2 * rounds)) rounds went wrong, e.g. $first"
}

case_l() {
    local dir=$1 file=$1/$NAME old new found lines before
    if [ "$IN_PLACE" = none ]; then
        SKIPPED="no way to make a save go in place here"
        return
    fi
    read -r -a lines <<<"$B_LINES"
    old=$(content old "${lines[0]}")
    new=$(content new "${lines[1]}")
    as_user cp "$old" "$file"
    as_user chmod 200 "$file" 2>/dev/null
    if [ "$(stat -c %a "$file")" != 200 ]; then
        SKIPPED="no write-only files here (mode $(stat -c %a "$file"))"
        return
    fi
    make_in_place "$IN_PLACE" "$dir" "$file"
    before=$(ls -A "$dir")
    fill_disk "${lines[2]}"
    save "$file" "$new"
    # Readable again, also where the user's own server reads it (sshfs).
    as_user chmod 600 "$file"
    found=$(what_is "$file" "$old" "$new")
    if [ "$RC:$found" = 0:new ] || [ "$RC:$found" = 1:old ]; then
        NOTE="exit $RC, $found content whole"
    else
        problem "exit $RC ($SAID), the file is $found"
    fi
    [ -z "$(left_beside "$dir" "$before")" ] || problem "left beside it: $(left_beside "$dir" "$before")"
    rm -rf "$MNT/.fill"
    as_user chmod 755 "$dir" 2>/dev/null
    sync -f "$MNT"
}

case_m() {
    local dir=$1 file=$1/$NAME old before
    old=$(content old 3000)
    make_read_only "$file" "$old" || return
    before=$(look ls -A "$dir")
    save "$file" "$(content new 3100)"
    expect_kept_read_only "$file" "$old" "$(content new 3100)" "$before"
}

# make_read_only FILE SRC: FILE, the user's copy of SRC, mode 444 (on a bridge: made read-only
# on the server, its mode there in SERVER_MODE); else SKIPPED says why not, and it fails.
make_read_only() {
    local at=${SERVER:-}${1#"$MNT"}
    as_user cp "$2" "$1"
    if [ "$DRIVER" = bridge ]; then
        if [ "$READ_ONLY" = no ]; then
            SKIPPED="the bridge neither shows nor enforces read-only files"
            return 1
        fi
        # As the owner makes it where the files are kept: few bridges pass a mode on.
        on_server "$1" "$2" && chmod a-w "$at" && SERVER_MODE=$(mode_of "$1") && return
        SKIPPED="the user's copy did not reach the server, where it is $(ON_SERVER=1 what_is "$at" /dev/null "$2")"
        return 1
    fi
    as_user chmod 444 "$1" 2>/dev/null
    [ "$(stat -c %a "$1")" = 444 ] && return
    SKIPPED="no read-only files here (mode $(stat -c %a "$1"))"
    return 1
}

# expect_kept_read_only FILE OLD NEW BEFORE [WHAT]: the save was refused (exit 1) and FILE is
# as it was, OLD whole and mode 444, with nothing beside it that was not in the listing
# BEFORE; WHAT, when given, begins each problem.
expect_kept_read_only() {
    local what=${5:+$5: } at=${SERVER:-}${1#"$MNT"}
    [ "$RC" -eq 1 ] || problem "${what}exit $RC ($SAID)"
    look cmp -s "$1" "$2" || problem "${what}the file is $(what_is "$1" "$2" "$3")"
    if [ "$DRIVER" = bridge ]; then
        cmp -s "$at" "$2" || problem "${what}the server's file is $(ON_SERVER=1 what_is "$at" "$2" "$3")"
        [ "$(mode_of "$1")" = "$SERVER_MODE" ] || problem "${what}the server's mode $SERVER_MODE became $(mode_of "$1")"
    else
        [ "$(stat -c %a "$1")" = 444 ] || problem "${what}mode 444 became $(stat -c %a "$1")"
    fi
    [ -z "$(left_beside "${1%/*}" "$4")" ] || problem "${what}left beside it: $(left_beside "${1%/*}" "$4")"
}

case_n() {
    local low=$FS_DIR/layers/nlow small=$FS_DIR/small merged=$FS_DIR/merged before found
    if [ ! -d "$FS_DIR/layers/upper" ]; then
        SKIPPED="only on overlayfs"
        return
    fi
    # An overlay of its own: a 3 MiB project in the lower layer, an upper layer of 2 MiB, which
    # cannot hold a copy of it.
    mkdir -p "$low" "$small" "$merged" && cp "$(content big 80000)" "$low/$NAME" && chown -R "$USER_ID:$USER_ID" "$low" &&
        mount -t tmpfs -o size=2m tavelin-trial-upper "$small" && mkdir "$small/upper" "$small/work" &&
        chown "$USER_ID:$USER_ID" "$small/upper" && mount_overlay "$low" "$small/upper" "$small/work" "$merged" || {
        problem "cannot make the small overlay"
        return
    }
    before=$(ls -A "$merged")
    save "$merged/$NAME" "$(content new 1500)"
    if [ "$DRIVER" = fuse-overlayfs ]; then
        # fuse-overlayfs copies the old file up before any rename over it, and before a write:
        # no way of saving fits here, and the old project must stay whole.
        found=$(what_is "$merged/$NAME" "$(content big 80000)" "$(content new 1500)")
        [ "$RC:$found" = 0:new ] || [ "$RC:$found" = 1:old ] || problem "exit $RC ($SAID), the file is $found"
        NOTE="exit $RC, $found content whole"
    else
        expect_saved "$merged/$NAME" "$(content big 80000)" "$(content new 1500)"
    fi
    [ -z "$(left_beside "$merged" "$before")" ] || problem "left beside it: $(left_beside "$merged" "$before")"
    umount "$merged"
    umount "$small"
}

# mount_overlay LOWER UPPER WORK AT: an overlay of the row's own kind (the kernel's, or
# fuse-overlayfs as rootless containers use) at AT.
mount_overlay() {
    if [ "$DRIVER" = fuse-overlayfs ]; then
        # It names the mount options it does not know (lazytime) on standard error.
        fuse-overlayfs -o "lowerdir=$1,upperdir=$2,workdir=$3,allow_other,default_permissions" "$4" 2>/dev/null
    else
        mount -t overlay tavelin-trial -o "lowerdir=$1,upperdir=$2,workdir=$3" "$4"
    fi
}

# save_acting_at WHEN PATH SRC COMMAND...: a save of SRC to PATH during which COMMAND runs at
# the commit's first write (WHEN first-write) or once it has made its new file (new-file), while
# the commit waits, or WHEN microseconds after the commit was let go (a number), while it goes
# on; the trial's exit code in RC and its words in SAID.
save_acting_at() {
    local when=$1 file=$2 src=$3 pid ready_fd go_fd byte hold=()
    shift 3
    [[ $when == *[!0-9]* ]] && hold=("--at-$when")
    mkfifo -m 666 "$FS_DIR/sync/ready" "$FS_DIR/sync/go"
    exec {ready_fd}<>"$FS_DIR/sync/ready"
    as_user "$WORK/trial" --ready "$FS_DIR/sync/ready" --go "$FS_DIR/sync/go" "${hold[@]}" "$file" "$src" \
        >"$FS_DIR/out1" 2>&1 &
    pid=$!
    byte=
    while [ -z "$byte" ] && kill -0 "$pid" 2>/dev/null; do read -r -t 0.05 -N 1 -u "$ready_fd" byte; done
    [ ${#hold[@]} -eq 0 ] || "$@"
    exec {go_fd}<>"$FS_DIR/sync/go"
    echo go >&"$go_fd"
    exec {go_fd}>&-
    if [ ${#hold[@]} -eq 0 ]; then
        # The shell's own wait, without a process started for it: nothing more comes to "ready".
        read -r -t "$((when / 1000000)).$(printf '%06d' $((when % 1000000)))" -N 1 -u "$ready_fd" byte
        "$@"
    fi
    wait "$pid"
    RC=$?
    SAID=$(paste -sd ' ' "$FS_DIR/out1")
    exec {ready_fd}>&-
    rm -f "$FS_DIR/sync/ready" "$FS_DIR/sync/go"
}

case_o() {
    local dir=$1 file=$1/$NAME old new theirs before found
    old=$(content old 3000)
    new=$(content new 3100)
    theirs=$(content theirs 2900)
    as_user cp "$old" "$file"
    as_user cp "$theirs" "$dir/.theirs"
    as_user chmod 444 "$dir/.theirs" 2>/dev/null
    if [ "$(stat -c %a "$dir/.theirs")" != 444 ]; then
        SKIPPED="no read-only files here (mode $(stat -c %a "$dir/.theirs"))"
        return
    fi
    before=$(ls -A "$dir")
    save_acting_at first-write "$file" "$new" as_user mv -f "$dir/.theirs" "$file"
    found=$(what_is "$file" "$theirs" "$new")
    [ "$RC:$found" = 1:old ] || problem "exit $RC ($SAID), the name holds $found"
    [ "$(stat -c %a "$file")" = 444 ] || problem "mode 444 became $(stat -c %a "$file")"
    [ -z "$(left_beside "$dir" "$before")" ] || problem "left beside it: $(left_beside "$dir" "$before")"
}

case_p() {
    local dir=$1 row seen server new mode
    # What the client has seen, what the server's file becomes behind it, what is saved, and
    # the file's mode: a readable file whose true size is larger, and a write-only one whose
    # true size is smaller than the new content while the client's is larger.
    for row in "2500 10000 15000 600" "12500 2500 11250 200"; do
        read -r seen server new mode <<<"$row"
        save_behind_cache "$dir" "$seen" "$server" "$new" "$mode"
        [ -z "$SKIPPED" ] || return
        if [ "$RC:$FOUND" = 0:new ] || [ "$RC:$FOUND" = 1:old ]; then
            NOTE+="${NOTE:+; }mode $mode: exit $RC, $FOUND content whole"
        else
            problem "mode $mode: exit $RC ($SAID), the server's file is $FOUND"
        fi
    done
}

case_q() {
    local dir=$1 refusal row seen server new mode
    # Without statx the save cannot have the file system fetch the size anew: it may say that
    # it cut the file (exit 2), but what it calls intact must be the server's file whole. The
    # rows: the client's size smaller than the server's, and larger, but short of the new
    # content, in a file that cannot be read back.
    for refusal in statx:EPERM statx:ENOSYS; do
        for row in "2500 10000 15000 600" "10000 2500 11250 200"; do
            read -r seen server new mode <<<"$row"
            save_behind_cache "$dir" "$seen" "$server" "$new" "$mode" --refuse "$refusal"
            [ -z "$SKIPPED" ] || return
            case $RC:$FOUND in
                0:new | 1:old | 2:*) NOTE+="${NOTE:+; }$refusal, mode $mode: exit $RC, $FOUND" ;;
                *) problem "$refusal, mode $mode, seen $seen lines of $server: exit $RC ($SAID), the server's file is $FOUND" ;;
            esac
        done
    done
}

# save_behind_cache DIR SEEN SERVER NEW MODE [TRIAL OPTIONS...]: the user's project in DIR on
# sshfs, of SEEN lines as the client saw it, becomes SERVER lines on the server behind the
# client's cache; then NEW lines are saved over it in place on a full disk. RC and SAID are
# the saver's, FOUND what the server's file holds ("old": the SERVER lines); SKIPPED says why
# where it cannot be tried.
save_behind_cache() {
    local dir=$1 back=$FS_DIR/layers/back/${1##*/} size
    if [ "$DRIVER" != sshfs ]; then
        SKIPPED="only where the file can be changed behind the client's back (sshfs)"
        return
    fi
    as_user cp "$(content seen "$2")" "$dir/$NAME"
    as_user chmod "$5" "$dir/$NAME"
    size=$(stat -c %s "$dir/$NAME")
    # shellcheck disable=SC2016 # expanded by the inner shell
    as_user sh -c 'cat "$1" >"$2"' - "$(content server "$3")" "$back/$NAME"
    if [ "$(stat -c %s "$dir/$NAME")" != "$size" ]; then
        SKIPPED="the client does not keep the file's size here"
        return
    fi
    make_in_place dir "$dir"
    fill_disk 0
    save "${@:6}" "$dir/$NAME" "$(content new "$4")"
    FOUND=$(what_is "$back/$NAME" "$(content server "$3")" "$(content new "$4")")
    rm -rf "$MNT/.fill"
    as_user chmod 755 "$dir"
    rm -f "$back/$NAME"
    sync -f "$MNT"
}

case_r() {
    local dir=$1 file=$1/$NAME old new refusal before
    case $DRIVER in
        kernel | tmpfs | overlay)
            SKIPPED="only through FUSE"
            return
            ;;
    esac
    old=$(content old 3000)
    new=$(content new 3100)
    # Without fstatfs the save cannot tell FUSE, whose kernel side says yes to the question
    # whether a read-only file may be written and leaves the answer to the server.
    for refusal in fstatfs:EPERM fstatfs:ENOSYS; do
        as_user find "$dir" -mindepth 1 -delete
        make_read_only "$file" "$old" || return
        before=$(ls -A "$dir")
        save --refuse "$refusal" "$file" "$new"
        expect_kept_read_only "$file" "$old" "$new" "$before" "$refusal"
    done
}

case_s() {
    local dir=$1 file=$1/$NAME old new before
    old=$(content old 3000)
    new=$(content new 3100)
    # Made read-only first only to see that the file system keeps such a mode.
    make_read_only "$file" "$old" || return
    as_user chmod 644 "$file"
    before=$(ls -A "$dir")
    # The first write is the new file's: the commit looks at the old file once more before the
    # new one takes its place.
    save_acting_at first-write "$file" "$new" as_user chmod 444 "$file"
    expect_kept_read_only "$file" "$old" "$new" "$before"
}

case_t() { save_loops "$1" 2 3200; }

case_y() { save_loops "$1" 3 3200; }

# save_loops DIR LOOPS LINES [WHAT [TRIAL OPTIONS...]]: LOOPS loops of the user's saving one
# project of about LINES lines in DIR at once for ROUNDS/10 s, each save with the trial's options
# given; WHAT, when given, begins each problem and the note. Saves of one file are each made,
# whether they take turns or not; the project ends holding the content of the save that placed
# it last, as does the server's side of a bridge a while later (rclone with a write cache uploads
# after the last write), and nothing is left beside it.
save_loops() {
    local dir=$1 loops=$2 src_lines=$3 what=${4:+$4: } file=$1/$NAME end loop found before saves refused example bad last tag
    local record
    as_user cp "$(content one 3000)" "$file"
    before=$(look ls -A "$dir")
    rm -f "$FS_DIR"/sync/loop*
    # Each loop is one saver of the user's, which saves again and again, as a program does when
    # its user saves often, and ends by itself at the deadline, also when this script has gone.
    # Every save's content is its own (a last line names the loop and the save), so that the
    # project tells which save placed it; each save's exit, start, end and words go to the
    # loop's log.
    end=$((${EPOCHREALTIME//[!0-9]/} + ROUNDS * 100000))
    for ((loop = 1; loop <= loops; loop++)); do
        as_user "$WORK/trial" --loop "$end" "$loop" "${@:5}" "$file" "$(content "l$loop" $((src_lines - 400 * loop)))" \
            >"$FS_DIR/sync/loop$loop" 2>&1 &
    done
    wait
    cat "$FS_DIR"/sync/loop[0-9] >"$FS_DIR/sync/loops"
    saves=$(wc -l <"$FS_DIR/sync/loops")
    refused=$(grep -vc '^0 ' "$FS_DIR/sync/loops")
    example=$(grep -v '^0 ' "$FS_DIR/sync/loops" | head -n 1)
    # Exit 2 would be a file changed and not put back, 3 that the trial itself could not run.
    bad=$(grep -v '^[01] ' "$FS_DIR/sync/loops" | head -n 1)
    [ -z "$bad" ] || problem "${what}a saver ended badly: $bad"
    [ "$refused" -eq 0 ] || problem "${what}$refused of $saves saves refused, e.g. $example"
    # The save that placed the project: no other save that succeeded began after it ended.
    tag=$(look tail -n 1 "$file" | tr -d '\r' | sed -n 's/^save \([0-9]*\) \([0-9]*\)$/\1-\2/p')
    record=$(grep "^0 $tag " "$FS_DIR/sync/loops")
    if [ -z "$tag" ] || [ -z "$record" ]; then
        problem "${what}the project holds no content a save said it saved (last line: $(look tail -c 40 "$file" | tr -d '\r\n'))"
    else
        read -r _ _ _ last _ <<<"$record"
        found=$(awk -v last="$last" -v tag="$tag" '$1 == 0 && $2 != tag && $3 > last { print $2; exit }' "$FS_DIR/sync/loops")
        [ -z "$found" ] || problem "${what}save $found began after save $tag had ended, but the project holds $tag's content"
        { cat "$(content "l${tag%-*}" $((src_lines - 400 * ${tag%-*})))" && printf 'save %s %s\r\n' "${tag%-*}" "${tag#*-}"; } \
            >"$FS_DIR/sync/last"
        look cmp -s "$file" "$FS_DIR/sync/last" || problem "${what}the project ends as save $tag's, but not whole"
        if [ "$DRIVER" = bridge ] && ! on_server "$file" "$FS_DIR/sync/last"; then
            problem "${what}the server's file is not save $tag's content 10 s later"
        fi
    fi
    [ -z "$(left_beside "$dir" "$before")" ] || problem "${what}left beside it: $(left_beside "$dir" "$before")"
    NOTE+="${NOTE:+; }$what$saves saves, $refused refused${example:+, e.g. $example}"
    rm -f "$FS_DIR"/sync/loop*
}

case_z() {
    local dir=$1 file=$1/$NAME one two src prev before round
    one=$(content one 3000)
    two=$(content two 2000)
    as_user cp "$one" "$file"
    before=$(look ls -A "$dir")
    # One after the other, as a user who saves often: a bridge that wears out after some tens
    # of renames (gvfs's WebDAV) stops answering within these, which the row's limit catches.
    for ((round = 0; round < 150; round++)); do
        if ((round % 2 == 0)); then src=$two prev=$one; else src=$one prev=$two; fi
        save "$file" "$src"
        expect_saved "$file" "$prev" "$src" "save $round"
        [ -z "$PROBLEMS" ] || return
    done
    on_server "$file" "$src" || problem "the server's file is not the last save's content 10 s later"
    [ -z "$(left_beside "$dir" "$before")" ] || problem "left beside it: $(left_beside "$dir" "$before")"
}

case_u() {
    local dir=$1 file=$1/$NAME old new theirs before round found
    old=$(content old 3000)
    new=$(content new 3100)
    theirs=$(content theirs 2900)
    before=$(look ls -A "$dir")
    before+=$'\n'$NAME
    # The save gives up the file it made, before it wrote it, and starts over against what the
    # name then leads to: theirs, or nothing (some bridges show the file renamed over the name
    # as the one that had it).
    for ((round = 0; round < 2 * ((ROUNDS + 19) / 20); round++)); do
        as_user cp "$old" "$file"
        if ((round % 2 == 0)); then
            as_user cp "$theirs" "$dir/.theirs"
            save_acting_at new-file "$file" "$new" as_user mv -f "$dir/.theirs" "$file"
        else
            save_acting_at new-file "$file" "$new" as_user rm -f "$file"
        fi
        if [ "$RC" -eq 3 ] && [[ $SAID == *"never got there"* ]]; then
            SKIPPED="the save makes no new file here"
            return
        fi
        found=$(what_is "$file" "$theirs" "$new")
        [ "$RC:$found" = 0:new ] || problem "round $round: exit $RC ($SAID), the name holds $found"
        [ -z "$(left_beside "$dir" "$before")" ] || problem "round $round: left beside it: $(left_beside "$dir" "$before")"
        [ -z "$PROBLEMS" ] || return
    done
}

# by_owner PATH: PATH where the owner of a file acts on it: on sshfs the server's side, as every
# file made or changed through the client is its server's user's; elsewhere PATH itself.
by_owner() {
    if [ "$DRIVER" = sshfs ]; then echo "$FS_DIR/layers/back${1#"$MNT"}"; else echo "$1"; fi
}

# shared_folder DIR: DIR/group, the folder of a team that shares a group: the second user's, the
# shared group's, mode 2775; else SKIPPED says why not, and it fails.
shared_folder() {
    local at
    at=$(by_owner "$1/group")
    mkdir "$at" && chown "$USER_ID2:$GID_SHARED" "$at" 2>/dev/null && chmod 2775 "$at" 2>/dev/null
    [ "$(stat -c %u:%g:%a "$at")" = "$USER_ID2:$GID_SHARED:2775" ] && return
    SKIPPED="owners and modes here are the mount's (a folder given $USER_ID2:$GID_SHARED, mode 2775, shows $(stat -c '%u:%g, mode %a' "$at"))"
    return 1
}

# their_files DIR SRC NAME...: how the second user's files NAME in DIR, copies of SRC, stand: one
# line each with size, mode, owner, time of the last write and whether SRC is still whole.
their_files() {
    local dir=$1 src=$2 name at
    shift 2
    for name; do
        at=$(by_owner "$dir/$name")
        if [ ! -e "$at" ]; then
            echo "$name gone"
        else
            echo "$name $(stat -c '%s bytes, mode %a, owner %u:%g, written %Y' "$at")$(cmp -s "$at" "$src" || echo ', other content')"
        fi
    done
}

# v_on_bridge DIR: case v on a bridge, which shows every file as the user's: files of another
# account of the server (uid 3000) and of root (0444), under hidden names of earlier saves and
# of another user's saves (another mark), untouched for ten minutes, made on the server's side;
# the user saves a project of its own beside them, and they stay as they are.
v_on_bridge() {
    local dir=$1 server=$SERVER${1#"$MNT"} file=$1/$NAME theirs row name owner mode names=() kept now other=zzzz
    [ "$MARK" != zzzz ] || other=yyyy
    theirs=$(content theirs 2900)
    as_user cp "$(content old 3000)" "$file"
    for row in ".tavelin-k3m9q2xa 3000 644" ".tavelin-7pwz0c4d 0 444" ".tavelin-$other-k8m3q9xz 3000 644" \
        ".tavelin-$other-p4w7c2ex 0 444"; do
        read -r name owner mode <<<"$row"
        if ! { cp "$theirs" "$server/$name" && chown "$owner:$owner" "$server/$name" && chmod "$mode" "$server/$name" &&
            touch -d '10 minutes ago' "$server/$name"; }; then
            problem "cannot make $name on the server"
            return
        fi
        names+=("$name")
    done
    kept=$(cd "$server" && stat -c '%n %s bytes, mode %a, owner %u, written %Y' "${names[@]}" 2>&1)
    save "$file" "$(content new 3100)"
    expect_saved "$file" "$(content old 3000)" "$(content new 3100)"
    now=$(cd "$server" && stat -c '%n %s bytes, mode %a, owner %u, written %Y' "${names[@]}" 2>&1)
    [ "$now" = "$kept" ] || problem "the other account's files changed: $(grep -vxF -f <(echo "$kept") <<<"$now" | paste -sd ';')"
}

case_v() {
    local USER_GROUPS=--groups=$GID_SHARED dir file theirs row name mode names=() kept before refusal src prev changed
    if [ "$DRIVER" = bridge ]; then
        v_on_bridge "$1"
        return
    fi
    shared_folder "$1" || return
    dir=$1/group
    file=$dir/$NAME
    theirs=$(content theirs 2900)
    # The second user's, under hidden names of earlier saves and of the user's own saves (with
    # the user's mark), writable and read-only, untouched for two hours: far older than any wait
    # the save gives a leftover of its own before it clears it, so that only their owner, who is
    # not the user, keeps them there.
    for row in ".tavelin-k3m9q2xa 644" ".tavelin-7pwz0c4d 444" ".tavelin-$MARK-k8m3q9xz 644" ".tavelin-$MARK-p4w7c2ex 444"; do
        read -r name mode <<<"$row"
        if ! { as_user2 cp "$theirs" "$(by_owner "$dir/$name")" &&
            as_user2 touch -d '2 hours ago' "$(by_owner "$dir/$name")" && as_user2 chmod "$mode" "$(by_owner "$dir/$name")"; }; then
            problem "the second user cannot make $name"
            return
        fi
        names+=("$name")
    done
    kept=$(their_files "$dir" "$theirs" "${names[@]}")
    as_user cp "$(content old 3000)" "$file"
    before=$(ls -A "$dir")
    src=$(content new 3100)
    prev=$(content old 3000)
    for refusal in '' fstatfs:EPERM; do
        save ${refusal:+--refuse "$refusal"} "$file" "$src"
        expect_saved "$file" "$prev" "$src" "${refusal:-plain}"
        changed=$(their_files "$dir" "$theirs" "${names[@]}" | grep -vxF -f <(echo "$kept") | paste -sd ';' | sed 's/;/; /g')
        [ -z "$changed" ] || problem "${refusal:-plain}: the other user's files changed: $changed"
        [ -z "$(left_beside "$dir" "$before")" ] || problem "${refusal:-plain}: left beside it: $(left_beside "$dir" "$before")"
        src=$prev
        prev=$(content new 3100)
    done
}

case_w() {
    local USER_GROUPS=--groups=$GID_SHARED dir file at old new owner now found before
    shared_folder "$1" || return
    dir=$1/group
    file=$dir/$NAME
    at=$(by_owner "$file")
    old=$(content old 3000)
    new=$(content new 3100)
    # The team's project, the second user's; the user may write it through the group (given
    # where the file system does not pass the folder's group on: FUSE file systems run by root).
    # A new file of the user's cannot take its place without changing its owner.
    if ! { as_user2 cp "$old" "$at" && as_user2 chgrp "$GID_SHARED" "$at" && as_user2 chmod 664 "$at"; }; then
        problem "the second user cannot make the project"
        return
    fi
    owner=$(stat -c 'owner %u:%g, mode %a' "$at")
    before=$(ls -A "$dir")
    save "$file" "$new"
    found=$(what_is "$at" "$old" "$new")
    if [ "$RC:$found" = 0:new ] || [ "$RC:$found" = 1:old ]; then
        NOTE="exit $RC, $found content whole"
        [ "$RC" -eq 0 ] || NOTE+=" ($SAID)"
    else
        problem "exit $RC ($SAID), the file is $found"
    fi
    now=$(stat -c 'owner %u:%g, mode %a' "$at")
    [ "$now" = "$owner" ] || problem "$owner became $now"
    [ -z "$(left_beside "$dir" "$before")" ] || problem "left beside it: $(left_beside "$dir" "$before")"
}

# who_keeps_lock PID FILE: "kernel" where the kernel's list holds a lock that process PID has on
# FILE (the fdinfo of its descriptor of FILE shows it), else "file system": one that keeps its
# locks itself, which the kernel then only passes on.
who_keeps_lock() {
    local fd
    for fd in /proc/"$1"/fd/*; do
        if [ "$fd" -ef "$2" ] && grep -q '^lock:' "/proc/$1/fdinfo/${fd##*/}" 2>/dev/null; then
            echo kernel
            return
        fi
    done
    echo "file system"
}

case_x() {
    local dir=$1 file one two kind pid hold_fd before round start ms src prev bad first kept_by
    local names count slowest=0 refuse refused
    one=$(content one 3000)
    two=$(content two 2000)
    # A project for each way of killing, so that what one leaves does not meet the other.
    as_user cp "$one" "$dir/holder.tvc"
    as_user cp "$one" "$dir/in-place.tvc"
    before=$(look ls -A "$dir")
    mkfifo -m 666 "$FS_DIR/sync/hold" "$FS_DIR/sync/ready" "$FS_DIR/sync/go"
    # Killed while it holds the lock: the saves' own lock taken by a holder of the user's, as a
    # save takes it; then a save of the user's in place, held at its first write, after the lock.
    for kind in holder in-place; do
        file=$dir/$kind.tvc
        if [ "$kind" = holder ]; then
            # Its input held open here, so that it keeps the lock until it is killed.
            exec {hold_fd}<>"$FS_DIR/sync/hold"
            : >"$FS_DIR/held"
            # Not through as_user: setpriv becomes the trial, so that $! is the trial itself.
            setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups --inh-caps=-all \
                "$WORK/trial" --hold-lock "$file" <"$FS_DIR/sync/hold" >"$FS_DIR/held" 2>&1 &
            pid=$!
            while ! grep -q . "$FS_DIR/held" && kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
            if [ "$(cat "$FS_DIR/held")" != held ]; then
                exec {hold_fd}>&-
                wait "$pid"
                problem "holder: the lock cannot be had here: $(paste -sd ' ' "$FS_DIR/held")"
                continue
            fi
            kept_by=$(who_keeps_lock "$pid" "$file")
            kill -KILL "$pid"
            # Without the shell's word of the kill.
            { wait "$pid"; } 2>/dev/null
            exec {hold_fd}>&-
        else
            if [ "$IN_PLACE" = none ]; then
                NOTE+="${NOTE:+; }no save in place here"
                continue
            fi
            make_in_place "$IN_PLACE" "$dir" "$file"
            [ "$IN_PLACE" != link ] || before+=$'\n'second-name
            if ! start_held_save "$file" "$two"; then
                problem "in-place: the save never came to its first write (exit $HELD_EXIT): $(paste -sd ' ' "$FS_DIR/out1")"
                continue
            fi
            pid=$HELD_PID
            kept_by=$(who_keeps_lock "$pid" "$file")
            if ! opened_for_writing "$pid" "$file"; then
                kill -KILL "$pid"
                { wait "$pid"; } 2>/dev/null
                problem "in-place: the save had not opened the file for writing at its first write"
                continue
            fi
            kill -KILL "$pid"
            { wait "$pid"; } 2>/dev/null
        fi
        # A FUSE file system that keeps locks itself may never hear that the killed one's ended
        # (the kernel lets go of its own): then no lock of the user's can be had on the file. No
        # save can tell that lock from a live save's through another view, so a save in place
        # does not write past it, until the file system is mounted anew; a save as a new file
        # changes nothing that the lock guards, and goes on.
        refuse=no
        if [ "$kept_by" != kernel ] && ! as_user "$WORK/trial" --hold-lock "$file" </dev/null >/dev/null 2>&1; then
            NOTE+="${NOTE:+; }the $kind's lock stays after the kill"
            [ "$kind" = in-place ] && refuse=yes
        fi
        bad=0
        refused=0
        first=
        for ((round = 1; round <= 3; round++)); do
            # Each save brings the content the file does not hold.
            src=$two
            prev=$one
            look cmp -s "$file" "$two" && src=$one && prev=$two
            start=${EPOCHREALTIME//[!0-9]/}
            save "$file" "$src"
            ms=$(((${EPOCHREALTIME//[!0-9]/} - start) / 1000))
            if [ "$refuse" = yes ]; then
                if [ "$RC" -eq 1 ] && look cmp -s "$file" "$prev" && [[ $SAID == *[Ll]ock* ]]; then
                    refused=$((refused + 1))
                    continue
                fi
                # Such a file system names a lock's holder by the kernel's address of its open
                # file, which a later open may get once the killed one's is gone (about one open in
                # two hundred on bindfs): that save finds the kept lock to be its own and writes, at
                # once, not after waiting it out. Never a mix.
                if [ "$RC" -eq 0 ] && [ "$ms" -lt 10000 ] && look cmp -s "$file" "$src"; then
                    NOTE+="${NOTE:+; }save $round after the $kind's kill took the kept lock for its own"
                    continue
                fi
            else
                [ "$ms" -le "$slowest" ] || slowest=$ms
                [ "$ms" -le 15000 ] && [ "$RC" -eq 0 ] && look cmp -s "$file" "$src" && continue
            fi
            bad=$((bad + 1))
            first=${first:-"save $round: exit $RC ($SAID) after $((ms / 1000)).$((ms % 1000 / 100)) s, the file is $(what_is "$file" "$prev" "$src")"}
        done
        if [ "$refuse" = no ]; then
            [ "$bad" -eq 0 ] || problem "$kind killed: $bad of 3 saves after it not saved within 15 s, e.g. $first"
            continue
        fi
        [ "$bad" -eq 0 ] ||
            problem "$kind killed, its lock kept: $bad of 3 saves in place after it neither refused unchanged naming a lock nor saved at once, e.g. $first"
        [ "$refused" -gt 0 ] || problem "$kind killed, its lock kept: none of 3 saves in place after it refused"
        if mount_anew; then
            src=$two
            prev=$one
            look cmp -s "$file" "$two" && src=$one && prev=$two
            save "$file" "$src"
            expect_saved "$file" "$prev" "$src" "$kind killed, the file system mounted anew"
        else
            NOTE+=" (not mounted anew here)"
        fi
    done
    rm -f "$FS_DIR/sync/hold" "$FS_DIR/sync/ready" "$FS_DIR/sync/go"
    as_user chmod 755 "$dir" 2>/dev/null
    # The killed save may have left its one hidden file; the holder and the saves after it nothing.
    names=$(look ls -A "$dir" | grep -vxF -f <(printf '%s\n' "$before"))
    count=$(grep -c . <<<"$names")
    if [ "$count" -gt 1 ] || { [ "$count" -eq 1 ] && [[ ! $names =~ $HIDDEN_NAME ]]; }; then
        problem "left beside it: $(paste -sd ' ' <<<"$names" | head -c 300)"
    fi
    NOTE+="${NOTE:+; }slowest save after a kill $((slowest / 1000)).$((slowest % 1000 / 100)) s"
}

# content_of FILE NAME=SRC...: the NAME of the SRC that FILE holds whole, else what it holds
# instead: how far it begins as each, and how many zero bytes it has (where one writer's length
# met another's write).
content_of() {
    local file=$1 pair at what
    for pair in "${@:2}"; do
        if look cmp -s "$file" "${pair#*=}"; then
            echo "${pair%%=*}"
            return
        fi
    done
    if ! look test -e "$file"; then
        echo missing
        return
    fi
    what="a mix of $(look stat -c %s "$file") bytes"
    for pair in "${@:2}"; do
        at=$(look cmp "$file" "${pair#*=}" 2>&1 | sed -n 's/.*differ: byte \([0-9]*\).*/\1/p; s/.*EOF on .* after byte \([0-9]*\).*/\1+/p')
        [[ $at == *+ ]] && at=${at%+} || at=$((at - 1))
        what+=", its first $at bytes ${pair%%=*}'s"
    done
    echo "$what, $(look cat "$file" | tr -cd '\0' | wc -c) zero bytes"
}

# view_of VIEW DIR: the project of the case folder DIR through VIEW: "name", its own name;
# "second-name", the second name of its file; "below", the folder a FUSE file system serves.
declare -A VIEW_WORDS=([name]="its name" [second-name]="its second name" [below]="the folder below")
view_of() {
    case $1 in
        name) echo "$2/$NAME" ;;
        second-name) echo "$2/second-name" ;;
        below) echo "$FS_DIR/layers/back/${2##*/}/$NAME" ;;
    esac
}

case_A() {
    local dir=$1 file=$1/$NAME other view old one two round found allowed both=0 single=0 neither=0 bad=0 first=''
    local commit_us
    # Saves through two views of one file never meet in the kernel's locks: bindfs shows the
    # folder's files through inodes of its own, and a turn taken by a file's name does not know
    # its other names. So they cannot take turns, and only what each finds in the file at the
    # end can tell whether it was saved.
    case $DRIVER in
        bindfs) view=below ;;
        ntfs-3g) view=second-name ;;
        *)
            SKIPPED="only where one file has two views here: bindfs and the folder below it, two names on ntfs-3g"
            return
            ;;
    esac
    other=$(view_of "$view" "$dir")
    # A few MB, so that the writes of the two overlap.
    old=$(content old 70000)
    one=$(content one 75000)
    two=$(content two 72000)
    as_user cp "$old" "$file"
    # Both in place: bindfs's folder closed to new files closes the folder below with it, and on
    # ntfs-3g the second name is the other view.
    make_in_place "$IN_PLACE" "$dir" "$file"
    # Every other round the second save is let go at a random instant of the first one's commit:
    # a save through the folder below writes its few MB in one go, far quicker than one through
    # FUSE, and would mostly be done before the other began to write.
    save --commit-time "$file" "$old"
    commit_us=$(sed -n 's/.*commit-us \([0-9]*\).*/\1/p' <<<"$SAID")
    if [ "$RC" -ne 0 ] || [ -z "$commit_us" ]; then
        problem "a save alone was refused (exit $RC): $SAID"
        return
    fi
    for ((round = 0; round < ROUNDS; round++)); do
        look cmp -s "$file" "$old" || as_user cp "$old" "$file"
        saves_at_once "$file" "$one" "$other" "$two" $((round % 2 * ((RANDOM * 32768 + RANDOM) % (commit_us + 1))))
        found=$(content_of "$file" old="$old" one="$one" two="$two")
        case $RC1:$RC2 in
            0:0) allowed='one two' both=$((both + 1)) ;;
            # A save that ended last saying the file is incomplete may have left anything, also
            # after the other had read its own content back whole and said saved.
            0:2 | 2:0)
                single=$((single + 1))
                if [ "$LAST:$RC1" = 1:2 ] || [ "$LAST:$RC2" = 2:2 ]; then
                    allowed=$found
                elif [ "$RC1" -eq 0 ]; then
                    allowed=one
                else
                    allowed=two
                fi
                ;;
            0:*) allowed=one single=$((single + 1)) ;;
            *:0) allowed=two single=$((single + 1)) ;;
            # A save that said the file is incomplete may have left anything.
            2:* | *:2) allowed=$found neither=$((neither + 1)) ;;
            *) allowed='old one two' neither=$((neither + 1)) ;;
        esac
        [[ " $allowed " == *" $found "* ]] && continue
        bad=$((bad + 1))
        first=${first:-"round $round: through its name exit $RC1 ($(head -n 1 "$FS_DIR/out1")), through ${VIEW_WORDS[$view]} exit $RC2 ($(head -n 1 "$FS_DIR/out2")), the file is $found"}
    done
    NOTE="$both rounds both saved, $single one, $neither neither"
    [ "$bad" -eq 0 ] || problem "$bad of $ROUNDS rounds ended other than the saves said, e.g. $first"
    # Room for the cases after it.
    as_user chmod 755 "$dir" 2>/dev/null
    as_user rm -f "$file" "$dir/second-name"
}

case_B() {
    local dir=$1 file=$1/$NAME old new shown free commit_us round rounds=$(((ROUNDS + 3) / 4)) moment found mode
    local bad=0 first=''
    old=$(content big 100000)
    new=$(content new 98000)
    as_user touch "$file"
    as_user chmod 600 "$file" 2>/dev/null
    shown=$(stat -c %a "$file")
    as_user chmod 664 "$file" 2>/dev/null
    shown+=" and $(stat -c %a "$file")"
    if [ "$shown" != "600 and 664" ]; then
        SKIPPED="modes here are the mount's (a project given 0600 and 0664 shows $shown)"
        return
    fi
    # The old project and the new file side by side, with some room to spare.
    read -r free < <(df -k --output=avail "$MNT" | tail -n 1)
    if [ "$free" -lt $((2 * $(stat -c %s "$old") / 1024 + 1024)) ]; then
        SKIPPED="no room for two copies of a 4 MB project ($free KiB free)"
        return
    fi
    as_user cp "$old" "$file"
    save --commit-time "$file" "$new"
    commit_us=$(sed -n 's/.*commit-us \([0-9]*\).*/\1/p' <<<"$SAID")
    SAID=${SAID% commit-us*}
    expect_saved "$file" "$old" "$new" "the first save"
    [ "$RC" -eq 0 ] && [ -n "$commit_us" ] || return
    NOTE="commit ~$((commit_us / 1000)) ms"
    # The owner takes the project back from the group while it is saved: once the save has made
    # its new file (and had the old file's mode given it), then at random instants of the
    # commit. A new file put in place afterwards with the mode the old one had before would give
    # the group back what she took.
    for ((round = 0; round <= rounds; round++)); do
        as_user cp "$old" "$file"
        as_user chmod 664 "$file"
        moment='new-file'
        ((round == 0)) || moment=$(((RANDOM * 32768 + RANDOM) % (commit_us * 3 / 2 + 1)))
        save_acting_at "$moment" "$file" "$new" as_user chmod 600 "$file"
        if [ "$RC" -eq 3 ] && [[ $SAID == *"never got there"* ]]; then
            NOTE+=", the save made no new file here"
            continue
        fi
        found=$(what_is "$file" "$old" "$new")
        mode=$(stat -c %a "$file")
        { [ "$RC:$found" = 0:new ] || [ "$RC:$found" = 1:old ]; } && (((8#$mode & ~8#600) == 0)) && continue
        if ((round == 0)); then
            problem "made 0600 once the save had made its new file: exit $RC ($SAID), the file is $found, mode $mode"
        else
            bad=$((bad + 1))
            first=${first:-"at $((moment / 1000)) ms: exit $RC ($SAID), the file is $found, mode $mode"}
        fi
    done
    [ "$bad" -eq 0 ] ||
        problem "$bad of $rounds saves made 0600 at a random instant ended other than 0600 and whole, e.g. $first"
    as_user rm -f "$file"
}

case_C() {
    local dir=$1 one two three rows=() row held_view other_view held other pid1 pid2 go_fd i
    local during found rc1 rc2 since waited
    # Where the saves' lock reaches the file through two views of it: bindfs passing locks on to
    # the folder below, where its one process holds them; the locks row's table of locks by file,
    # whatever name it was opened by. Both ways round on bindfs, which is FUSE one way only.
    if [ "$DRIVER" = bindfs ] && [[ $OPTIONS == *lock-forwarding* ]]; then
        rows=("below name" "name below")
    elif [ "$DRIVER" = locks ]; then
        rows=("name second-name")
    else
        SKIPPED="only where a lock reaches the file through another view of it: bindfs with its locks passed on, and locks"
        return
    fi
    one=$(content one 3000)
    two=$(content two 2000)
    three=$(content three 2500)
    mkfifo -m 666 "$FS_DIR/sync/ready" "$FS_DIR/sync/go"
    for row in "${rows[@]}"; do
        read -r held_view other_view <<<"$row"
        as_user chmod 755 "$dir" 2>/dev/null
        as_user rm -f "$dir/$NAME" "$dir/second-name"
        as_user cp "$one" "$dir/$NAME"
        make_in_place "$IN_PLACE" "$dir" "$dir/$NAME"
        held=$(view_of "$held_view" "$dir")
        other=$(view_of "$other_view" "$dir")
        # The first save holds the file (its lock taken, opened for writing) at its first write.
        if ! start_held_save "$held" "$two"; then
            problem "$held_view held: the save never came to its first write (exit $HELD_EXIT): $(paste -sd ' ' "$FS_DIR/out1")"
            continue
        fi
        pid1=$HELD_PID
        as_user "$WORK/trial" "$other" "$three" >"$FS_DIR/out2" 2>&1 &
        pid2=$!
        # The second may wait for the first as long as it likes: after 20 s (twice what a save
        # waits for a lock; the held one gives up waiting for its go after 30), the first goes on.
        since=$SECONDS
        for ((i = 0; i < 400; i++)); do
            kill -0 "$pid2" 2>/dev/null || break
            sleep 0.05
        done
        waited=$((SECONDS - since))
        during=$(content_of "$dir/$NAME" one="$one" two="$two" three="$three")
        rc2=
        if ! kill -0 "$pid2" 2>/dev/null; then
            wait "$pid2"
            rc2=$?
        fi
        exec {go_fd}<>"$FS_DIR/sync/go"
        echo go >&"$go_fd"
        exec {go_fd}>&-
        wait "$pid1"
        rc1=$?
        if [ -n "$rc2" ]; then
            found=$(content_of "$dir/$NAME" one="$one" two="$two" three="$three")
            # Ended while the first held the file: refused, and the file unchanged by it.
            if [ "$rc2:$during:$rc1:$found" = 1:one:0:two ]; then
                NOTE+="${NOTE:+; }through ${VIEW_WORDS[$other_view]}: refused after $waited s"
                continue
            fi
            problem "a save held through ${VIEW_WORDS[$held_view]}, one through ${VIEW_WORDS[$other_view]} ended meanwhile: exit $rc2 ($(head -n 1 "$FS_DIR/out2")) after $waited s, the file then $during; the held save let go: exit $rc1 ($(head -n 1 "$FS_DIR/out1")), the file $found"
        else
            wait "$pid2"
            rc2=$?
            found=$(content_of "$dir/$NAME" one="$one" two="$two" three="$three")
            # Still waiting: then it saves after the first, or is refused.
            case $during:$rc1:$rc2:$found in
                one:0:0:three | one:0:1:two) NOTE+="${NOTE:+; }through ${VIEW_WORDS[$other_view]}: waited over 20 s, exit $rc2" ;;
                *) problem "a save held through ${VIEW_WORDS[$held_view]}, one through ${VIEW_WORDS[$other_view]}: the file $during after 20 s; let go, the held save exit $rc1 ($(head -n 1 "$FS_DIR/out1")), the other $rc2 ($(head -n 1 "$FS_DIR/out2")), the file $found" ;;
            esac
        fi
    done
    rm -f "$FS_DIR/sync/ready" "$FS_DIR/sync/go"
    as_user chmod 755 "$dir" 2>/dev/null
}

case_D() {
    local dir=$1
    case $DRIVER in
        kernel | tmpfs | overlay) ;;
        *)
            SKIPPED="on the kernel's own file systems only"
            return
            ;;
    esac
    # Saves take turns by a lock on their folder, opened for reading, which a folder its user
    # may write but not read does not let them open, and by open-file-description locks, which
    # a sandbox may refuse. Without one, saves of the user's own must still neither refuse each
    # other nor leave copies behind.
    as_user mkdir "$dir/closed" "$dir/filtered"
    as_user chmod 300 "$dir/closed"
    save_loops "$dir/closed" 4 3200 "folder 0300"
    save_loops "$dir/filtered" 4 3200 "locks refused" --refuse fcntl-ofd:EPERM
}

case_E() {
    local dir=$1 file=$1/$NAME left made aged i
    # kio-fuse shows the server's account for a file it has listed, and the user for one it has
    # just made: no save can tell the user's leftovers there, and they stay.
    if [ "$FS" = kio-sftp ]; then
        SKIPPED="leftovers stay on kio-fuse, which shows the user's own files under the server's account once listed"
        return
    fi
    # A name such as the user's saves give their new files, with the user's mark.
    left=$(as_user "$WORK/trial" --hidden-name)
    as_user cp "$(content old 3000)" "$file"
    if ! as_user cp "$(content new 3100)" "$dir/$left"; then
        problem "the user cannot make $left"
        return
    fi
    made=${EPOCHREALTIME%.*}
    # Untouched for a minute, as a killed save's leftover before a save takes it for one: its time
    # set by the user through the mount, or where only the owner of a disk shared with everyone
    # may, by root; where no time given reaches the mount (gvfs's WebDAV bridge), it ages as it
    # is.
    as_user touch -d '2 minutes ago' "$dir/$left" 2>/dev/null
    [ "$DRIVER" = bridge ] || [ "$(look stat -c %Y "$dir/$left")" -le $((${EPOCHREALTIME%.*} - 61)) ] ||
        touch -d '2 minutes ago' "$dir/$left" 2>/dev/null
    aged=$(look stat -c %Y "$dir/$left")
    if [ "$aged" -gt $((${EPOCHREALTIME%.*} - 61)) ]; then
        NOTE="aged by waiting a minute"
        sleep $((made + 62 - ${EPOCHREALTIME%.*}))
        aged=$(look stat -c %Y "$dir/$left")
    fi
    save "$file" "$(content new 3100)"
    expect_saved "$file" "$(content old 3000)" "$(content new 3100)"
    settle "$dir"
    if look test -e "$dir/$left"; then
        problem "the user's own leftover, $((${EPOCHREALTIME%.*} - aged)) s old, is still there"
    elif [ "$DRIVER" = bridge ]; then
        for ((i = 0; i < 50; i++)); do
            [ -e "$SERVER${dir#"$MNT"}/$left" ] || return
            sleep 0.2
        done
        problem "the user's own leftover is gone from the bridge, but still on the server 10 s later"
    fi
}

# child_opens PID: returns once a child of process PID holds one descriptor more than when it
# was first seen (the save's upload has opened the project: the child starts with its parent's
# descriptors, and a FUSE open takes far longer than a look here), or PID has ended. Only the
# shell's own commands: a look must take far less than the upload's write.
child_opens() {
    local child='' fds=() count=-1
    while [ -d "/proc/$1" ]; do
        if [ -z "$child" ]; then
            # The list ends without a newline, for which read says it failed.
            read -r child _ <"/proc/$1/task/$1/children" 2>/dev/null
            continue
        fi
        fds=("/proc/$child/fd/"*)
        [ -e "${fds[0]}" ] || return
        [ "$count" -ge 0 ] || count=${#fds[@]}
        [ "${#fds[@]}" -le "$count" ] || return
    done
}

# savers_gone: waits (30 s at most) until no process runs the trial, also what a killed save
# left running of its own.
savers_gone() {
    local i exe busy
    for ((i = 0; i < 300; i++)); do
        busy=
        for exe in /proc/[0-9]*/exe; do
            [ "$(readlink "$exe" 2>/dev/null)" != "$WORK/trial" ] || busy=yes
        done
        [ -n "$busy" ] || return 0
        sleep 0.1
    done
    return 1
}

case_F() {
    local dir=$1 file=$1/$NAME at one two src prev before commit_us round timed=3 found i names count bad=0 first=''
    local left=0 example='' hidden=0 name pid
    if [ "$FS" != gvfs-dav ]; then
        SKIPPED="only through gvfs's WebDAV bridge, whose save ends the upload in a process of its own"
        return
    fi
    at=$SERVER${file#"$MNT"}
    # Large enough that the upload takes a good part of the commit.
    one=$(content one 60000)
    two=$(content two 57000)
    as_user cp "$one" "$file"
    if ! on_server "$file" "$one"; then
        problem "the user's copy did not reach the server"
        return
    fi
    before=$(ls -A "${at%/*}")
    # How long a commit takes here, so that the kills fall inside it.
    save --commit-time "$file" "$two"
    commit_us=$(sed -n 's/.*commit-us \([0-9]*\).*/\1/p' <<<"$SAID")
    SAID=${SAID% commit-us*}
    expect_saved "$file" "$one" "$two"
    [ "$RC" -eq 0 ] && [ -n "$commit_us" ] && on_server "$file" "$two" || return
    # The end of the desktop session, or a kill of the program's group: first timed, once a
    # process the saver started has the project open for writing (the bridge uploads at the
    # close what the file holds then), then at random instants of the commit. What the save left
    # outside the group goes on, and ends by itself; then the bridge has uploaded what it was
    # handed.
    for ((round = 0; round < timed + ROUNDS; round++)); do
        src=$one
        prev=$two
        cmp -s "$at" "$one" && src=$two && prev=$one
        if ((round < timed)); then
            # Not through as_user: setpriv and setsid become the trial, so that $! is the trial
            # itself, and the leader of a group of its own.
            setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups --inh-caps=-all \
                setsid "$WORK/trial" "$file" "$src" >"$FS_DIR/out1" 2>&1 &
            pid=$!
            child_opens "$pid"
            kill -KILL -- "-$pid" 2>/dev/null
            { wait "$pid"; } 2>/dev/null
        else
            save --kill-group-after-us $(((RANDOM * 32768 + RANDOM) % (commit_us + 1))) "$file" "$src"
        fi
        savers_gone || problem "round $round: a process of the killed save still runs 30 s later"
        for ((i = 0; i < 50; i++)); do
            found=$(ON_SERVER=1 what_is "$at" "$prev" "$src")
            [[ $found == old || $found == new ]] && break
            sleep 0.2
        done
        if [ "$found" != old ] && [ "$found" != new ]; then
            bad=$((bad + 1))
            first=${first:-"round $round ($( ((round < timed)) && echo "as the saver's child had it open" || echo at random)): the server's file is $found"}
            as_user cp "$one" "$file"
            on_server "$file" "$one"
        fi
        settle "$dir"
        names=$(comm -13 <(printf '%s\n' "$before") <(ls -A "${at%/*}"))
        [ -n "$names" ] || continue
        count=$(grep -c . <<<"$names")
        if [ "$count" -gt 1 ] || [[ ! $names =~ $HIDDEN_NAME ]]; then
            left=$((left + 1))
            example=${example:-"$(paste -sd ' ' <<<"$names" | head -c 200) (the server's file $found)"}
        else
            hidden=$((hidden + 1))
        fi
        while read -r name; do look rm -f "$dir/$name"; done <<<"$names"
        settle "$dir"
    done
    NOTE="commit ~$((commit_us / 1000)) ms, $hidden of $((timed + ROUNDS)) kills left a hidden file"
    [ "$bad" -eq 0 ] || problem "$bad of $((timed + ROUNDS)) kills left neither old nor new on the server, e.g. $first"
    [ "$left" -eq 0 ] || problem "$left kills left more than one hidden file beside it, e.g. $example"
}

# replace_name DIR FILE SRC: another program of the user puts a copy of SRC under the name of
# FILE by a rename, as editors and synchronising tools do.
replace_name() {
    as_user chmod 755 "$1" 2>/dev/null
    as_user cp "$3" "$1/.theirs"
    as_user mv -f "$1/.theirs" "$2"
    [ "$IN_PLACE" != dir ] || as_user chmod 555 "$1"
}

# mount_fs DRIVER OPTIONS: mounts $IMG on $MNT, or says why not.
mount_fs() {
    local options=${2//@U/$USER_ID} loop
    case $1 in
        kernel | exfat)
            # One at a time: two file systems set up at once could be handed the same free device.
            loop=$(flock "$WORK/loop.lock" losetup -f --show "$IMG") || return 1
            if [ "$1" = kernel ]; then mount "$loop" "$MNT"; else mount.exfat-fuse -o "$options" "$loop" "$MNT"; fi
            ;;
        # fusefat tells its volume's geometry on standard output.
        fusefat) fusefat -o "$options,allow_other" "$IMG" "$MNT" >/dev/null ;;
        ntfs-3g) ntfs-3g -o "$options" "$IMG" "$MNT" ;;
        tmpfs) mount -t tmpfs -o "size=${MIB}m" tavelin-trial "$MNT" ;;
        sshfs | noreserve | locks | nouserattr | bindfs)
            loop=$(flock "$WORK/loop.lock" losetup -f --show "$IMG") || return 1
            mkdir "$FS_DIR/layers" && mount "$loop" "$FS_DIR/layers" || return 1
            mkdir "$FS_DIR/layers/back" && chown "$USER_ID:$USER_ID" "$FS_DIR/layers/back" || return 1
            serve_back "$1" "$options"
            ;;
        overlay | fuse-overlayfs)
            loop=$(flock "$WORK/loop.lock" losetup -f --show "$IMG") || return 1
            mkdir "$FS_DIR/layers" && mount "$loop" "$FS_DIR/layers" || return 1
            mkdir "$FS_DIR/layers/lower" "$FS_DIR/layers/upper" "$FS_DIR/layers/work" || return 1
            make_lower "$FS_DIR/layers/lower/low" || return 1
            mount_overlay "$FS_DIR/layers/lower" "$FS_DIR/layers/upper" "$FS_DIR/layers/work" "$MNT"
            ;;
    esac
}

# serve_back DRIVER OPTIONS: serves the folder $FS_DIR/layers/back on $MNT through the FUSE file
# system DRIVER.
serve_back() {
    case $1 in
        noreserve) "$NORESERVE_FS" "$FS_DIR/layers/back" "$MNT" -o allow_other,default_permissions ;;
        locks) "$NORESERVE_FS" --locks "$FS_DIR/layers/back" "$MNT" -o allow_other,default_permissions ;;
        nouserattr) "$NORESERVE_FS" --no-user-attributes "$FS_DIR/layers/back" "$MNT" -o allow_other,default_permissions ;;
        # bindfs's defaults, as an administrator serves a folder (allow_other is its own
        # default where root mounts it): every file shown with its real owner and mode,
        # by which the kernel judges each access (bindfs mounts with default_permissions
        # itself); what a user makes is that user's; chown, chgrp and chmod reach the
        # folder's files; locks stay the kernel's; one thread serves all.
        bindfs) bindfs -o "allow_other${2:+,$2}" "$FS_DIR/layers/back" "$MNT" ;;
        *)
            # Without default_permissions, as users mount it: the server alone decides.
            # The server's user is in the shared group, as its login makes it.
            printf '#!/bin/sh\nexec setpriv --reuid=%s --regid=%s --groups=%s --inh-caps=-all %s\n' \
                "$USER_ID" "$USER_ID" "$GID_SHARED" "$SFTP_SERVER" >"$FS_DIR/sftp" && chmod 755 "$FS_DIR/sftp" &&
                sshfs -o "ssh_command=$FS_DIR/sftp,allow_other" "localhost:$FS_DIR/layers/back" "$MNT"
            ;;
    esac
}

# mount_anew: the row's FUSE file system of a folder mounted anew, as at the next start of the
# computer or of the service: what it kept in memory (a killed process's lock) goes with the old
# mount. Fails where the row has no such file system.
mount_anew() {
    case $DRIVER in
        sshfs | noreserve | locks | nouserattr | bindfs) ;;
        *) return 1 ;;
    esac
    umount "$MNT" && serve_back "$DRIVER" "${OPTIONS//@U/$USER_ID}"
}

# make_lower DIR: the user's files of case j in an overlay's lower layer: one to be replaced,
# one with a second name (saved in place) and one whose save is dropped.
make_lower() {
    mkdir "$1" &&
        cp "$(content old 3000)" "$1/replaced.tvc" &&
        cp "$(content old 3000)" "$1/in-place.tvc" &&
        ln "$1/in-place.tvc" "$1/second-name" &&
        cp "$(content old 3000)" "$1/dropped.tvc" &&
        chown -R "$USER_ID:$USER_ID" "$1"
}

declare -A TOOL_FOR_DRIVER=([kernel]=mount [exfat]=mount.exfat-fuse [fusefat]=fusefat [ntfs-3g]=ntfs-3g [tmpfs]=mount
    [overlay]=mount [sshfs]=sshfs [noreserve]=$NORESERVE_FS [locks]=$NORESERVE_FS [nouserattr]=$NORESERVE_FS [fuse-overlayfs]=fuse-overlayfs
    [bindfs]=bindfs)
report() { printf '%-13s %s  %-4s %s\n' "$FS" "$1" "$2" "$3"; } # report CASE RESULT DETAIL

# try_fs ROW: every case on the file system of one table row; the report lines to standard output.
try_fs() {
    local make driver options in_place why='' out entry case_id
    IFS='|' read -r FS MIB make driver in_place B_LINES <<<"$1"
    read -r FS <<<"$FS"
    read -r MIB <<<"$MIB"
    read -r -a make <<<"$make"
    read -r driver options <<<"$driver"
    DRIVER=$driver
    OPTIONS=$options
    read -r IN_PLACE <<<"$in_place"
    FS_DIR=$WORK/fs/$FS
    MNT=$FS_DIR/mnt
    IMG=$FS_DIR/image
    mkdir "$FS_DIR" "$MNT" && mkdir -m 1777 "$FS_DIR/sync"
    for tool in "${make[0]}" "${TOOL_FOR_DRIVER[$driver]}"; do
        command -v "$tool" >/dev/null || why="$tool is not installed"
    done
    [ "$driver" != sshfs ] || [ -x "$SFTP_SERVER" ] || why="$SFTP_SERVER is not installed"
    if [ -z "$why" ] && [ "$driver" = bindfs ] && [[ $options == *lock-forwarding* ]] &&
        ! bindfs --help 2>&1 | grep -q -- --enable-lock-forwarding; then
        why="$(bindfs --version 2>&1 | head -n 1) cannot pass locks on"
    fi
    case $driver in
        kernel | tmpfs | overlay) ;;
        *) [ -c /dev/fuse ] || why=${why:-"no /dev/fuse"} ;;
    esac
    if [ -z "$why" ]; then
        truncate -s "${MIB}M" "$IMG"
        out=$("${make[@]}" "$IMG" 2>&1) || why="${make[0]} failed: $(tail -n 1 <<<"$out")"
    fi
    if [ -z "$why" ] && ! out=$(mount_fs "$driver" "$options" 2>&1); then
        why="cannot mount: $(tail -n 1 <<<"$out")"
    fi
    if [ -n "$why" ]; then
        report "*" SKIP "$why"
        unmount_fs "$FS_DIR"
        return
    fi
    chown "$USER_ID:$USER_ID" "$MNT" 2>/dev/null
    run_cases
    unmount_fs "$FS_DIR"
}

# try_bridge ROW: every case on the desktop bridge of one row of BRIDGES, in a folder of the
# row's own there; the report lines to standard output.
try_bridge() {
    local share server log_word why
    IFS='|' read -r FS share server READ_ONLY log_word <<<"$1"
    read -r FS <<<"$FS"
    read -r share <<<"$share"
    read -r server <<<"$server"
    read -r READ_ONLY <<<"$READ_ONLY"
    read -r log_word <<<"$log_word"
    share=SHARE_$share
    server=SERVER_$server
    DRIVER=bridge
    IN_PLACE=none
    FS_DIR=$WORK/fs/$FS
    mkdir "$FS_DIR" && mkdir -m 1777 "$FS_DIR/sync"
    if [ -z "${!share:-}" ]; then
        why=$(grep -F "$log_word" "$SHARES_LOG" 2>/dev/null | tail -n 1)
        [ -n "$why" ] || why="the shares' log says nothing of it"
        report "*" SKIP "the bridge did not come up: $why"
        return
    fi
    # The row's folder is made by its first case (mkdir -p), within that case's time.
    MNT=${!share}/$FS
    SERVER=${!server}/$FS
    run_cases
}

# run_cases: the cases of CASE_RE on the row's mount $MNT, each in a folder of its own; the
# report lines to standard output.
run_cases() {
    local entry case_id pid limit=$((60 + 3 * ROUNDS)) stuck=''
    for entry in "${CASES[@]}"; do
        IFS='|' read -r case_id _ <<<"$entry"
        read -r case_id <<<"$case_id"
        [[ $case_id =~ $CASE_RE ]] || continue
        if [ "$DRIVER" != bridge ] && [[ $case_id =~ ^($BRIDGE_ONLY_CASES)$ ]]; then
            report "$case_id" SKIP "tried on the bridges only"
        elif [ "$DRIVER" != bridge ]; then
            try_case "$case_id"
        elif [[ ! $case_id =~ ^($BRIDGE_CASES)$ ]]; then
            report "$case_id" SKIP "the bridges are tried with cases ${BRIDGE_CASES//|/, } only"
        elif [ -n "${UNFIT_CASES[$FS]:-}" ] && [[ $case_id =~ ^(${UNFIT_CASES[$FS]})$ ]]; then
            report "$case_id" SKIP "${UNFIT_WHY[$FS]}"
        elif [ -n "$stuck" ]; then
            report "$case_id" SKIP "not tried: the bridge stopped answering in case $stuck"
        else
            # A bridge may stop answering, and what waits for it then cannot be killed: the case
            # runs aside, and is given up after a while far longer than it takes.
            try_case "$case_id" >"$FS_DIR/case.report" &
            pid=$!
            for ((SECONDS = 0; SECONDS < limit; )); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.5
            done
            if kill -0 "$pid" 2>/dev/null; then
                report "$case_id" FAIL "the bridge stopped answering: after $limit s, $(stuck_in_bridge)"
                stuck=$case_id
                fuse_connection "$MNT" >>"$WORK/stuck"
            else
                wait "$pid"
                cat "$FS_DIR/case.report"
            fi
        fi
    done
}

# try_case CASE: one case on the row's mount $MNT, in a folder of its own; its report line to
# standard output.
try_case() {
    local out
    PROBLEMS=
    SKIPPED=
    NOTE=
    if ! out=$(as_user mkdir -p "$MNT/$1" 2>&1); then
        report "$1" FAIL "the user cannot make a folder: $out"
        return
    fi
    SECONDS=0
    "case_$1" "$MNT/$1"
    if [ -n "$SKIPPED" ]; then
        report "$1" SKIP "$SKIPPED"
    elif [ -n "$PROBLEMS" ]; then
        report "$1" FAIL "$PROBLEMS ($SECONDS s)"
    else
        report "$1" PASS "$NOTE${NOTE:+, }$SECONDS s"
    fi
}

# stuck_in_bridge: the user's processes that wait for a bridge's answer (the rows follow each
# other), and in which call, e.g. "trial waits in faccessat2 (fuse_access)".
stuck_in_bridge() {
    local pid call what=''
    for pid in $(ps -u "$USER_ID" -o pid=); do
        grep -q request_wait_answer "/proc/$pid/stack" 2>/dev/null || continue
        call=$(grep -o 'sys_[a-z0-9_]*' "/proc/$pid/stack" 2>/dev/null | head -n 1)
        call+=" ($(grep -v request "/proc/$pid/stack" 2>/dev/null | grep -o 'fuse_[a-z_]*' | head -n 1))"
        what+="${what:+, }$(cat "/proc/$pid/comm") waits in ${call#sys_}"
    done
    [ -n "$what" ] || what="no process of the user waits in it"
    echo "$what"
}

# fuse_connection DIR: the number of the FUSE connection that DIR is reached through.
fuse_connection() {
    awk -v dir="$1/" '{ at = ($5 == "/") ? "/" : $5 "/" }
        index(dir, at) == 1 && length(at) > best { best = length(at); dev = $3 }
        END { sub(/.*:/, "", dev); print dev }' /proc/self/mountinfo
}

# try_bridges NAME...: the bridges' rows of those names, tried by this script run once more
# under desktop-shares.sh, which makes their reports beside the file systems'; where the tool is
# missing or its run does not get as far as the rows, each row is skipped with the reason.
try_bridges() {
    local tool=${TAVELIN_DESKTOP_SHARES:-$ROOT/../shared/tools/desktop-shares.sh} why name rc
    if [ ! -f "$tool" ]; then
        why="no desktop shares here: $tool is missing"
    else
        # What the tool and that run say goes to a log: the rows speak through their reports. In
        # a session of its own: the smbd it starts ends with kill(0, SIGTERM), which would
        # otherwise reach this script's process group and its caller's; the shell's word of that
        # signal ("Terminated") goes to the log too.
        {
            TAVELIN_TRIAL_BRIDGE_REPORTS=$WORK/fs setsid -w bash "$tool" --user "$USER_ID" -- \
                bash "$SELF" "$WORK/trial" "$FS_RE" "$CASE_RE" >"$WORK/shares.log" 2>&1
            rc=$?
        } 2>>"$WORK/shares.log"
        why="the desktop shares did not start (exit $rc): $(grep . "$WORK/shares.log" | tail -n 1)"
    fi
    for name; do
        [ -e "$WORK/fs/$name.report" ] || FS=$name report "*" SKIP "$why" >"$WORK/fs/$name.report"
    done
}

# Under desktop-shares.sh (see try_bridges): the bridges' rows only, one after the other, as they
# share two servers and case d times its kills by a commit measured first; each row's report
# goes to the folder of the run that started this one, made at once, so that a row that never
# ends is told from one never started.
if [ -n "${TAVELIN_TRIAL_BRIDGE_REPORTS:-}" ]; then
    for pass in make try; do
        for row in "${BRIDGES[@]}"; do
            IFS='|' read -r fs _ <<<"$row"
            read -r fs <<<"$fs"
            [[ $fs =~ $FS_RE ]] || continue
            if [ "$pass" = make ]; then
                : >"$TAVELIN_TRIAL_BRIDGE_REPORTS/$fs.report"
            else
                try_bridge "$row" >"$TAVELIN_TRIAL_BRIDGE_REPORTS/$fs.report"
            fi
        done
    done
    # The processes stuck in a bridge that stopped answering end only with its connection.
    if [ -s "$WORK/stuck" ]; then
        mountpoint -q /sys/fs/fuse/connections || mount -t fusectl fusectl /sys/fs/fuse/connections
        sort -u "$WORK/stuck" | while read -r connection; do
            echo 1 >"/sys/fs/fuse/connections/$connection/abort"
        done
    fi
    exit 0
fi

for entry in "${CASES[@]}"; do
    IFS='|' read -r case_id what <<<"$entry"
    echo "case ${case_id% }:${what}"
done

# The bridges all in one run, as one of the JOBS, started first: their servers take a while to
# come up, and the rows follow each other.
bridges=()
for row in "${BRIDGES[@]}"; do
    IFS='|' read -r fs _ <<<"$row"
    read -r fs <<<"$fs"
    [[ $fs =~ $FS_RE ]] && bridges+=("$fs")
done
if [ ${#bridges[@]} -gt 0 ]; then
    try_bridges "${bridges[@]}" &
fi
# The file systems are tried side by side, each in its own image, a few at a time, to keep
# the run short without taking every core of a machine that runs other tests too.
for row in "${FILESYSTEMS[@]}"; do
    IFS='|' read -r fs _ <<<"$row"
    read -r fs <<<"$fs"
    [[ $fs =~ $FS_RE ]] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
    try_fs "$row" >"$WORK/fs/$fs.report" &
done
wait
for row in "${FILESYSTEMS[@]}" "${BRIDGES[@]}"; do
    IFS='|' read -r fs _ <<<"$row"
    read -r fs <<<"$fs"
    if [ -s "$WORK/fs/$fs.report" ]; then
        cat "$WORK/fs/$fs.report"
    elif [ -f "$WORK/fs/$fs.report" ]; then
        FS=$fs report "*" FAIL "its run ended without a word"
    fi
done | tee "$WORK/report"

PASSED=$(grep -c '^[^ ]* *[^ ]*  PASS' "$WORK/report")
FAILED=$(grep -c '^[^ ]* *[^ ]*  FAIL' "$WORK/report")
SKIPS=$(grep -c '^[^ ]* *[^ ]*  SKIP' "$WORK/report")
echo "save trials: $PASSED passed, $FAILED failed, $SKIPS skipped"
[ "$FAILED" -eq 0 ] || exit 1
[ "$PASSED" -gt 0 ] || exit $SKIP
exit 0

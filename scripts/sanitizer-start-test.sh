#!/usr/bin/env bash
# What scripts/test decides when a sanitizer build may not start, without building anything:
# fake c++, setarch, dpkg-query and cmake come first in PATH, and the fake cmake ends the run.
# Run by ctest (tests/CMakeLists.txt).
set -euo pipefail
SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/bin"

# The probe "binary" is a shell script that behaves as FAKE_PROBE says: ok, norand (starts
# only without address randomisation, which the fake setarch marks by FAKE_NORAND) or never.
cat >"$WORK/bin/c++" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$WORK/cxx.log"
[ "$FAKE_PROBE" != broken ] || { echo "c++: fatal error: no sanitizer here" >&2; exit 1; }
while [ "$1" != -o ]; do shift; done
cat >"$2" <<'PROBE'
#!/bin/sh
[ "$FAKE_PROBE" = ok ] && exit 0
[ "$FAKE_PROBE" = norand ] && [ -n "${FAKE_NORAND:-}" ] && exit 0
echo "FATAL: ThreadSanitizer: unexpected memory mapping 0x7f0000000000-0x7f0000001000" >&2
exit 66
PROBE
chmod +x "$2"
EOF
# Refuses personality changes when FAKE_SETARCH=refused; gives up after a few calls so that
# a re-run loop fails the test instead of hanging it.
cat >"$WORK/bin/setarch" <<'EOF'
#!/usr/bin/env bash
echo "TAVELIN_NO_ASLR=${TAVELIN_NO_ASLR:-} $*" >>"$WORK/setarch.log"
[ "$(wc -l <"$WORK/setarch.log")" -le 5 ] || { echo "setarch called too often" >&2; exit 99; }
if [ "$FAKE_SETARCH" = refused ]; then
    echo "setarch: failed to set personality to $1: Operation not permitted" >&2
    exit 1
fi
shift 2
FAKE_NORAND=1 exec "$@"
EOF
printf '#!/bin/sh\necho "install ok installed"\n' >"$WORK/bin/dpkg-query"
printf '#!/bin/sh\necho "apt-get must not run" >&2\nexit 99\n' >"$WORK/bin/apt-get"
cat >"$WORK/bin/cmake" <<'EOF'
#!/bin/sh
echo "$*" >>"$WORK/cmake.log"
exit 3
EOF
chmod +x "$WORK/bin/"*

FAILED=0
# check NAME ARGS PROBE SETARCH GUARD STATUS CMAKE SETARCH_CALLS MESSAGE...
#   CMAKE: the sanitizer options cmake must get, or "-" where it must not run.
#   MESSAGE: texts that standard error must hold.
check() {
    local name=$1 args=$2 probe=$3 setarch=$4 guard=$5 want_status=$6 want_cmake=$7 want_calls=$8
    shift 8
    rm -f "$WORK"/*.log
    local status=0
    env -u CXX -u TAVELIN_NO_ASLR ${guard:+TAVELIN_NO_ASLR=1} PATH="$WORK/bin:$PATH" WORK="$WORK" \
        FAKE_PROBE="$probe" FAKE_SETARCH="$setarch" BUILD_DIR="$WORK/build" \
        bash "$SCRIPT" ${args:+"$args"} >"$WORK/out" 2>"$WORK/err" || status=$?
    local problems=() flag=-fsanitize=address,undefined
    [ -z "$args" ] || flag=-fsanitize=thread
    grep -qF -- "$flag" "$WORK/cxx.log" || problems+=("the probe was not built with $flag")
    [ "$status" -eq "$want_status" ] || problems+=("exit status $status, wanted $want_status")
    local cmake_runs=0 calls=0
    [ ! -f "$WORK/cmake.log" ] || cmake_runs=$(wc -l <"$WORK/cmake.log")
    [ ! -f "$WORK/setarch.log" ] || calls=$(wc -l <"$WORK/setarch.log")
    if [ "$want_cmake" = - ]; then
        [ "$cmake_runs" -eq 0 ] || problems+=("cmake ran")
    elif [ "$cmake_runs" -ne 1 ] || ! grep -qF -- "$want_cmake" "$WORK/cmake.log"; then
        problems+=("cmake should run once with $want_cmake")
    fi
    [ "$calls" -eq "$want_calls" ] || problems+=("setarch called $calls times, wanted $want_calls")
    for text in "$@"; do
        grep -qF -- "$text" "$WORK/err" || problems+=("standard error lacks: $text")
    done
    if [ ${#problems[@]} -gt 0 ]; then
        FAILED=1
        printf 'FAIL %s:\n' "$name"
        printf '  %s\n' "${problems[@]}"
        for f in err cxx.log setarch.log cmake.log; do
            [ ! -f "$WORK/$f" ] || { echo "  --- $f"; sed 's/^/  /' "$WORK/$f"; }
        done
    else
        echo "ok   $name"
    fi
}

ASAN="-DTAVELIN_SANITIZE=ON -DTAVELIN_TSAN=OFF"
TSAN="-DTAVELIN_SANITIZE=OFF -DTAVELIN_TSAN=ON"
NOT_OFF="not even without address randomisation"
ADVICE="sudo sysctl vm.mmap_rnd_bits=28"
# setarch calls: "-R true" (allowed?), "-R probe" (starts then?), "-R bash scripts/test" (re-run).
#     name                           args   probe  setarch guard status cmake   calls message
check "starts: no re-run"            ""     ok     ""      ""    3      "$ASAN" 0
check "starts without ASLR: re-run"  --tsan norand ""      ""    3      "$TSAN" 3
grep -qF "TAVELIN_NO_ASLR=1 $(uname -m) -R bash" "$WORK/setarch.log" ||
    { echo "FAIL the re-run does not carry TAVELIN_NO_ASLR=1"; FAILED=1; }
check "never starts"                 ""     never  ""      ""    1      -       2 "$NOT_OFF" "$ADVICE"
check "setarch refused"              --tsan norand refused ""    1      -       1 \
      "cannot be turned off" "Operation not permitted" "unexpected memory mapping" "$ADVICE"
check "re-run still fails: no loop"  ""     norand ""      1     1      -       0 "$NOT_OFF" "$ADVICE"
check "compiler cannot build it"     --tsan broken ""      ""    1      -       0 \
      "cannot build a program with -fsanitize=thread" "no sanitizer here"
exit $FAILED

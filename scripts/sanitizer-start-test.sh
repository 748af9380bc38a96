#!/usr/bin/env bash
# What scripts/test decides when a sanitizer build may not start, without building anything:
# fake c++, setarch, dpkg-query and cmake come first in PATH, and the fake cmake ends the run.
# Run by ctest (tests/CMakeLists.txt). The fakes are programs, so they live in the current
# folder (ctest's is in the build folder), not under TMPDIR, which may be mounted noexec.
set -euo pipefail
SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test
WORK=$(mktemp -d "$PWD/sanitizer-start-test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/bin" "$WORK/tmp"

# The probe "binary" is a shell script that behaves as FAKE_PROBE says: ok, norand (starts
# only without address randomisation, which the fake setarch marks by FAKE_NORAND), lucky (as
# norand, but its first two starts succeed anyway, as a random layout may) or never. Each
# start adds a line to probe.log. A probe written below FAKE_NOEXEC cannot be executed, as on
# a file system mounted noexec. Without -o the fake fails, as the real one would not loop.
cat >"$WORK/bin/c++" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$WORK/cxx.log"
[ "$FAKE_PROBE" != broken ] || { echo "c++: fatal error: no sanitizer here" >&2; exit 1; }
while [ $# -gt 0 ] && [ "$1" != -o ]; do shift; done
[ $# -ge 2 ] || { echo "c++: no output file (-o) given" >&2; exit 1; }
cat >"$2" <<'PROBE'
#!/bin/sh
echo start >>"$WORK/probe.log"
case "$FAKE_PROBE" in
    ok) exit 0 ;;
    norand) [ -z "${FAKE_NORAND:-}" ] || exit 0 ;;
    lucky) [ -z "${FAKE_NORAND:-}" ] && [ "$(wc -l <"$WORK/probe.log")" -gt 2 ] || exit 0 ;;
esac
echo "FATAL: ThreadSanitizer: unexpected memory mapping 0x7f0000000000-0x7f0000001000" >&2
exit 66
PROBE
case "$2" in
    "$FAKE_NOEXEC"/*) chmod a-x "$2" ;;
    *) chmod +x "$2" ;;
esac
EOF
# Refuses personality changes when FAKE_SETARCH=refused; gives up after more calls than one
# run makes (a try, the probe's starts, the re-run) so that a re-run loop fails the test
# instead of hanging it.
cat >"$WORK/bin/setarch" <<'EOF'
#!/usr/bin/env bash
echo "TAVELIN_NO_ASLR=${TAVELIN_NO_ASLR:-} $*" >>"$WORK/setarch.log"
[ "$(wc -l <"$WORK/setarch.log")" -le 10 ] || { echo "setarch called too often" >&2; exit 99; }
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

# The fake compiler itself: no -o is a failure, not an endless loop (timeout's 124).
status=0
timeout 10 env WORK="$WORK" FAKE_PROBE=ok "$WORK/bin/c++" -c x.cpp 2>/dev/null || status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    echo "FAIL the fake c++ without -o: exit status $status"
    exit 1
fi

FAILED=0
# check NAME ARGS PROBE SETARCH GUARD NOEXEC STATUS CMAKE SETARCH_CALLS STARTS MESSAGE...
#   NOEXEC: the folder under $WORK where nothing can be executed (tmp is TMPDIR, build the
#     build folder), or "".
#   CMAKE: the sanitizer options cmake must get, or "-" where it must not run.
#   STARTS: how often the probe started.
#   MESSAGE: texts that standard error must hold; with a leading "!", a text it must not.
check() {
    local name=$1 args=$2 probe=$3 setarch=$4 guard=$5 noexec=$6 want_status=$7 want_cmake=$8
    local want_calls=$9 want_starts=${10}
    shift 10
    rm -f "$WORK"/*.log
    rm -rf "$WORK/build"
    local status=0
    env -u CXX -u TAVELIN_NO_ASLR ${guard:+TAVELIN_NO_ASLR=1} PATH="$WORK/bin:$PATH" WORK="$WORK" \
        TMPDIR="$WORK/tmp" FAKE_PROBE="$probe" FAKE_SETARCH="$setarch" FAKE_NOEXEC="$WORK/${noexec:-none}" \
        BUILD_DIR="$WORK/build" bash "$SCRIPT" ${args:+"$args"} >"$WORK/out" 2>"$WORK/err" || status=$?
    local problems=() flag=-fsanitize=address,undefined
    [ -z "$args" ] || flag=-fsanitize=thread
    grep -qF -- "$flag" "$WORK/cxx.log" || problems+=("the probe was not built with $flag")
    grep -qF -- "-o $WORK/build/" "$WORK/cxx.log" || problems+=("the probe was not built in the build folder")
    [ "$status" -eq "$want_status" ] || problems+=("exit status $status, wanted $want_status")
    local cmake_runs=0 calls=0 starts=0
    [ ! -f "$WORK/cmake.log" ] || cmake_runs=$(wc -l <"$WORK/cmake.log")
    [ ! -f "$WORK/setarch.log" ] || calls=$(wc -l <"$WORK/setarch.log")
    [ ! -f "$WORK/probe.log" ] || starts=$(wc -l <"$WORK/probe.log")
    if [ "$want_cmake" = - ]; then
        [ "$cmake_runs" -eq 0 ] || problems+=("cmake ran")
    elif [ "$cmake_runs" -ne 1 ] || ! grep -qF -- "$want_cmake" "$WORK/cmake.log"; then
        problems+=("cmake should run once with $want_cmake")
    fi
    [ "$calls" -eq "$want_calls" ] || problems+=("setarch called $calls times, wanted $want_calls")
    [ "$starts" -eq "$want_starts" ] || problems+=("the probe started $starts times, wanted $want_starts")
    for text in "$@"; do
        if [ "${text#!}" != "$text" ]; then
            ! grep -qF -- "${text#!}" "$WORK/err" || problems+=("standard error holds: ${text#!}")
        else
            grep -qF -- "$text" "$WORK/err" || problems+=("standard error lacks: $text")
        fi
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
NO_EXEC="cannot be executed"
# setarch calls: "-R true" (allowed?), "-R probe" per start (starts then?), "-R bash
# scripts/test" (re-run). The probe must start five times in a row, with and without.
#     name                           args   probe  setarch guard noexec status cmake   calls starts message
check "starts: no re-run"            ""     ok     ""      ""    ""     3      "$ASAN" 0     5
check "starts without ASLR: re-run"  --tsan norand ""      ""    ""     3      "$TSAN" 7     11
grep -qF "TAVELIN_NO_ASLR=1 $(uname -m) -R bash" "$WORK/setarch.log" ||
    { echo "FAIL the re-run does not carry TAVELIN_NO_ASLR=1"; FAILED=1; }
check "started twice by luck: re-run" ""    lucky  ""      ""    ""     3      "$ASAN" 7     13
check "never starts"                 ""     never  ""      ""    ""     1      -       2     2 \
      "$NOT_OFF" "$ADVICE" "!$NO_EXEC"
check "setarch refused"              --tsan norand refused ""    ""     1      -       1     1 \
      "cannot be turned off" "Operation not permitted" "unexpected memory mapping" "$ADVICE"
check "re-run still fails: no loop"  ""     norand ""      1     ""     1      -       0     1 "$NOT_OFF" "$ADVICE"
check "compiler cannot build it"     --tsan broken ""      ""    ""     1      -       0     0 \
      "cannot build a program with -fsanitize=thread" "no sanitizer here"
check "TMPDIR noexec: no matter"     ""     ok     ""      ""    tmp    3      "$ASAN" 0     5
check "build folder noexec"          --tsan ok     ""      ""    build  1      -       0     0 \
      "$NO_EXEC" "noexec" "BUILD_DIR=" "!$ADVICE" "!randomisation"
exit $FAILED

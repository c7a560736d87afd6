#!/bin/sh
# The cross-builds under emulation: rollover and its test-clock build for
# Linux arm64, armhf and s390x, each run through the whole end-to-end table
# under qemu-user (the three at once), and each one's unit tables; on s390x
# a rollover file passed both ways between it and this machine; on armhf a
# data file over 2 GiB; and this machine's unit tables on an x86-64 without
# AVX2. Needs
# the Linux test build first (cmake --workflow --preset test), whose e2e_test
# drives the runs; a table that fails has its failed tests run again with
# qemu's system-call trace (rerun_traced, check.sh). The 32-bit Windows build
# runs in tests/windows_tests.sh.
# Run from the source folder.
set -eu
root=$(pwd)
# shellcheck source=tests/check.sh
. "$(dirname "$(realpath "$0")")/check.sh"
TARGETS="arm64:aarch64:aarch64-linux-gnu armhf:arm:arm-linux-gnueabihf s390x:s390x:s390x-linux-gnu"
emulator() { # preset: the command that runs its binaries
    for t in $TARGETS; do
        case $t in "$1":*) rest=${t#*:}; echo "qemu-${rest%%:*} -L /usr/${rest#*:}" ;; esac
    done
}

for t in $TARGETS; do
    cmake --workflow --preset "${t%%:*}" >/dev/null
done

echo "== the end-to-end table under qemu-user: $(for t in $TARGETS; do printf '%s ' "${t%%:*}"; done)"
pids=
for t in $TARGETS; do
    p=${t%%:*}
    build/test/tests/e2e_test --emulator "$(emulator "$p")" "build/$p/rollover" "build/$p/tests/rollover-clock" \
        >"build/$p/e2e.log" 2>&1 &
    pids="$pids $!:$p"
done
for pp in $pids; do
    status=0
    wait "${pp%%:*}" || status=$?
    p=${pp#*:}
    check "$p: the end-to-end table passes" [ "$status" -eq 0 ]
    grep -E "^\[  (PASSED|FAILED) +\]|tests? ran" "build/$p/e2e.log" | sed "s/^/  $p: /"
    if [ "$status" -ne 0 ]; then
        tail -n 100 "build/$p/e2e.log"
        rerun_traced "build/$p/e2e.log" build/test/tests/e2e_test --emulator "sh $root/tests/traced.sh $(emulator "$p")" \
            "build/$p/rollover" "build/$p/tests/rollover-clock"
    fi
done

echo "== the unit tables under qemu-user"
for t in $TARGETS; do
    p=${t%%:*}
    # shellcheck disable=SC2046 # the emulator's words
    $(emulator "$p") "build/$p/tests/unit_test" >"build/$p/unit.log" 2>&1 && status=0 || status=$?
    check "$p: the unit tables pass" [ "$status" -eq 0 ]
    grep -E "^\[  (PASSED|FAILED) +\]|tests? ran" "build/$p/unit.log" | sed "s/^/  $p: /"
    [ "$status" -eq 0 ] || tail -n 100 "build/$p/unit.log"
done

# The scan passes plain bytes with AVX2 where the processor has it; on a
# processor without AVX2 (a Nehalem, as qemu-user models it) the SSE2 pass
# does all of it. This machine's unit tables, run that way.
echo "== the unit tables on an x86-64 without AVX2 (qemu-x86_64 -cpu Nehalem)"
qemu-x86_64 -cpu Nehalem build/test/tests/unit_test >build/test/unit-nehalem.log 2>&1 && status=0 || status=$?
check "x86-64 without AVX2: the unit tables pass" [ "$status" -eq 0 ]
grep -E "^\[  (PASSED|FAILED) +\]|tests? ran" build/test/unit-nehalem.log | sed "s/^/  nehalem: /"
[ "$status" -eq 0 ] || tail -n 100 build/test/unit-nehalem.log

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
MAR2=794145600 # 1995-03-02 12:00:00 UTC, stamp 95060
job() { crlf alice "alice: in" data.txt new.txt rol.dat log.txt > job.txt; }
run() { # preset or "native": runs its test-clock build in the current folder
    if [ "$1" = native ]; then
        TZ=UTC ROLLOVER_TEST_CLOCK=$MAR2 "$root/build/test/tests/rollover-clock" job.txt
    else
        # shellcheck disable=SC2046 # the emulator's words
        TZ=UTC ROLLOVER_TEST_CLOCK=$MAR2 $(emulator "$1") "$root/build/$1/tests/rollover-clock" job.txt
    fi
}
# The stamp of 2 March 1995, four bytes least significant first, from a
# fixture: written by one machine, it must read the same on the other.
fixture=$(realpath tests/fixtures/stamp-95060.dat)
for way in "s390x native" "native s390x"; do
    writer=${way% *} reader=${way#* }
    mkdir -p "$work/$writer-$reader" && cd "$work/$writer-$reader" && job
    run "$writer" && status=0 || status=$?
    check "$writer writes the first stamp: status 99" [ "$status" -eq 99 ]
    check "$writer writes the fixture's four bytes" cmp -s rol.dat "$fixture"
    run "$reader" && status=0 || status=$?
    check "$reader reads $writer's stamp: status 99" [ "$status" -eq 99 ]
    check "$reader reads $writer's stamp as 95060" grep -q "^Previous: 95060" log.txt
    cd - >/dev/null
done

# A data file over 2 GiB on the 32-bit build: a short line, a dropped line
# that runs to past the 2 GiB mark (most of it a hole of NULs), then a kept
# line longer than the read buffer, which is read again from its start.
mkdir "$work/big" && cd "$work/big" && job
printf 'a\r\n' > data.txt
truncate -s 2147483648 data.txt
printf 'alice\r\n' >> data.txt
head -c 300000 /dev/zero | tr '\0' x > long
{ cat long; printf '\r\nb\r\n'; } >> data.txt
{ printf 'a\r\n'; cat long; printf '\r\nb\r\nalice: in\r\n'; } > expected
run armhf && status=0 || status=$?
check "armhf, a data file of $(($(wc -c < data.txt) / 1048576)) MiB: status 99" [ "$status" -eq 99 ]
check "armhf, over 2 GiB: the kept long line past the 2 GiB mark is copied whole" cmp -s new.txt expected
cd - >/dev/null
rm -rf "$work/big"

summary

#!/bin/sh
# examples/daily.sh through a sequence of states (first run, same day, a
# rollover, a failure), then started as a scheduler starts it: from another
# folder, in a bare environment, without the program, with a job file of its
# own names, and twenty events at once.
#   daily_sh_test.sh DAILY_SH ROLLOVER_WITH_TEST_CLOCK
set -u
# shellcheck source=tests/check.sh
. "$(dirname "$(realpath "$0")")/check.sh"
daily=$(realpath "$1")
ROLLOVER=$(realpath "$2")
export ROLLOVER TZ=UTC
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
dir=$top/seq
mkdir "$dir" && cd "$dir" || exit 1
job() { crlf "$1" "$2" list.txt list.new rollover.dat rollover.log > job.txt; }

# 1995-03-02 12:00 UTC, then the same day at 18:00, then the next morning.
MAR2=794145600
MAR2_EVENING=794167200
MAR3=794221200

job alice "alice: at lunch"
ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" job.txt 2>err
check "first run exits 0" [ $? -eq 0 ]
check "first run: the list is the entry" same list.txt 'alice: at lunch\r\n'
check "first run: nothing on stderr" [ ! -s err ]

job bob "bob: out"
ROLLOVER_TEST_CLOCK=$MAR2_EVENING sh "$daily" job.txt 2>err
check "same day exits 0" [ $? -eq 0 ]
check "same day: the entry is added" same list.txt 'alice: at lunch\r\nbob: out\r\n'
check "same day: no list kept" [ -z "$(ls list.txt.[0-9]* 2>/dev/null)" ]

job alice "alice: back"
touch -d "1995-03-02 18:00:00" list.txt
ROLLOVER_TEST_CLOCK=$MAR3 sh "$daily" job.txt 2>err
check "rollover exits 0" [ $? -eq 0 ]
check "rollover: the finished day is kept under its date" same list.txt.1995-03-02 'alice: at lunch\r\nbob: out\r\n'
check "rollover: the list starts afresh" same list.txt 'alice: back\r\n'
check "rollover: no list.new left" [ ! -e list.new ]

# A rollover file that can't be read, even by root: a folder in its place.
rm rollover.dat && mkdir rollover.dat
job carol "carol: in"
cp list.txt before
ROLLOVER_TEST_CLOCK=$((MAR3 + 86400)) sh "$daily" job.txt 2>err
check "failure exits 1" [ $? -eq 1 ]
check "failure: the log goes to stderr" grep -q 'unable to read:rollover.dat' err
check "failure: the list is left alone" cmp -s list.txt before
check "failure: the kept list is left alone" same list.txt.1995-03-02 'alice: at lunch\r\nbob: out\r\n'

# Each case below in a folder of its own, with a list of two lines and
# today's stamp stored, so that a good run gives status 99.
LIST='bob: out\r\ncarol: in\r\n'
fresh() { # folder
    mkdir -p "$top/$1" && cd "$top/$1" || exit 1
    # shellcheck disable=SC2059
    printf "$LIST" > list.txt
    printf '\124\163\001\000' > rollover.dat # 95060, 2 March 1995
    crlf alice "alice: back" list.txt list.new rollover.dat rollover.log > job.txt
}
AFTER='bob: out\r\ncarol: in\r\nalice: back\r\n'
unchanged() { same list.txt "$LIST" && [ ! -e list.new ] && [ -z "$(ls list.txt.[0-9]* 2>/dev/null)" ]; }

fresh elsewhere
mkdir "$top/home"
(cd "$top/home" && ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" ../elsewhere/job.txt 2>"$top/err")
check "started from another folder: exits 0" [ $? -eq 0 ]
check "started from another folder: the paths are the job file's folder's" same list.txt "$AFTER"
check "started from another folder: nothing made where it started" [ -z "$(ls -A "$top/home")" ]

fresh bare
(cd "$top/home" && env -i ROLLOVER="$ROLLOVER" ROLLOVER_TEST_CLOCK=$MAR2 /bin/sh "$daily" "$top/bare/job.txt" 2>"$top/err")
check "bare environment: exits 0" [ $? -eq 0 ]
check "bare environment: the list is rebuilt" same list.txt "$AFTER"
check "bare environment: nothing on stderr" [ ! -s "$top/err" ]

fresh missing
ROLLOVER=$top/nowhere/rollover ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" job.txt 2>err
check "program missing: exits 1" [ $? -eq 1 ]
check "program missing: says so" grep -q "can't run $top/nowhere/rollover (status 127)" err
check "program missing: the list is left alone" unchanged
if ! PATH=/usr/bin:/bin command -v rollover >/dev/null; then
    (PATH=/usr/bin:/bin && unset ROLLOVER && ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" job.txt 2>err)
    check "program not on PATH: exits 1" [ $? -eq 1 ]
    check "program not on PATH: the list is left alone" unchanged
fi

fresh stub
for stub in "exit 100" "exit 0" "exit 2" "exit 255" "printf 'x\r\n' > list.new; exit 1" "exit 99"; do
    printf '#!/bin/sh\n%s\n' "$stub" > stub.sh && chmod +x stub.sh
    ROLLOVER=./stub.sh sh "$daily" job.txt 2>err
    check "a program that does '$stub': exits 1" [ $? -eq 1 ]
    check "a program that does '$stub': the list is left alone" same list.txt "$LIST"
    rm -f list.new
done
check "a status 99 with no new list says so" grep -q "left no new list list.new" err

fresh others
rm list.txt rollover.dat job.txt
# shellcheck disable=SC2059
printf "$LIST" > names.txt
crlf alice "alice: back" names.txt names.new names.dat names.log > other-job.txt
ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" other-job.txt 2>err
check "a job file of other names: exits 0" [ $? -eq 0 ]
check "a job file of other names: its own data file is rebuilt" same names.txt "$AFTER"
check "a job file of other names: no file of the usual names" [ ! -e list.txt ] && [ ! -e list.new ] && [ ! -e rollover.log ]

fresh stale
crlf "$(printf '%0300d' 0)" "alice: back" list.txt list.new rollover.dat rollover.log > job.txt
printf 'an earlier run\r\n' > rollover.log
ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" job.txt 2>err
check "no log written, a stale one there: exits 1" [ $? -eq 1 ]
check "no log written: the stale log is gone" [ ! -e rollover.log ]
check "no log written: says what that means" grep -q "rollover wrote no log: the job file can't be read or has a line too long" err
check "no log written: the stale log is not shown" [ -z "$(grep 'an earlier run' err)" ]
check "no log written: the list is left alone" unchanged

kept() { unchanged && cmp -s rollover.dat stamp; }
for clash in ./list.txt rollover.dat; do
    fresh "clash-$clash"
    cp rollover.dat stamp
    crlf alice "alice: back" list.txt list.new rollover.dat "$clash" > job.txt
    ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" job.txt 2>err
    check "log named as $clash: exits 1" [ $? -eq 1 ]
    check "log named as $clash: says so" grep -q "is also named as another file" err
    check "log named as $clash: the list and the stamp are kept" kept
done

# Twenty events at once, each with its own entry for the same list: they
# take turns on the lock, so every entry ends up in the list.
fresh crowd
i=1
pids=
while [ $i -le 20 ]; do
    n=$(printf '%02d' $i)
    crlf "<e$n>" "<e$n> arrived" list.txt list.new rollover.dat rollover.log > "job$n.txt"
    ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" "job$n.txt" 2>"err$n" &
    pids="$pids $!"
    i=$((i + 1))
done
failures=0
for pid in $pids; do wait "$pid" || failures=$((failures + 1)); done
check "twenty at once: every one exits 0" [ $failures -eq 0 ]
check "twenty at once: nothing on stderr" [ -z "$(cat err*)" ]
lines=$(tr -d '\r' < list.txt | grep -c '^<e[0-9][0-9]> arrived$')
check "twenty at once: all twenty entries are whole lines of the list ($lines)" [ "$lines" -eq 20 ]
check "twenty at once: the old lines stay" [ "$(head -c 20 list.txt)" = "$(printf 'bob: out\r\ncarol: in\r\n')" ]
check "twenty at once: the list has no other line" [ "$(wc -l < list.txt)" -eq 22 ]

summary

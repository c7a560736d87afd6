#!/bin/sh
# examples/daily.sh through a sequence of states: first run, same day, a
# rollover, a failure. Checks the data file, the kept lists and its status.
#   daily_sh_test.sh DAILY_SH ROLLOVER_WITH_TEST_CLOCK
set -u
# shellcheck source=tests/check.sh
. "$(dirname "$(realpath "$0")")/check.sh"
daily=$(realpath "$1")
ROLLOVER=$(realpath "$2")
export ROLLOVER TZ=UTC
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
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
check "same day: no list kept" [ -z "$(ls list.txt.* 2>/dev/null)" ]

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
check "failure exits non-zero" [ $? -ne 0 ]
check "failure: the log goes to stderr" grep -q 'unable to read:rollover.dat' err
check "failure: the list is left alone" cmp -s list.txt before
check "failure: the kept list is left alone" same list.txt.1995-03-02 'alice: at lunch\r\nbob: out\r\n'

summary

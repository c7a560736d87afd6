#!/bin/sh
# examples/DAILY.BAT under wine's cmd through a sequence of states: first
# run, same day, a rollover, a failure. Checks the data file, the kept list
# and the batch file's status after each.
#   daily_bat_test.sh DAILY.BAT ROLLOVER.EXE       (WINEPREFIX set up)
set -u
# shellcheck source=tests/check.sh
. "$(dirname "$(realpath "$0")")/check.sh"
bat=$(realpath "$1")
exe=$(realpath "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
cp "$bat" DAILY.BAT
cp "$exe" rollover.exe
job() { crlf "$1" "$2" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG > JOB.TXT; }
daily() {
    wine cmd /c DAILY.BAT >out 2>err </dev/null
}
# Today's stamp: years since 1900 * 1000 + day of the year from 0, as four
# bytes least significant first.
stamp_bytes() {
    v=$(( ($(date +%Y) - 1900) * 1000 + $(date +%j | sed 's/^0*//') - 1 + $1 ))
    octal=$(printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))
    # shellcheck disable=SC2059
    printf "$octal"
}
# Keep away from midnight: the runs below must all see the same date.
while [ "$(date +%H%M)" -ge 2350 ]; do sleep 60; done

job alice "alice: at lunch"
daily
check "first run: status 0" [ $? -eq 0 ]
check "first run: the list is the entry" same LIST.TXT 'alice: at lunch\r\n'
check "first run: no LIST.NEW left" [ ! -e LIST.NEW ]
check "first run: no list kept" [ ! -e LIST.OLD ]

job bob "bob: out"
daily
check "same day: status 0" [ $? -eq 0 ]
check "same day: the entry is added" same LIST.TXT 'alice: at lunch\r\nbob: out\r\n'
check "same day: no list kept" [ ! -e LIST.OLD ]

# Yesterday's stamp in the rollover file: this run is the first of a new day.
stamp_bytes -1 > ROLLOVER.DAT
job alice "alice: back"
daily
check "rollover: status 0" [ $? -eq 0 ]
check "rollover: the finished day is kept as LIST.OLD" same LIST.OLD 'alice: at lunch\r\nbob: out\r\n'
check "rollover: the list starts afresh" same LIST.TXT 'alice: back\r\n'
check "rollover: today's stamp stored" cmp -s ROLLOVER.DAT "$(stamp_bytes 0 > today; echo today)"

rm ROLLOVER.DAT && mkdir ROLLOVER.DAT
job carol "carol: in"
daily
check "failure: status 1" [ $? -eq 1 ]
check "failure: the log is shown" grep -q 'unable to read:ROLLOVER.DAT' err
check "failure: the list is left alone" same LIST.TXT 'alice: back\r\n'
check "failure: the kept list is left alone" same LIST.OLD 'alice: at lunch\r\nbob: out\r\n'

summary

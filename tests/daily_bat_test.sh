#!/bin/sh
# examples/DAILY.BAT under wine's cmd, started as a scheduler starts it: from
# another folder, in a bare environment. First through a sequence of states
# (first run, same day, a rollover, a failure), then without rollover.exe,
# with statuses other than 98 and 99, with a job file of other names, with
# no log written and a stale one there, and with job files it must refuse.
#   daily_bat_test.sh DAILY.BAT ROLLOVER.EXE       (WINEPREFIX set up)
set -u
# shellcheck source=tests/check.sh
. "$(dirname "$(realpath "$0")")/check.sh"
bat=$(realpath "$1")
exe=$(realpath "$2")
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
mkdir "$top/elsewhere"
# Task Scheduler with an empty "Start in" starts the job in another folder,
# with the environment of the account: here none but what wine needs.
daily() { # folder
    # Z: is wine's drive for /.
    win=Z:$(printf '%s' "$top/$1/DAILY.BAT" | sed 's,/,\\,g')
    (cd "$top/elsewhere" && env -i WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
        "$(command -v wine)" cmd /c "$win" >"$top/out" 2>"$top/err" </dev/null)
}
fresh() { # folder
    mkdir -p "$top/$1" && cd "$top/$1" || exit 1
    cp "$bat" DAILY.BAT
    cp "$exe" rollover.exe
}
job() { crlf "$1" "$2" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG > JOB.TXT; }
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

fresh seq
job alice "alice: at lunch"
daily seq
check "first run: status 0" [ $? -eq 0 ]
check "first run: the list is the entry" same LIST.TXT 'alice: at lunch\r\n'
check "first run: no LIST.NEW left" [ ! -e LIST.NEW ]
check "first run: no list kept" [ ! -e LIST.OLD ]
check "first run: nothing made where it was started" [ -z "$(ls -A "$top/elsewhere")" ]

job bob "bob: out"
daily seq
check "same day: status 0" [ $? -eq 0 ]
check "same day: the entry is added" same LIST.TXT 'alice: at lunch\r\nbob: out\r\n'
check "same day: no list kept" [ ! -e LIST.OLD ]

# Yesterday's stamp in the rollover file: this run is the first of a new day.
stamp_bytes -1 > ROLLOVER.DAT
job alice "alice: back"
daily seq
check "rollover: status 0" [ $? -eq 0 ]
check "rollover: the finished day is kept as LIST.OLD" same LIST.OLD 'alice: at lunch\r\nbob: out\r\n'
check "rollover: the list starts afresh" same LIST.TXT 'alice: back\r\n'
check "rollover: today's stamp stored" cmp -s ROLLOVER.DAT "$(stamp_bytes 0 > today; echo today)"

rm ROLLOVER.DAT && mkdir ROLLOVER.DAT
job carol "carol: in"
daily seq
check "failure: status 1" [ $? -eq 1 ]
check "failure: the log is shown" grep -q 'unable to read:ROLLOVER.DAT' "$top/err"
check "failure: the list is left alone" same LIST.TXT 'alice: back\r\n'
check "failure: the kept list is left alone" same LIST.OLD 'alice: at lunch\r\nbob: out\r\n'

# The cases below start from a list of two lines and today's stamp stored.
LIST='bob: out\r\ncarol: in\r\n'
stamp_bytes 0 > "$top/today"
start() { # folder
    fresh "$1"
    # shellcheck disable=SC2059
    printf "$LIST" > LIST.TXT
    cp "$top/today" ROLLOVER.DAT
    job alice "alice: back"
}
unchanged() { same LIST.TXT "$LIST" && [ ! -e LIST.NEW ] && [ ! -e LIST.OLD ]; }

start missing
rm rollover.exe
daily missing
check "rollover.exe missing: status 1" [ $? -eq 1 ]
check "rollover.exe missing: says so" grep -q "rollover.exe was not found" "$top/err"
check "rollover.exe missing: the list is left alone" unchanged

# Programs in rollover.exe's place that end with other statuses.
if command -v x86_64-w64-mingw32-gcc >/dev/null; then
    start stub
    for code in 100 0 2 97 "99, no new list"; do
        printf 'int main(void) { return %s; }\n' "${code%%,*}" | x86_64-w64-mingw32-gcc -x c - -o rollover.exe
        daily stub
        check "a status of $code: status 1" [ $? -eq 1 ]
        check "a status of $code: the list is left alone" unchanged
    done
    check "a status of 99 and no new list: says so" grep -q "left no new list LIST.NEW" "$top/err"
fi

start others
rm LIST.TXT ROLLOVER.DAT
# shellcheck disable=SC2059
printf "$LIST" > NAMES.TXT
crlf alice "alice: back" NAMES.TXT NAMES.NEW NAMES.DAT NAMES.LOG > JOB.TXT
daily others
check "a job file of other names: status 0" [ $? -eq 0 ]
check "a job file of other names: its data file is rebuilt" same NAMES.TXT 'bob: out\r\ncarol: in\r\nalice: back\r\n'
check "a job file of other names: no file of the usual names" [ ! -e LIST.TXT ] && [ ! -e LIST.NEW ] && [ ! -e ROLLOVER.LOG ]

start emptyname
crlf "" "" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG > JOB.TXT
daily emptyname
check "empty name and text: status 0" [ $? -eq 0 ]
check "empty name and text: the paths are still lines 3 to 6" same LIST.TXT '\r\n'

start nullog
crlf alice "alice: back" LIST.TXT LIST.NEW ROLLOVER.DAT NUL > JOB.TXT
daily nullog
check "log on NUL: status 0" [ $? -eq 0 ]
check "log on NUL: the list is rebuilt" same LIST.TXT 'bob: out\r\ncarol: in\r\nalice: back\r\n'

start stale
crlf "$(printf '%0300d' 0)" "alice: back" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG > JOB.TXT
printf 'an earlier run\r\n' > ROLLOVER.LOG
daily stale
check "no log written, a stale one there: status 1" [ $? -eq 1 ]
check "no log written: the stale log is gone" [ ! -e ROLLOVER.LOG ]
check "no log written: says what that means" grep -q "rollover wrote no log: JOB.TXT can't be read or has a line too long" "$top/err"
check "no log written: the stale log is not shown" [ -z "$(grep 'an earlier run' "$top/err")" ]
check "no log written: the list is left alone" unchanged

refused() { # what, the four path lines
    about=$1
    shift
    start refused
    crlf alice "alice: back" "$@" > JOB.TXT
    daily refused
    check "$about: status 1" [ $? -eq 1 ]
    check "$about: says which lines" grep -q "lines 3, 4 and 6 of JOB.TXT must name" "$top/err"
    check "$about: the list is left alone" unchanged
    check "$about: rollover did not run" [ ! -e ROLLOVER.LOG ]
    check "$about: the stamp is kept" cmp -s ROLLOVER.DAT "$top/today"
    cd "$top" && rm -rf refused
}
refused "log named as the data file" LIST.TXT LIST.NEW ROLLOVER.DAT '.\LIST.TXT'
refused "log named as the rollover file" LIST.TXT LIST.NEW ROLLOVER.DAT rollover.dat
refused "an empty new-list line" LIST.TXT "" ROLLOVER.DAT ROLLOVER.LOG
refused "no log line" LIST.TXT LIST.NEW ROLLOVER.DAT

summary

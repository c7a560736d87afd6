#!/bin/sh
# examples/DAILY.BAT under wine's cmd, started as Task Scheduler starts it:
# from another folder, in a bare environment, with the date fixed through
# the test-clock build of rollover-record.exe put beside it. Entries on the
# command line and from JOB.TXT, a sequence of days, awkward texts and
# Unicode, entries it must refuse, how the program is found and its status
# handed on, job files it must refuse, eight events at once, a kept list's
# name taken and a list that can't be replaced, a full disk, and paths with
# blanks, parentheses, & and ^. One line per group of cases as it goes.
#   daily_bat_test.sh DAILY.BAT ROLLOVER-RECORD-CLOCK.EXE   (WINEPREFIX set up)
set -u
# shellcheck source=tests/check.sh
. "$(dirname "$(realpath "$0")")/check.sh"
bat=$(realpath "$1")
exe=$(realpath "$2")
top=$(mktemp -d)
cleanup() {
    wineserver -k
    chattr -R -i "$top" 2>/dev/null
    chmod -R u+w "$top"
    rm -rf "$top"
}
trap cleanup EXIT
mkdir "$top/elsewhere" "$top/events"
# One wineserver for all the runs below: each run then takes a fraction of
# a second instead of starting wine afresh.
WRAP=
wineserver -p 60 </dev/null >/dev/null 2>&1

# Each group of cases ends with one line: its name and its counts.
group_name=
group() { # the next group's name, or nothing at the end
    if [ -n "$group_name" ]; then
        echo "$group_name: $((passed - group_passed)) passed, $((failed - group_failed)) failed"
    fi
    group_name=$1
    group_passed=$passed
    group_failed=$failed
}

# 23 December 2026 (stamp 126356) by the test clock; a stamp of the day
# before makes the next run the first of a new day.
CLOCK=1798000000
stamp() { # stamp value: four bytes least significant first
    # shellcheck disable=SC2059
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
TODAY=126356
YESTERDAY=126355
stamp $TODAY >"$top/today"

winpath() { printf 'Z:%s' "$1" | sed 's,/,\\,g'; }
# Task Scheduler with an empty "Start in" starts the job in another folder,
# with the environment of the account: here none but what wine needs, a
# UTF-8 locale through which wine hands over a Unicode command line, and
# the test clock. Arguments through wine's command line reach cmd quoted
# where they hold a blank; wine escapes a quote as \", which cmd doesn't
# know, so texts with quotes go through event().
daily_once() { # folder, batch file's name, NAME TEXT or nothing
    dir=$1
    name=$2
    shift 2
    # shellcheck disable=SC2086
    (cd "$top/elsewhere" && $WRAP timeout 120 env -i ROLLOVER_TEST_CLOCK="$CLOCK" LANG=C.UTF-8 WINEPREFIX="$WINEPREFIX" \
        WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$(command -v wine)" cmd /c "$(winpath "$top/$dir/$name")" "$@" \
        >"$top/out" 2>"$top/err" </dev/null)
}
daily_as() { wine_tries "$top/err" daily_once "$@"; }
daily() { # folder, NAME TEXT or nothing
    dir=$1
    shift
    daily_as "$dir" DAILY.BAT "$@"
}
# An event that is a batch file of its own: its line hands NAME and TEXT to
# DAILY.BAT as the user writes them, each in double quotes.
event_once() {
    (cd "$top/elsewhere" && timeout 120 env -i ROLLOVER_TEST_CLOCK="$CLOCK" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
        WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$(command -v wine)" cmd /c "$(winpath "$top/events/EVENT.BAT")" \
        >"$top/out" 2>"$top/err" </dev/null)
}
event_line() { # the line, as bytes
    printf '%s\r\n' "$1" >"$top/events/EVENT.BAT"
    wine_tries "$top/err" event_once
}
event() { # folder, NAME, TEXT
    event_line "$(printf '@"%s" "%s" "%s"' "$(winpath "$top/$1/DAILY.BAT")" "$2" "$3")"
}
fresh() { # folder
    mkdir -p "$top/$1" && cd "$top/$1" || exit 1
    cp "$bat" DAILY.BAT
    cp "$exe" rollover-record.exe
}
job() { crlf "$1" "$2" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG >JOB.TXT; }
lines() { # file, the lines it must hold, CR LF ended
    file=$1
    shift
    printf '%s\r\n' "$@" >"$top/expected"
    cmp -s "$file" "$top/expected"
}
said() { grep -qF -- "$1" "$top/err"; }
# The status wanted; another is shown with what the run said.
status_is() { # status, wanted
    [ "$1" -eq "$2" ] || { echo "status $1, not $2; stderr: $(cat "$top/err")" && return 1; }
}
one_message() { [ "$(wc -l <"$top/err")" -eq 1 ] && said "$1"; }
quiet() { [ ! -s "$top/out" ] && [ ! -s "$top/err" ]; }
# Nothing of an event is left behind but the locks, files that stay: no
# new list, no note (hidden, .LIST.TXT.note), nor one of the old names.
tidy() { [ -z "$(ls -d LIST.NEW .LIST.TXT.note LIST.TXT.note LIST.TXT.pending LIST.TXT.pending.new LIST.TXT.ran LIST.TXT.job 2>/dev/null)" ]; }
# The folder holds these names and no others.
# shellcheck disable=SC2012 # the names are the test's own
holds() { [ "$(LC_ALL=C ls -A | tr '\n' '|')" = "$1" ]; }

group "a sequence of days"
fresh seq
job alice "alice: at lunch"
daily seq
check "first run from JOB.TXT: status 0" status_is $? 0
check "first run: nothing said" quiet
check "first run: the list is the entry" lines LIST.TXT 'alice: at lunch'
check "first run: nothing of the event left" tidy
check "first run: no list kept" [ -z "$(ls -d LIST.TXT.2* 2>/dev/null)" ]
check "first run: nothing made where it was started" [ -z "$(ls -A "$top/elsewhere")" ]
cp JOB.TXT "$top/job.before"
daily seq bob "bob: out"
check "an entry on the command line: status 0" status_is $? 0
check "an entry on the command line: added" lines LIST.TXT 'alice: at lunch' 'bob: out'
check "an entry on the command line: JOB.TXT is not written" cmp -s JOB.TXT "$top/job.before"
check "an entry on the command line: nothing of the event left" tidy
stamp $YESTERDAY >ROLLOVER.DAT
daily seq alice "alice: back"
check "rollover: status 0" status_is $? 0
check "rollover: the finished day kept under its own date" lines LIST.TXT.2026-12-22 'alice: at lunch' 'bob: out'
check "rollover: the list starts afresh" lines LIST.TXT 'alice: back'
check "rollover: today's stamp stored" cmp -s ROLLOVER.DAT "$top/today"
check "rollover: the folder holds the job's files and the locks alone" holds \
    '.LIST.NEW.lock|.LIST.TXT.lock|.ROLLOVER.DAT.lock|.ROLLOVER.DAT.owner|.ROLLOVER.LOG.lock|DAILY.BAT|JOB.TXT|LIST.TXT|LIST.TXT.2026-12-22|ROLLOVER.DAT|ROLLOVER.LOG|rollover-record.exe|'
rm ROLLOVER.DAT && mkdir ROLLOVER.DAT
daily seq carol "carol: in"
check "failure: status 1" status_is $? 1
check "failure: one message, naming the folder in the rollover file's place" one_message "the rollover file ROLLOVER.DAT is a folder; nothing was changed"
check "failure: the list is left alone" lines LIST.TXT 'alice: back'
check "failure: the kept list is left alone" lines LIST.TXT.2026-12-22 'alice: at lunch' 'bob: out'
check "failure: nothing of the event left" tidy

# Each text through a batch file's line, in double quotes, then the whole
# list. Not here: % (Wine's cmd expands it inside arguments again) and
# non-ASCII (Wine's cmd reads a batch file in its own code page): the group
# after this one and windows_tests.sh pass them.
group "awkward texts through a batch file's line"
fresh texts
job x x
LONG=$(printf '%0255d' 7)
n=0
set --
# shellcheck disable=SC2016,SC1003
for text in 'he said "hi" & left' 'a | b < c > d' '^caret ^^ and !bang! and $HOME' \
    'back\slash\ and	tab' '  blanks at both ends  ' '-leading dash' '(parens) ) and ;semi, comma=equals' \
    '|starts with a bar' ';starts with a semicolon' 'ON' 'a backslash before a quote \"x\" and one at the end\' \
    '#1 #2 #3 ## #' '' "$LONG"; do
    n=$((n + 1))
    event texts "n$n" "$text"
    check "awkward text $n [$text]: status 0" status_is $? 0
    set -- "$@" "$text"
done
check "awkward texts: each byte for byte in the list" lines LIST.TXT "$@"
# An awkward name: the second event drops the first one's line.
event texts 'x & "y"' 'x & "y" one'
event texts 'x & "y"' 'x & "y" two'
check "an awkward name: status 0" status_is $? 0
check "an awkward name: matched byte for byte" lines LIST.TXT "$@" 'x & "y" two'

# Through wine's command line, which hands cmd Unicode: written as the job
# file spells its lines, UTF-8 after its mark, else the ANSI code page,
# where a character it lacks is refused before anything is touched.
group "Unicode"
fresh unicode
printf '\357\273\277x\r\nx\r\nLISTE.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >JOB.TXT
daily unicode 'Übersicht' 'Übersicht: 上海, 😀 and ā'
check "a UTF-8 job file: status 0" status_is $? 0
check "a UTF-8 job file: the entry in UTF-8" lines LISTE.TXT 'Übersicht: 上海, 😀 and ā'
# The job file now names another list: the first one goes, as the rollover
# file is one list's.
rm LISTE.TXT
job x x
daily unicode 'café' 'café: 5 €'
check "an ANSI job file: status 0" status_is $? 0
printf 'caf\351: 5 \200\r\n' >"$top/ansi"
check "an ANSI job file: the entry in its code page" cmp -s LIST.TXT "$top/ansi"
daily unicode 'x' '上海'
check "an ANSI job file, a character it lacks: status 1" status_is $? 1
check "an ANSI job file, a character it lacks: one message, naming it" one_message "the TEXT holds the character U+4E0A"
check "an ANSI job file, a character it lacks: the list is left alone" cmp -s LIST.TXT "$top/ansi"

# Entries refused before anything is touched.
group "entries refused"
refused_entry() { # what, message, arguments
    about=$1
    message=$2
    shift 2
    fresh refused
    job alice "alice: back"
    crlf "bob: out" >LIST.TXT
    daily refused "$@"
    check "$about: status 1" status_is $? 1
    check "$about: one message, saying which" one_message "$message"
    check "$about: the list is left alone" lines LIST.TXT "bob: out"
    check "$about: no file made" holds "DAILY.BAT|JOB.TXT|LIST.TXT|rollover-record.exe|"
    cd "$top" && rm -rf refused
}
refused_entry "a text of 256 characters" "the TEXT is 256 bytes long: at most 255 fit" alice "${LONG}x"
refused_entry "a name of 256 characters" "the NAME is 256 bytes long: at most 255 fit" "${LONG}x" "alice: back"
refused_entry "a SUB in the text" "the TEXT holds a SUB" alice "$(printf 'alice\032back')"
refused_entry "a SUB in the name" "the NAME holds a SUB" "$(printf 'ali\032ce')" "alice: back"
refused_entry "an empty name" "the NAME is empty" "" "alice: back"
refused_entry "a text not in quotes" "give NAME and TEXT each in double quotes" alice alice: back
fresh refused
job alice "alice: back"
daily refused alice
check "a name without a text: status 1" status_is $? 1
check "a name without a text: says so" said "give both NAME and TEXT, or neither"
check "a name without a text: no file made" holds "DAILY.BAT|JOB.TXT|rollover-record.exe|"
cd "$top" && rm -rf refused
# Wine's cmd passes a line end whole; cmd on Windows cuts the argument
# there, which leaves it without its closing quote, as the lines below do.
refused_entry "a line end in the text" "the TEXT holds a line end" alice "$(printf 'alice: at\nlunch')"
refused_entry "a line end in the name" "the NAME holds a line end" "$(printf 'ali ce\nx')" "alice: back"
for cut in '"alice" "alice: at' '"alice" "' '"ali'; do
    fresh refused
    job alice "alice: back"
    crlf "bob: out" >LIST.TXT
    event_line "$(printf '@"%s" %s' "$(winpath "$top/refused/DAILY.BAT")" "$cut")"
    check "cut short [$cut]: status 1" status_is $? 1
    check "cut short [$cut]: one message, saying so" one_message "was cut short"
    check "cut short [$cut]: the list is left alone" lines LIST.TXT "bob: out"
    check "cut short [$cut]: no file made" holds "DAILY.BAT|JOB.TXT|LIST.TXT|rollover-record.exe|"
    cd "$top" && rm -rf refused
done

# The program beside DAILY.BAT gets "--", the path of JOB.TXT beside it and
# the entry, and DAILY.BAT exits with its status.
group "rollover-record.exe found and its status handed on"
start() { # folder: a list of two lines and today's stamp
    fresh "$1"
    crlf "bob: out" "carol: in" >LIST.TXT
    cp "$top/today" ROLLOVER.DAT
    job alice "alice: back"
}
unchanged() { lines LIST.TXT "bob: out" "carol: in" && cmp -s ROLLOVER.DAT "$top/today" && tidy; }
start missing
rm rollover-record.exe
daily missing alice "alice: back"
check "rollover-record.exe missing: status 1" status_is $? 1
check "rollover-record.exe missing: one message, naming where it looked" \
    one_message "DAILY.BAT: \"$(winpath "$top/missing/rollover-record.exe")\" was not found"
check "rollover-record.exe missing: the list is left alone" unchanged
cat >"$top/stub.c" <<'EOF'
#include <stdio.h>
#include <windows.h>
/* Writes its arguments to ARGS.TXT beside itself, one a line, in UTF-8. */
int wmain(int argc, wchar_t **argv)
{
    wchar_t at[MAX_PATH];
    char line[4096];
    if (!GetModuleFileNameW(NULL, at, MAX_PATH))
        return 2;
    wcscpy(wcsrchr(at, L'\\') + 1, L"ARGS.TXT");
    FILE *f = _wfopen(at, L"wb");
    for (int i = 1; f && i < argc; i++)
        if (!WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line, sizeof line, NULL, NULL) || fprintf(f, "%s\n", line) < 0)
            return 2;
    return f && fclose(f) == 0 ? STATUS : 2;
}
EOF
start stub
for code in 0 1 98 3; do
    x86_64-w64-mingw32-gcc -municode -DSTATUS=$code "$top/stub.c" -o rollover-record.exe
    daily stub alice "alice: back"
    check "a program that exits $code: DAILY.BAT exits $code" status_is $? $code
done
check "its arguments: --, JOB.TXT beside DAILY.BAT and the entry" \
    [ "$(cat ARGS.TXT)" = "$(printf '%s\n' -- "$(winpath "$top/stub/JOB.TXT")" alice "alice: back")" ]
daily stub
check "no entry: its arguments are -- and JOB.TXT alone" [ "$(cat ARGS.TXT)" = "$(printf '%s\n' -- "$(winpath "$top/stub/JOB.TXT")")" ]

group "job files"
start others
rm LIST.TXT ROLLOVER.DAT
crlf "bob: out" "carol: in" >NAMES.TXT
crlf alice "alice: back" NAMES.TXT NAMES.NEW NAMES.DAT NAMES.LOG >JOB.TXT
daily others
check "a job file of other names: status 0" status_is $? 0
check "a job file of other names: its data file is rebuilt" lines NAMES.TXT "bob: out" "carol: in" "alice: back"
check "a job file of other names: no file of the usual names" [ -z "$(ls LIST.TXT LIST.NEW ROLLOVER.LOG 2>/dev/null)" ]
start emptyname
crlf "" "" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG >JOB.TXT
daily emptyname
check "an empty name in JOB.TXT, which would empty the list: status 1" status_is $? 1
check "an empty name in JOB.TXT: one message, saying so" one_message "the NAME is empty"
check "an empty name in JOB.TXT: the list is left alone" unchanged
start nullog
crlf alice "alice: back" LIST.TXT LIST.NEW ROLLOVER.DAT NUL >JOB.TXT
daily nullog
check "log on NUL: status 0" status_is $? 0
check "log on NUL: the list is rebuilt" lines LIST.TXT "bob: out" "carol: in" "alice: back"
start stale
crlf "$LONG$LONG" "alice: back" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG >JOB.TXT
printf 'an earlier run\r\n' >ROLLOVER.LOG
daily stale
check "a line too long: status 1" status_is $? 1
check "a line too long: one message, saying so" one_message "has a line longer than 255 bytes"
check "a line too long: the earlier log is left as it was" lines ROLLOVER.LOG 'an earlier run'
check "a line too long: the list is left alone" unchanged
refused() { # what, message, the four path lines
    about=$1
    message=$2
    shift 2
    start refused
    crlf alice "alice: back" "$@" >JOB.TXT
    daily refused
    check "$about: status 1" status_is $? 1
    check "$about: one message, saying why" one_message "$message"
    check "$about: the list and the stamp are left alone" unchanged
    check "$about: nothing was run" holds "DAILY.BAT|JOB.TXT|LIST.TXT|ROLLOVER.DAT|rollover-record.exe|"
    cd "$top" && rm -rf refused
}
refused "log named as the data file" "the data file LIST.TXT is also the log .\\LIST.TXT" LIST.TXT LIST.NEW ROLLOVER.DAT '.\LIST.TXT'
refused "log named as the rollover file in another case" "the rollover file ROLLOVER.DAT is also the log rollover.dat" \
    LIST.TXT LIST.NEW ROLLOVER.DAT rollover.dat
refused "log named as the job file" "is also the job file" LIST.TXT LIST.NEW ROLLOVER.DAT JOB.TXT
# The recorder's own files, hidden beside the list's (.LIST.TXT.lock), and
# those of their old names, which an event takes and removes.
refused "log named as the list's lock" "the log .LIST.TXT.lock is also the lock " LIST.TXT LIST.NEW ROLLOVER.DAT .LIST.TXT.lock
refused "log named as the new list's lock" "the log .LIST.NEW.lock is also the lock " LIST.TXT LIST.NEW ROLLOVER.DAT .LIST.NEW.lock
refused "log named as the list's note" "the log .LIST.TXT.note is also the note " LIST.TXT LIST.NEW ROLLOVER.DAT .LIST.TXT.note
refused "log named as the list's old lock" "the log LIST.TXT.lock is also the old lock " LIST.TXT LIST.NEW ROLLOVER.DAT LIST.TXT.lock
refused "log named as the list's old note" "the log LIST.TXT.note is also the old note " LIST.TXT LIST.NEW ROLLOVER.DAT LIST.TXT.note
refused "rollover file named as the log's lock" "the rollover file .ROLLOVER.LOG.lock is also the lock " \
    LIST.TXT LIST.NEW .ROLLOVER.LOG.lock ROLLOVER.LOG
refused "an empty new-list line" "line 4 names no new-list file" LIST.TXT "" ROLLOVER.DAT ROLLOVER.LOG
refused "an empty line 5" "line 5 names no rollover file" LIST.TXT LIST.NEW "" ROLLOVER.LOG
refused "no log line" "line 6 names no log file" LIST.TXT LIST.NEW ROLLOVER.DAT
refused "a blank at a path's end" "starts or ends with a blank" "LIST.TXT " LIST.NEW ROLLOVER.DAT ROLLOVER.LOG
refused "a tab at a path's end" "starts or ends with a blank" LIST.TXT LIST.NEW "ROLLOVER.DAT	" ROLLOVER.LOG
refused "a blank at a path's start" "starts or ends with a blank" LIST.TXT LIST.NEW ROLLOVER.DAT " ROLLOVER.LOG"
refused "a missing data folder" "the data file's folder NOWHERE doesn't exist" 'NOWHERE\LIST.TXT' LIST.NEW ROLLOVER.DAT ROLLOVER.LOG
refused "a new list that is a folder" "the new list . is a folder" LIST.TXT . ROLLOVER.DAT ROLLOVER.LOG

# Eight events at once, each with its own entry.
group "eight events at once"
start crowd
pids=
for i in 1 2 3 4 5 6 7 8; do
    (cd "$top/elsewhere" && env -i ROLLOVER_TEST_CLOCK="$CLOCK" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
        WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$(command -v wine)" cmd /c "$(winpath "$top/crowd/DAILY.BAT")" \
        "e$i" "event $i: done" >"$top/crowd.$i" 2>&1 </dev/null; echo $? >"$top/crowd.$i.status") &
    pids="$pids $!"
done
# shellcheck disable=SC2086
wait $pids
check "eight at once: each exits 0" [ "$(cat "$top"/crowd.*.status | sort -u)" = 0 ]
check "eight at once: nothing said" [ -z "$(cat "$top"/crowd.[1-8])" ]
check "eight at once: all eight whole lines in the list" \
    [ "$(tail -n +3 LIST.TXT | sort)" = "$(for i in 1 2 3 4 5 6 7 8; do printf 'event %s: done\r\n' $i; done)" ]
check "eight at once: the first lines kept" [ "$(head -n 2 LIST.TXT)" = "$(printf 'bob: out\r\ncarol: in\r')" ]
check "eight at once: nothing of the events left" tidy

# A kept list's name that is taken is never written over: the next free
# one is used. A list that can't be replaced (immutable, which binds root
# too): the event exits 1 saying why and leaves the list as it was, on a
# new day the stamp too; once it is freed, the next event records its
# own entry.
group "a kept name taken, a list that can't be replaced"
start taken
stamp $YESTERDAY >ROLLOVER.DAT
mkdir LIST.TXT.2026-12-22
crlf "read-only" >LIST.TXT.2026-12-22.2
chmod 444 LIST.TXT.2026-12-22.2
daily taken alice "alice: back"
check "kept names taken: status 0" status_is $? 0
check "kept names taken: the finished day under the next free one" lines LIST.TXT.2026-12-22.3 "bob: out" "carol: in"
check "kept names taken: the folder is left" [ -d LIST.TXT.2026-12-22 ]
check "kept names taken: the read-only one is left" lines LIST.TXT.2026-12-22.2 "read-only"
check "kept names taken: the list starts afresh" lines LIST.TXT "alice: back"
for day in same new; do
    start immutable
    [ $day = new ] && stamp $YESTERDAY >ROLLOVER.DAT
    cp ROLLOVER.DAT "$top/stamp.before"
    chattr +i LIST.TXT
    daily immutable alice "alice: back"
    check "an immutable list, $day day: status 1" status_is $? 1
    if [ $day = same ]; then
        check "an immutable list, same day: one message, why" one_message "can't move the new list LIST.NEW over"
    else
        check "an immutable list, new day: one message, why" one_message "can't keep the finished day's list"
    fi
    check "an immutable list, $day day: the list is left alone" lines LIST.TXT "bob: out" "carol: in"
    check "an immutable list, $day day: the stamp is left alone" cmp -s ROLLOVER.DAT "$top/stamp.before"
    chattr -i LIST.TXT
    daily immutable dave "dave: in"
    check "an immutable list, $day day, freed: the next event exits 0" status_is $? 0
    if [ $day = new ]; then
        check "an immutable list, new day, freed: the finished day is kept" lines LIST.TXT.2026-12-22 "bob: out" "carol: in"
        check "an immutable list, new day, freed: the list is the new day's" lines LIST.TXT "dave: in"
    else
        check "an immutable list, same day, freed: its entry added" lines LIST.TXT "bob: out" "carol: in" "dave: in"
    fi
    check "an immutable list, $day day, freed: nothing of the events left" tidy
    cd "$top" && rm -rf immutable
done

# A full disk (a small tmpfs): the event fails with the system's words and
# leaves the list, the stamp and no file of its own; once there is room, the
# next event exits 0. On the same day the run meets it at the new list and
# can't log it; on a new day the note (hidden, .LIST.TXT.note), written
# before the run, meets it first. (An earlier log is removed first: its room, which the
# run's log gives up, would hold the new list.)
group "a full disk"
mkdir "$top/full"
if mount -t tmpfs -o size=1m tmpfs "$top/full" 2>/dev/null; then
    trap 'umount "$top/full"; cleanup' EXIT
    start full
    daily full alice "alice: back"
    check "before the disk is full: exits 0" status_is $? 0
    while IFS='	' read -r day message; do
        [ "$day" = new ] && stamp $YESTERDAY >ROLLOVER.DAT
        rm ROLLOVER.LOG
        cp LIST.TXT "$top/list.before"
        cp ROLLOVER.DAT "$top/stamp.before"
        dd if=/dev/zero of=filler bs=4096 2>/dev/null
        daily full bert "bert: out"
        check "a full disk, $day day: exits 1" status_is $? 1
        check "a full disk, $day day: one message, why" one_message "$message"
        check "a full disk, $day day: the list is left" cmp -s LIST.TXT "$top/list.before"
        check "a full disk, $day day: the stamp is left" cmp -s ROLLOVER.DAT "$top/stamp.before"
        check "a full disk, $day day: nothing of the event left" tidy
        rm filler
    done <<EOF
same	the run failed: its log ROLLOVER.LOG could not be written: No space left on device;
new	can't write the note $(winpath "$top/full/.LIST.TXT.note"): Disk full;
EOF
    daily full carl "carl: in"
    check "room again: the next event exits 0" status_is $? 0
    check "room again: the new day begins with its entry" lines LIST.TXT "carl: in"
    cd "$top" && umount "$top/full"
    trap cleanup EXIT
else
    echo "skipped: a full disk (mounting a small tmpfs needs root)"
fi

# Paths with blanks, parentheses, & and ^, in DAILY.BAT's folder and in the
# job file: a new day. Started from a batch file: "cmd /c" drops the first
# and the last quote of a command line that starts with one.
group "paths with blanks, parentheses, & and ^"
start 'a b (c) & d ^e'
mkdir 'in (1) & ^x'
mv LIST.TXT 'in (1) & ^x/my list (1) & ^co.txt'
crlf x x 'in (1) & ^x\my list (1) & ^co.txt' 'in (1) & ^x\new (1) & ^.txt' 'stamp & (1) ^.dat' 'log (1) & ^.txt' >JOB.TXT
rm ROLLOVER.DAT
stamp $YESTERDAY >'stamp & (1) ^.dat'
event 'a b (c) & d ^e' alice "alice: back"
check "awkward paths: status 0" status_is $? 0
check "awkward paths: the day kept" lines 'in (1) & ^x/my list (1) & ^co.txt.2026-12-22' "bob: out" "carol: in"
check "awkward paths: the list rebuilt" lines 'in (1) & ^x/my list (1) & ^co.txt' "alice: back"
# shellcheck disable=SC2012 # the names are the test's own
check "awkward paths: nothing else beside them but the locks" [ "$(LC_ALL=C ls -A 'in (1) & ^x' | tr '\n' '|')" = \
    '.my list (1) & ^co.txt.lock|.new (1) & ^.txt.lock|my list (1) & ^co.txt|my list (1) & ^co.txt.2026-12-22|' ]
rm rollover-record.exe
event 'a b (c) & d ^e' bob "bob: out"
check "awkward paths, no program: status 1" status_is $? 1
check "awkward paths, no program: one message naming the path whole" one_message \
    "\"$(winpath "$top/a b (c) & d ^e/rollover-record.exe")\" was not found"

group ""
summary

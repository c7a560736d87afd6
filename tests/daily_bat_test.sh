#!/bin/sh
# examples/DAILY.BAT under wine's cmd, started as Task Scheduler starts it:
# from another folder, in a bare environment, with the date fixed through
# the test clock's build. Entries on the command line and from JOB.TXT, a
# sequence of days, awkward texts, entries it must refuse, job files it must
# refuse, other statuses and stand-ins that leave a mess, eight events at
# once, a lock held by another event, the job killed at each step from the
# lock on, a kept list that can't be replaced, and paths with blanks,
# parentheses, & and ^.
#   daily_bat_test.sh DAILY.BAT ROLLOVER-CLOCK.EXE       (WINEPREFIX set up)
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

# 23 December 2026 (stamp 126356) by the test clock; a stamp of the day
# before makes the next run the first of a new day.
CLOCK=1798000000
stamp() { # stamp value: four bytes least significant first
    # shellcheck disable=SC2059
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
TODAY=126356
YESTERDAY=126355

winpath() { printf 'Z:%s' "$1" | sed 's,/,\\,g'; }
# Task Scheduler with an empty "Start in" starts the job in another folder,
# with the environment of the account: here none but what wine needs and
# the test clock. Arguments through wine's command line reach cmd quoted
# where they hold a blank; wine escapes a quote as \", which cmd doesn't
# know, so texts with quotes go through event().
daily_as() { # folder, batch file's name, NAME TEXT or nothing
    dir=$1
    name=$2
    shift 2
    # shellcheck disable=SC2086
    (cd "$top/elsewhere" && $WRAP timeout 120 env -i ROLLOVER_TEST_CLOCK="$CLOCK" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
        WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$(command -v wine)" cmd /c "$(winpath "$top/$dir/$name")" "$@" \
        >"$top/out" 2>"$top/err" </dev/null)
}
daily() { # folder, NAME TEXT or nothing
    dir=$1
    shift
    daily_as "$dir" DAILY.BAT "$@"
}
# An event that is a batch file of its own: its line hands NAME and TEXT to
# DAILY.BAT as the user writes them, each in double quotes.
event() { # folder, NAME, TEXT
    printf '@"%s" "%s" "%s"\r\n' "$(winpath "$top/$1/DAILY.BAT")" "$2" "$3" >"$top/events/EVENT.BAT"
    (cd "$top/elsewhere" && timeout 120 env -i ROLLOVER_TEST_CLOCK="$CLOCK" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
        WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$(command -v wine)" cmd /c "$(winpath "$top/events/EVENT.BAT")" \
        >"$top/out" 2>"$top/err" </dev/null)
}
fresh() { # folder
    mkdir -p "$top/$1" && cd "$top/$1" || exit 1
    cp "$bat" DAILY.BAT
    cp "$exe" rollover.exe
}
job() { crlf "$1" "$2" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG > JOB.TXT; }
lines() { # file, the lines it must hold, CR LF ended
    file=$1
    shift
    printf '%s\r\n' "$@" > "$top/expected"
    cmp -s "$file" "$top/expected"
}
said() { grep -qF -- "$1" "$top/err"; }
one_message() { [ "$(wc -l < "$top/err")" -eq 1 ] && said "$1"; }
# Nothing of the job's own is left behind after an event that ended.
tidy() { [ ! -e LIST.TXT.lock ] && [ ! -e LIST.TXT.pending ] && [ ! -e LIST.TXT.ran ] && [ ! -e LIST.NEW ]; }

fresh seq
job alice "alice: at lunch"
daily seq
check "first run from JOB.TXT: status 0" [ $? -eq 0 ]
check "first run: the list is the entry" lines LIST.TXT 'alice: at lunch'
check "first run: nothing of the job left" tidy
check "first run: no list kept" [ ! -e LIST.OLD ]
check "first run: nothing made where it was started" [ -z "$(ls -A "$top/elsewhere")" ]
cp JOB.TXT "$top/job.before"

daily seq bob "bob: out"
check "an entry on the command line: status 0" [ $? -eq 0 ]
check "an entry on the command line: added" lines LIST.TXT 'alice: at lunch' 'bob: out'
check "an entry on the command line: JOB.TXT is not written" cmp -s JOB.TXT "$top/job.before"
check "an entry on the command line: its own job file" lines LIST.TXT.job bob "bob: out" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG
check "an entry on the command line: nothing of the job left" tidy

stamp $YESTERDAY > ROLLOVER.DAT
daily seq alice "alice: back"
check "rollover: status 0" [ $? -eq 0 ]
check "rollover: the finished day is kept as LIST.OLD" lines LIST.OLD 'alice: at lunch' 'bob: out'
check "rollover: the list starts afresh" lines LIST.TXT 'alice: back'
check "rollover: today's stamp stored" cmp -s ROLLOVER.DAT "$(stamp $TODAY > "$top/today"; echo "$top/today")"
check "rollover: nothing of the job left" tidy

rm ROLLOVER.DAT && mkdir ROLLOVER.DAT
daily seq carol "carol: in"
check "failure: status 1" [ $? -eq 1 ]
check "failure: the log is shown" said 'unable to read:ROLLOVER.DAT'
check "failure: one message, then the log" [ "$(grep -c 'DAILY.BAT:' "$top/err")" -eq 1 ]
check "failure: the list is left alone" lines LIST.TXT 'alice: back'
check "failure: the kept list is left alone" lines LIST.OLD 'alice: at lunch' 'bob: out'
check "failure: nothing of the job left" tidy

# Each text through a batch file's line, in double quotes, then the whole
# list. Not here: % (Wine's cmd expands it inside arguments again), a text
# that is ON or OFF (Wine's ECHO takes it for a command) and non-ASCII
# (Wine writes its ANSI code page whatever CHCP says): see DAILY.BAT.
fresh texts
job x x
LONG=$(printf '%0255d' 7)
n=0
set --
# shellcheck disable=SC2016
for text in 'he said "hi" & left' 'a | b < c > d' '^caret ^^ and !bang! and $HOME' \
    'back\slash\ and	tab' '  blanks at both ends  ' '-leading dash' '(parens) ) and ;semi, comma=equals' \
    '|starts with a bar' ';starts with a semicolon' '' "$LONG"; do
    n=$((n + 1))
    event texts "n$n" "$text"
    check "awkward text $n [$text]: status 0" [ $? -eq 0 ]
    set -- "$@" "$text"
done
check "awkward texts: each byte for byte in the list" lines LIST.TXT "$@"
# An awkward name: the second event drops the first one's line.
event texts 'x & "y"' 'x & "y" one'
event texts 'x & "y"' 'x & "y" two'
check "an awkward name: status 0" [ $? -eq 0 ]
check "an awkward name: matched byte for byte" lines LIST.TXT "$@" 'x & "y" two'

# Entries refused before anything is touched.
refused_entry() { # what, message, arguments
    about=$1
    message=$2
    shift 2
    fresh refused
    job alice "alice: back"
    crlf "bob: out" > LIST.TXT
    daily refused "$@"
    check "$about: status 1" [ $? -eq 1 ]
    check "$about: says which" said "$message"
    check "$about: the list is left alone" lines LIST.TXT "bob: out"
    check "$about: no file made" [ "$(echo ./*)" = "./DAILY.BAT ./JOB.TXT ./LIST.TXT ./rollover.exe" ]
    cd "$top" && rm -rf refused
}
refused_entry "a text of 256 characters" "the entry text is longer than 255 characters" alice "${LONG}x"
refused_entry "a name of 256 characters" "the entry name is longer than 255 characters" "${LONG}x" "alice: back"
refused_entry "a SUB in the text" "the entry text holds a SUB character" alice "$(printf 'alice\032back')"
refused_entry "a SUB in the name" "the entry name holds a SUB character" "$(printf 'ali\032ce')" "alice: back"
refused_entry "a name without a text" "give NAME and TEXT both, or neither" alice
refused_entry "a text not in quotes" "give NAME and TEXT each in double quotes" alice alice: back
# Wine's cmd passes a line end whole; cmd on Windows cuts the argument
# there, which leaves it without its closing quote, as the line below does.
refused_entry "a line end in the text" "the entry text holds a line end" alice "$(printf 'alice: at\nlunch')"
refused_entry "a line end in the name" "the entry name holds a line end" "$(printf 'ali ce\nx')" "alice: back"
fresh refused
job alice "alice: back"
crlf "bob: out" > LIST.TXT
printf '@"%s" "alice" "alice: at\r\n' "$(winpath "$top/refused/DAILY.BAT")" >"$top/events/EVENT.BAT"
(cd "$top/elsewhere" && timeout 120 env -i ROLLOVER_TEST_CLOCK="$CLOCK" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$(command -v wine)" cmd /c "$(winpath "$top/events/EVENT.BAT")" \
    >"$top/out" 2>"$top/err" </dev/null)
check "a text cut short: status 1" [ $? -eq 1 ]
check "a text cut short: says so" said "the entry text was cut short"
check "a text cut short: the list is left alone" lines LIST.TXT "bob: out"
check "a text cut short: no file made" [ "$(echo ./*)" = "./DAILY.BAT ./JOB.TXT ./LIST.TXT ./rollover.exe" ]
cd "$top" && rm -rf refused

# The cases below start from a list of two lines and today's stamp stored.
start() { # folder
    fresh "$1"
    crlf "bob: out" "carol: in" > LIST.TXT
    stamp $TODAY > ROLLOVER.DAT
    job alice "alice: back"
}
unchanged() { lines LIST.TXT "bob: out" "carol: in" && [ ! -e LIST.OLD ] && cmp -s ROLLOVER.DAT "$top/today" && tidy; }

start missing
rm rollover.exe
daily missing
check "rollover.exe missing: status 1" [ $? -eq 1 ]
check "rollover.exe missing: says so" said "rollover.exe was not found"
check "rollover.exe missing: the list is left alone" unchanged

# Programs in rollover.exe's place that end with other statuses, or leave a
# new list and a changed stamp behind on a failure.
start stub
for code in 100 0 2 97 "99, no new list"; do
    printf 'int main(void) { return %s; }\n' "${code%%,*}" | x86_64-w64-mingw32-gcc -x c - -o rollover.exe
    daily stub
    check "a status of $code: status 1" [ $? -eq 1 ]
    check "a status of $code: the list is left alone" unchanged
done
check "a status of 99 and no new list: says so" said "left no new list LIST.NEW"
cat > "$top/mess.c" <<'EOF'
#include <stdio.h>
int main(void)
{
    FILE *f = fopen("LIST.NEW", "wb");
    FILE *r = fopen("ROLLOVER.DAT", "wb");
    FILE *l = fopen("ROLLOVER.LOG", "wb");
    if (!f || !r || !l || fputs("bob: o", f) < 0 || fputs("junk", r) < 0)
        return 2;
    return fclose(f) || fclose(r) || fclose(l);
}
EOF
x86_64-w64-mingw32-gcc "$top/mess.c" -o rollover.exe
daily stub
check "a failure that left a new list, a changed stamp and an empty log: status 1" [ $? -eq 1 ]
check "a failure that left a mess: the stamp is put back, the new list removed" unchanged
check "an empty log after a failure: says the disk may be full" said "the disk may be full"

start others
rm LIST.TXT ROLLOVER.DAT
crlf "bob: out" "carol: in" > NAMES.TXT
crlf alice "alice: back" NAMES.TXT NAMES.NEW NAMES.DAT NAMES.LOG > JOB.TXT
daily others
check "a job file of other names: status 0" [ $? -eq 0 ]
check "a job file of other names: its data file is rebuilt" lines NAMES.TXT "bob: out" "carol: in" "alice: back"
check "a job file of other names: no file of the usual names" [ -z "$(ls LIST.TXT LIST.NEW ROLLOVER.LOG 2>/dev/null)" ]

start emptyname
crlf "" "" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG > JOB.TXT
daily emptyname
check "empty name and text: status 0" [ $? -eq 0 ]
check "empty name and text: the paths are still lines 3 to 6" lines LIST.TXT ''

start nullog
crlf alice "alice: back" LIST.TXT LIST.NEW ROLLOVER.DAT NUL > JOB.TXT
daily nullog
check "log on NUL: status 0" [ $? -eq 0 ]
check "log on NUL: the list is rebuilt" lines LIST.TXT "bob: out" "carol: in" "alice: back"

start stale
crlf "$LONG$LONG" "alice: back" LIST.TXT LIST.NEW ROLLOVER.DAT ROLLOVER.LOG > JOB.TXT
printf 'an earlier run\r\n' > ROLLOVER.LOG
daily stale
check "no log written, a stale one there: status 1" [ $? -eq 1 ]
check "no log written: the stale log is gone" [ ! -e ROLLOVER.LOG ]
check "no log written: says what that means" said "wrote no log: JOB.TXT can't be read or has a line too long"
check "no log written: the stale log is not shown" [ -z "$(grep 'an earlier run' "$top/err")" ]
check "no log written: the list is left alone" unchanged

refused() { # what, message, the four path lines
    about=$1
    message=$2
    shift 2
    start refused
    crlf alice "alice: back" "$@" > JOB.TXT
    daily refused
    check "$about: status 1" [ $? -eq 1 ]
    check "$about: says why" said "$message"
    check "$about: the list and the stamp are left alone" unchanged
    check "$about: rollover did not run" [ ! -e ROLLOVER.LOG ]
    cd "$top" && rm -rf refused
}
MUST="lines 3 to 6 of JOB.TXT must name"
refused "log named as the data file" "$MUST" LIST.TXT LIST.NEW ROLLOVER.DAT '.\LIST.TXT'
refused "log named as the rollover file" "$MUST" LIST.TXT LIST.NEW ROLLOVER.DAT rollover.dat
refused "log named as the event's job file" "$MUST" LIST.TXT LIST.NEW ROLLOVER.DAT LIST.TXT.job
refused "log named as the note of an ended run" "$MUST" LIST.TXT LIST.NEW ROLLOVER.DAT LIST.TXT.ran
refused "new list named as the kept list" "$MUST" LIST.TXT LIST.OLD ROLLOVER.DAT ROLLOVER.LOG
refused "an empty new-list line" "$MUST" LIST.TXT "" ROLLOVER.DAT ROLLOVER.LOG
refused "an empty line 5" "$MUST" LIST.TXT LIST.NEW "" ROLLOVER.LOG
refused "no log line" "$MUST" LIST.TXT LIST.NEW ROLLOVER.DAT
refused "a blank at a path's end" "starts or ends with a blank" "LIST.TXT " LIST.NEW ROLLOVER.DAT ROLLOVER.LOG
refused "a tab at a path's end" "starts or ends with a blank" LIST.TXT LIST.NEW "ROLLOVER.DAT	" ROLLOVER.LOG
refused "a blank at a path's start" "starts or ends with a blank" LIST.TXT LIST.NEW ROLLOVER.DAT " ROLLOVER.LOG"
refused "a missing data folder" "the data file's folder" 'NOWHERE\LIST.TXT' LIST.NEW ROLLOVER.DAT ROLLOVER.LOG

# A lock held by another event: the job waits, then fails naming the lock
# and when it may be removed, and leaves it; once it is gone the next event
# runs. A copy waits three tries instead of 300.
start busy
sed 's/^IF %TRIES% GEQ 300 GOTO BUSY/IF %TRIES% GEQ 3 GOTO BUSY/' "$bat" > DAILY.BAT
check "a held lock: the copy waits less" grep -q '^IF %TRIES% GEQ 3 GOTO BUSY' DAILY.BAT
mkdir LIST.TXT.lock
began=$(date +%s%N)
daily busy alice "alice: back"
check "a held lock: status 1" [ $? -eq 1 ]
check "a held lock: it waited" [ $(($(date +%s%N) - began)) -ge 1500000000 ]
check "a held lock: one message" [ "$(wc -l < "$top/err")" -eq 1 ]
check "a held lock: names the lock" said "the lock $(winpath "$top/busy/LIST.TXT.lock") for"
check "a held lock: says when it may be removed" said "If no DAILY.BAT is running, a killed one left it: remove the folder"
check "a held lock: the lock is left" [ -d LIST.TXT.lock ]
rmdir LIST.TXT.lock
check "a held lock: the list and the stamp are left alone" unchanged
daily busy alice "alice: back"
check "a lock removed: the next event exits 0" [ $? -eq 0 ]
check "a lock removed: the entry is added" lines LIST.TXT "bob: out" "carol: in" "alice: back"
cd "$top" && rm -rf busy

# Eight events at once, each with its own entry.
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
check "eight at once: all eight whole lines in the list" \
    [ "$(tail -n +3 LIST.TXT | sort)" = "$(for i in 1 2 3 4 5 6 7 8; do printf 'event %s: done\r\n' $i; done)" ]
check "eight at once: the first lines kept" [ "$(head -n 2 LIST.TXT)" = "$(printf 'bob: out\r\ncarol: in\r')" ]
check "eight at once: nothing of the jobs left" tidy

# The job killed at each step from the lock on: a copy of DAILY.BAT with
# one line added that ends the job's cmd at once (TerminateProcess, as Task
# Manager's "End task"), after each command of the job's path, the run and
# FINISH included. Then the lock is removed, as the header says, and the next
# event runs: over a new day and over a same day, the list and the kept
# list must be those of a clean sequence with or without the killed event.
cat > "$top/killjob.c" <<'EOF'
#include <windows.h>
#include <tlhelp32.h>
int main(void)
{
    DWORD self = GetCurrentProcessId(), parent = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 e;
    e.dwSize = sizeof e;
    if (snap == INVALID_HANDLE_VALUE)
        return 2;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
        if (e.th32ProcessID == self)
            parent = e.th32ParentProcessID;
    CloseHandle(snap);
    HANDLE job = parent ? OpenProcess(PROCESS_TERMINATE, FALSE, parent) : NULL;
    HANDLE mark = CreateFileA("KILLED", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    if (!job || mark == INVALID_HANDLE_VALUE || !CloseHandle(mark))
        return 2;
    return TerminateProcess(job, 77) ? 0 : 2;
}
EOF
x86_64-w64-mingw32-gcc "$top/killjob.c" -o "$top/killjob.exe"
# The lines a kill may follow: from the lock on, the job's path through the
# entry's checks, the note, the run and the lock's release, and FINISH's
# moves; never a label, a remark or
# a bare GOTO, after which an added line would not run.
points=$(awk '
    /^:LOCKED/ { on = 1 }
    /^:MOVES/ || /^:UNLOCK/ { on = 1 }
    on && !/^:/ && !/^REM/ && !/^GOTO/ && NF { print NR }
    /^GOTO UNLOCK/ || /^EXIT \/B %CODE%/ || /^EXIT \/B 0/ { on = 0 }
' "$bat")
tried=0
broken=0
for day in new same; do
    for at in $points; do
        start "kill"
        cp "$top/killjob.exe" .
        awk -v at="$at" '{ print } NR == at { printf "killjob.exe\r\n" }' "$bat" > KILLED.BAT
        [ $day = new ] && stamp $YESTERDAY > ROLLOVER.DAT
        daily_as "kill" KILLED.BAT alice "alice: back"
        status=$?
        # A line this path does not reach.
        [ -e KILLED ] || { cd "$top" && rm -rf "kill"; continue; }
        rm KILLED
        tried=$((tried + 1))
        rm -rf LIST.TXT.lock
        daily "kill" dave "dave: in"
        next=$?
        if [ $day = new ]; then
            { lines LIST.TXT "alice: back" "dave: in" || lines LIST.TXT "dave: in"; } && lines LIST.OLD "bob: out" "carol: in"
        else
            { lines LIST.TXT "bob: out" "carol: in" "alice: back" "dave: in" || lines LIST.TXT "bob: out" "carol: in" "dave: in"; } &&
                [ ! -e LIST.OLD ]
        fi
        clean=$?
        # Killed: any status but 0. wine gives the 77 handed to
        # TerminateProcess, and was once seen to give 1 under load.
        if [ $status -eq 0 ] || [ $next -ne 0 ] || [ $clean -ne 0 ] || ! tidy; then
            broken=$((broken + 1))
            echo "killed after line $at of DAILY.BAT, $day day: status $status, the next event $next, list clean $clean"
        fi
        cd "$top" && rm -rf "kill"
    done
done
echo "kill sweep: $tried points tried, $broken broken"
check "kill sweep: points were tried over both days" [ $tried -ge 10 ]
check "kill sweep: every kill left a clean sequence" [ $broken -eq 0 ]

# A kept list that can't be replaced after a 98, or a list that the new
# one can't be moved over after a 99: the job exits 1 without waiting on a
# prompt and leaves the day to be finished, and the next event finishes it
# once the cause is gone. Run without root's file-access override, wine's
# server included, as a user runs it.
blocked() { # what, the day, how it is blocked, how it is freed, the reason said
    start blocked
    crlf "an older day" > LIST.OLD
    [ "$2" = new ] && stamp $YESTERDAY > ROLLOVER.DAT
    eval "$3"
    daily blocked alice "alice: back"
    check "$1: the event exits 1, no hang" [ $? -eq 1 ]
    check "$1: one message, with why" one_message "$5. The next event finishes it."
    check "$1: the list is not yet moved" lines LIST.TXT "bob: out" "carol: in"
    check "$1: the new list is kept for the next event" [ -e LIST.NEW ]
    eval "$4"
    daily blocked dave "dave: in"
    check "$1, freed: the next event exits 0" [ $? -eq 0 ]
    if [ "$2" = new ]; then
        check "$1, freed: the finished day is kept" lines LIST.OLD "bob: out" "carol: in"
        check "$1, freed: the list is the new day's" lines LIST.TXT "alice: back" "dave: in"
    else
        check "$1, freed: the kept list is left alone" lines LIST.OLD "an older day"
        check "$1, freed: both entries added" lines LIST.TXT "bob: out" "carol: in" "alice: back" "dave: in"
    fi
    check "$1, freed: nothing of the jobs left" tidy
    cd "$top" && rm -rf blocked
}
wineserver -k
WRAP="setpriv --bounding-set -dac_override,-dac_read_search"
blocked "a folder as LIST.OLD" new "rm LIST.OLD && mkdir LIST.OLD" "rmdir LIST.OLD" "which is a folder"
blocked "a read-only LIST.OLD" new "chmod 444 LIST.OLD" "chmod 644 LIST.OLD" "which is read-only"
blocked "an immutable LIST.OLD" new "chattr +i LIST.OLD" "chattr -i LIST.OLD" "can't be renamed to $(winpath "$top/blocked/LIST.OLD")"
blocked "a read-only LIST.TXT" same "chmod 444 LIST.TXT" "chmod 644 LIST.TXT" "which is read-only"
blocked "an immutable LIST.TXT" same "chattr +i LIST.TXT" "chattr -i LIST.TXT" "can't be moved over LIST.TXT"
wineserver -k
WRAP=
wineserver -p 60 </dev/null >/dev/null 2>&1

# A full disk (a small tmpfs): the event fails saying that the disk may be
# full and leaves the list, the stamp and no file of its own; once there is
# room, the next event exits 0. With an entry it fails at writing it in the
# lock folder; from JOB.TXT at the note, or, when removing the old log made
# room for the note, at the log.
mkdir "$top/full"
if mount -t tmpfs -o size=1m tmpfs "$top/full" 2>/dev/null; then
    trap 'umount "$top/full"; cleanup' EXIT
    start full
    daily full alice "alice: back"
    check "before the disk is full: exits 0" [ $? -eq 0 ]
    cp LIST.TXT "$top/list.before"
    while IFS='	' read -r room entry old_log message; do
        [ "$old_log" = yes ] || rm -f ROLLOVER.LOG
        dd if=/dev/zero of=filler bs=4096 2>/dev/null
        if [ "$entry" = yes ]; then daily full bert "bert: out"; else daily full; fi
        check "a full disk, $room: exits 1" [ $? -eq 1 ]
        check "a full disk, $room: one message, saying the disk may be full" one_message "$message: the disk may be full"
        check "a full disk, $room: the list is left" cmp -s LIST.TXT "$top/list.before"
        check "a full disk, $room: the stamp is left" cmp -s ROLLOVER.DAT "$top/today"
        check "a full disk, $room: nothing of the job left" tidy
        rm filler
    done <<'EOF'
an entry	yes	yes	LIST.TXT.lock
no entry, an old log	no	yes	its log ROLLOVER.LOG is empty
no entry, no old log	no	no	LIST.TXT.pending can't be written
EOF
    daily full carl "carl: in"
    check "room again: the next event exits 0" [ $? -eq 0 ]
    check "room again: its entry is added" lines LIST.TXT "bob: out" "carol: in" "alice: back" "carl: in"
    cd "$top" && umount "$top/full"
    trap cleanup EXIT
else
    echo "skipped: a full disk (mounting a small tmpfs needs root)"
fi

# Paths with blanks, parentheses, & and ^, in the folder and in the job
# file: a new day, then a failure whose message names them whole. Started
# from a batch file: "cmd /c" drops the first and the last quote of a
# command line that starts with one.
start 'a b (c) & d ^e'
mkdir 'in (1) & ^x'
mv LIST.TXT 'in (1) & ^x/my list (1) & ^co.txt'
crlf x x 'in (1) & ^x\my list (1) & ^co.txt' 'in (1) & ^x\new (1) & ^.txt' 'stamp & (1) ^.dat' 'log (1) & ^.txt' > JOB.TXT
mv ROLLOVER.DAT 'stamp & (1) ^.dat'
stamp $YESTERDAY > 'stamp & (1) ^.dat'
event 'a b (c) & d ^e' alice "alice: back"
check "awkward paths: status 0" [ $? -eq 0 ]
check "awkward paths: the day kept" lines 'in (1) & ^x/my list (1) & ^co.OLD' "bob: out" "carol: in"
check "awkward paths: the list rebuilt" lines 'in (1) & ^x/my list (1) & ^co.txt' "alice: back"
check "awkward paths: nothing of the job left" [ "$(ls 'in (1) & ^x')" = "$(printf 'my list (1) & ^co.OLD\nmy list (1) & ^co.txt\nmy list (1) & ^co.txt.job')" ]
rm 'in (1) & ^x/my list (1) & ^co.OLD' && mkdir 'in (1) & ^x/my list (1) & ^co.OLD'
stamp $YESTERDAY > 'stamp & (1) ^.dat'
event 'a b (c) & d ^e' bob "bob: out"
check "awkward paths, a failure: status 1" [ $? -eq 1 ]
check "awkward paths, a failure: one message naming the paths whole" \
    [ "$(cat "$top/err")" = "$(printf 'DAILY.BAT: the finished list in (1) & ^x\\my list (1) & ^co.txt can'"'"'t be kept as %s, which is a folder. The next event finishes it.\r' "$(winpath "$top/a b (c) & d ^e/in (1) & ^x/my list (1) & ^co.OLD")")" ]

summary

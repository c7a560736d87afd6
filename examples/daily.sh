#!/bin/sh
# A calling job for rollover: run it after each event.
#
#   daily.sh JOBFILE NAME TEXT    records the entry NAME, TEXT
#   daily.sh JOBFILE              records the job file's lines 1 and 2
#
# It works in the job file's folder, whatever folder it was started in (cron
# starts jobs in $HOME): relative paths in the job file are taken from there.
# Lines 3 to 6 of the job file give the data file D, the new list N, the
# rollover file R and the log. With NAME and TEXT the job file's lines 1 and 2
# are not used and the job file is never written: the event's own job file is
# D.job. NAME and TEXT pass byte for byte; one with a CR, an LF or a SUB (^Z),
# or of more than 255 bytes, or a NAME that starts with a UTF-8 byte-order
# mark (which rollover skips at a job file's start), is refused before
# anything is touched.
#
# On a new day (status 98) the finished day's list is kept beside D under D's
# own date, D.YYYY-MM-DD; on 98 and 99 N takes D's place and daily.sh exits 0.
# A caller that needs to know which it was reads the log's last line: "Date
# Rollover" or "No Date Rollover". Any other status is a failure: the stamp
# and D are left as they were, N is removed, this run's log goes to stderr (or
# why there is none; an empty one says the disk may be full), and daily.sh
# exits 1.
#
# Events for one list take turns: each holds an exclusive lock (flock(1)) on
# D.lock from before the run until the event is complete, and waits up to
# five minutes for it.
#
# A crash at any line is made good by the next event. Before the run, the job
# writes and syncs the note D.pending, a copy of R as it was; once rollover
# has exited 98 or 99 and left N, the note is renamed D.ran. After that, and
# at the start of the next event when it finds a note, one routine (finish)
# completes the event from what is on the disk. N is complete when the note
# is D.ran, or when R's stamp differs from the note's (rollover writes N
# whole before it touches R): then D is renamed to D.YYYY-MM-DD when a stamp
# was stored over one the note held (a rollover), N is renamed to D, both are
# synced with their folder, and the note is removed. Otherwise the run was
# cut off, N may be partial and is removed with the note: the event is lost,
# as if it had not come. Every step can be done again, so a kill inside
# finish is finished by the next event; a keep or move that fails exits 1
# and leaves the note, and the next event finishes it once the cause is gone.
# D.lock and D.job stay between events.
#
# The program is $ROLLOVER when set, else rollover on PATH, in /usr/local/bin
# or beside this script, so that cron's PATH (/usr/bin:/bin) will do. Besides
# a POSIX shell, daily.sh needs flock(1) from util-linux, and sync FILE... and
# mv -T as GNU coreutils have them.
set -u
# cron and env -i may leave PATH unset or bare.
PATH=${PATH:-/usr/bin:/bin}
export PATH
# NAME and TEXT are bytes: their lengths and patterns count bytes.
LC_ALL=C
export LC_ALL

fail() {
    echo "daily.sh: $*" >&2
    exit 1
}

case $# in
1 | 3) ;;
*) fail "usage: daily.sh JOBFILE [NAME TEXT]" ;;
esac
if [ $# -eq 3 ]; then
    cr=$(printf '\r')
    sub=$(printf '\032')
    for what in NAME TEXT; do
        if [ $what = NAME ]; then value=$2; else value=$3; fi
        case $value in
        *"$cr"* | *'
'*) fail "the $what holds a line end (CR or LF): an entry is one line" ;;
        *"$sub"*) fail "the $what holds a SUB (^Z), which would end the job file there" ;;
        esac
        [ ${#value} -le 255 ] || fail "the $what is ${#value} bytes long: at most 255 fit"
    done
    case $2 in
    "$(printf '\357\273\277')"*) fail "the NAME starts with a UTF-8 byte-order mark, which rollover would skip" ;;
    esac
fi

case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
here=$(CDPATH='' cd -- "$here" && pwd) || fail "can't find the folder of $0"
if [ -n "${ROLLOVER:-}" ]; then
    rollover=$ROLLOVER
elif rollover=$(command -v rollover); then
    :
elif [ -x /usr/local/bin/rollover ]; then
    rollover=/usr/local/bin/rollover
elif [ -x "$here/rollover" ]; then
    rollover=$here/rollover
else
    fail "rollover is not on PATH, in /usr/local/bin or beside $0: set ROLLOVER to its path"
fi
case $rollover in
/*) ;;
*/*) rollover=$(pwd)/$rollover ;; # still found after the cd below
*) rollover=$(command -v "$rollover") || fail "can't find $ROLLOVER on PATH: set ROLLOVER to its path" ;;
esac
if [ ! -f "$rollover" ] || [ ! -x "$rollover" ]; then fail "can't run $rollover: set ROLLOVER to its path"; fi
cd "$(dirname "$1")" || fail "can't enter the folder of $1"
job=$(basename "$1")
if [ ! -f "$job" ] || [ ! -r "$job" ]; then fail "can't read the job file $1"; fi

# Line N of the job file as rollover reads it: CRs dropped, nothing after a SUB.
item() {
    tr -d '\r' <"$job" | awk -v n="$1" '
        { cut = index($0, "\032"); if (cut) $0 = substr($0, 1, cut - 1) }
        NR == n { print; exit }
        cut { exit }'
}
data=$(item 3)
new=$(item 4)
rol=$(item 5)
log=$(item 6)
line=3
for what in "data file" "new-list file" "rollover file" "log file"; do
    case $line in
    3) path=$data ;; 4) path=$new ;; 5) path=$rol ;; *) path=$log ;;
    esac
    [ -n "$path" ] || fail "$1: line $line names no $what"
    case $path in
    [[:blank:]]* | *[[:blank:]]) fail "$1: line $line, the $what '$path', starts or ends with a blank" ;;
    esac
    line=$((line + 1))
done
dir=$(dirname "$data")
[ -d "$dir" ] || fail "$1: the data file's folder $dir doesn't exist"

lock=$data.lock
note=$data.pending
ran=$data.ran
event=$data.job
# A file named twice would be lost: a failed run removes its new list, and
# every run removes the log first.
apart() { # what, path, other paths
    what=$1
    path=$2
    shift 2
    for other in "$@"; do
        # shellcheck disable=SC3013 # -ef: dash, bash and busybox all have it
        if [ "$path" = "$other" ] || [ "$path" -ef "$other" ]; then
            fail "$job: the $what $path is also named as another file"
        fi
    done
}
apart log "$log" "$job" "$data" "$new" "$rol" "$lock" "$note" "$note.new" "$ran" "$event"
apart "new list" "$new" "$job" "$data" "$rol" "$lock" "$note" "$note.new" "$ran" "$event"
apart "rollover file" "$rol" "$job" "$data" "$lock" "$note" "$note.new" "$ran" "$event"
# shellcheck disable=SC3013
if [ $# -eq 3 ] && { [ "$job" = "$event" ] || [ "$job" -ef "$event" ]; }; then
    fail "$job is the file each event writes its entry to: give the job file of paths"
fi

command -v flock >/dev/null || fail "flock(1) is needed (Debian's util-linux)"
command exec 9>>"$lock" || fail "can't open the lock file $lock"
flock -w 300 9 || fail "another run has held $lock for five minutes"

# step COMMAND...: runs it, keeping what it says on failure in $why.
step() {
    why=$("$@" 2>&1) && return 0
    why=${why:-$1 failed}
    return 1
}

# finish NOTE: completes the event of NOTE, $note or $ran, from what is on
# the disk; with $ran rollover has exited 98 or 99, so N is known complete.
finish() {
    mark=$1
    if [ -e "$rol" ]; then stamp=$rol; else stamp=/dev/null; fi
    cmp -s -n 4 "$stamp" "$mark"
    case $? in
    0) stored= ;;
    1) stored=yes ;;
    *) why="can't compare $rol with the note $mark" && return 1 ;;
    esac
    if [ -z "$stored" ] && [ "$mark" = "$note" ]; then
        step rm -f -- "$new" || return 1
        step rm -f -- "$note" || return 1
        return 0
    fi
    kept=
    if [ -e "$new" ]; then
        if [ -n "$stored" ] && [ "$(($(wc -c <"$mark")))" -ge 4 ] && [ -e "$data" ]; then
            kept=$data.$(date -r "$data" +%Y-%m-%d) || { why="can't read the date of $data"; return 1; }
            step mv -fT -- "$data" "$kept" || { why="can't keep the finished list as $kept: $why"; return 1; }
        fi
        step mv -fT -- "$new" "$data" || { why="can't move $new over $data: $why"; return 1; }
    fi
    if [ -e "$data" ]; then
        step sync -- "$data" ${kept:+"$kept"} "$dir" || return 1
    fi
    step rm -f -- "$mark" || return 1
    step sync -- "$dir" || return 1
}

for mark in "$ran" "$note"; do
    if [ -e "$mark" ]; then
        finish "$mark" || fail "an earlier event is still to be finished ($why): this one is not recorded; the next event tries again"
    fi
done

runjob=$job
if [ $# -eq 3 ]; then
    runjob=$event
    # A short write (a full disk) shows in the size.
    if ! printf '%s\r\n' "$2" "$3" "$data" "$new" "$rol" "$log" >"$event" ||
        [ "$(($(wc -c <"$event")))" -ne $((${#2} + ${#3} + ${#data} + ${#new} + ${#rol} + ${#log} + 12)) ]; then
        fail "can't write the event's job file $event"
    fi
fi

# Whatever log is there after the run is this run's.
if [ -f "$log" ]; then
    rm -f "$log" || fail "can't remove the earlier log $log"
fi

# The note: R as it was, on the disk before the run.
if [ -f "$rol" ]; then from=$rol; else from=/dev/null; fi
if ! { step cp -- "$from" "$note.new" && step sync -- "$note.new" &&
    step mv -fT -- "$note.new" "$note" && step sync -- "$dir"; }; then
    fail "can't write the note $note: $why"
fi

"$rollover" "$runjob"
status=$?

case $status in
98 | 99)
    if [ -e "$new" ]; then
        step mv -fT -- "$note" "$ran" || fail "can't rename the note $note to $ran: $why; the next event keeps this entry only if a stamp was stored"
        finish "$ran" || fail "$why: the next event finishes it"
        exit 0
    fi
    problem="rollover exited $status but left no new list $new"
    ;;
126 | 127) problem="can't run $rollover (status $status): set ROLLOVER to its path" ;;
*) problem="rollover $runjob failed with status $status" ;;
esac

# The run failed: no new list, the stamp as it was, and no note.
undone=
step rm -f -- "$new" || undone="; and the new list $new is left: $why"
if [ -f "$rol" ] || [ ! -e "$rol" ]; then
    if [ -e "$rol" ]; then stamp=$rol; else stamp=/dev/null; fi
    if ! cmp -s "$stamp" "$note"; then
        step cp -- "$note" "$rol" || undone="$undone; and the rollover file $rol can't be put back: $why"
    fi
fi
step rm -f -- "$note" || undone="$undone; and the note $note is left: $why"

case $status in
126 | 127) fail "$problem$undone" ;;
esac
if [ ! -f "$log" ]; then
    fail "$problem and wrote no log: the job file can't be read or has a line too long, or the log $log can't be created$undone"
elif [ ! -s "$log" ]; then
    fail "$problem and its log $log is empty: the disk may be full$undone"
fi
echo "daily.sh: $problem$undone; its log:" >&2
cat "$log" >&2
exit 1

#!/bin/sh
# A calling job for rollover: run it after each event with a job file.
#
#   daily.sh JOBFILE
#
# It works in the job file's folder, whatever folder it was started in (cron
# starts jobs in $HOME): relative paths in the job file are taken from there.
# The paths come from the job file: line 3 the data file, 4 the new list,
# 5 the rollover file, 6 the log.
#
# On a new day (status 98) the finished day's list is kept beside the data
# file under the data file's own date, LIST.YYYY-MM-DD; on 98 and 99 the new
# list then takes the data file's place. Any other status is a failure: the
# data file is left alone, this run's log goes to stderr (or why there is
# none), and daily.sh exits 1.
#
# Runs for one list take turns: each holds an exclusive lock (flock(1)) on
# the file DATAFILE.lock beside the data file from before the run until its
# new list is in place, so that events arriving together lose no entry.
#
# ROLLOVER names the program when it is not on PATH.
set -u
# cron and env -i may leave PATH unset or bare.
PATH=${PATH:-/usr/local/bin:/usr/bin:/bin}
export PATH

fail() {
    echo "daily.sh: $*" >&2
    exit 1
}

[ $# -eq 1 ] || fail "usage: daily.sh JOBFILE"
rollover=${ROLLOVER:-rollover}
case $rollover in
/*) ;;
*/*) rollover=$(pwd)/$rollover ;; # still found after the cd below
esac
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
[ -n "$data" ] || fail "$1: line 3 names no data file"
[ -n "$new" ] || fail "$1: line 4 names no new-list file"
[ -n "$log" ] || fail "$1: line 6 names no log file"
for other in "$job" "$data" "$new" "$rol"; do
    # shellcheck disable=SC3013 # -ef: dash, bash and busybox all have it
    if [ "$log" = "$other" ] || [ "$log" -ef "$other" ]; then
        fail "$1: the log $log is also named as another file"
    fi
done

command -v flock >/dev/null || fail "flock(1) is needed (Debian's util-linux)"
command exec 9>>"$data.lock" || fail "can't open the lock file $data.lock"
flock -w 300 9 || fail "another run has held $data.lock for five minutes"

# Whatever log is there after the run is this run's.
if [ -f "$log" ]; then
    rm -f "$log" || fail "can't remove the earlier log $log"
fi

"$rollover" "$job"
status=$?

case $status in
98 | 99)
    [ -f "$new" ] || fail "rollover exited $status but left no new list $new"
    if [ "$status" -eq 98 ] && [ -f "$data" ]; then
        kept="$data.$(date -r "$data" +%Y-%m-%d)"
        cp -p "$data" "$kept" || fail "can't keep the finished list as $kept"
    fi
    mv -f "$new" "$data" || fail "can't move $new over $data"
    ;;
*)
    case $status in
    126 | 127) echo "daily.sh: can't run $rollover (status $status): set ROLLOVER to its path" >&2 ;;
    *) echo "daily.sh: rollover $job failed with status $status" >&2 ;;
    esac
    if [ -f "$log" ]; then
        cat "$log" >&2
    else
        echo "daily.sh: rollover wrote no log: the job file can't be read or has a line too long, or the log $log can't be created" >&2
    fi
    exit 1
    ;;
esac

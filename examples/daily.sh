#!/bin/sh
# A calling job for rollover: run it after each event with a job file.
#
#   daily.sh JOBFILE
#
# On a new day (status 98) the finished day's list is kept beside the data
# file under the data file's own date, LIST.YYYY-MM-DD; on 98 and 99 the new
# list then takes the data file's place. When the run fails (status 1) the
# log goes to stderr and the data file is left alone.
#
# ROLLOVER names the program when it is not on PATH.
set -u

job=${1:?usage: daily.sh JOBFILE}
rollover=${ROLLOVER:-rollover}

# Line N of the job file, without its CR.
item() {
    sed -n "${1}p" "$job" | tr -d '\r'
}

"$rollover" "$job"
status=$?
data=$(item 3)
new=$(item 4)
log=$(item 6)

case $status in
98)
    if [ -f "$data" ]; then
        kept="$data.$(date -r "$data" +%Y-%m-%d)"
        cp -p "$data" "$kept" || exit 1
    fi
    mv -f "$new" "$data" || exit 1
    ;;
99)
    mv -f "$new" "$data" || exit 1
    ;;
*)
    echo "daily.sh: rollover $job failed with status $status" >&2
    if [ -n "$log" ] && [ -f "$log" ]; then
        cat "$log" >&2
    fi
    exit 1
    ;;
esac

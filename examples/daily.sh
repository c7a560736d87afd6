#!/bin/sh
# A calling job for cron and the like: records one event in a daily list.
#
#   daily.sh JOBFILE NAME TEXT    records the entry NAME, TEXT
#   daily.sh JOBFILE              records the job file's lines 1 and 2
#
# The event is rollover-record's work (see rollover-record(1)): it exits 0
# once the event is on the disk, and 1 with one line on stderr when it is
# not. The recorder is $ROLLOVER_RECORD when set, else rollover-record on
# PATH, in /usr/local/bin or beside this script, so that cron's PATH
# (/usr/bin:/bin) will do.
fail() {
    echo "daily.sh: $*" >&2
    exit 1
}
case $# in
1 | 3) ;;
*) fail "usage: daily.sh JOBFILE [NAME TEXT]" ;;
esac
PATH=${PATH:-/usr/bin:/bin}
if [ -n "${ROLLOVER_RECORD:-}" ]; then
    record=$ROLLOVER_RECORD
elif record=$(command -v rollover-record); then
    :
elif [ -x /usr/local/bin/rollover-record ]; then
    record=/usr/local/bin/rollover-record
else
    case $0 in */*) record=${0%/*}/rollover-record ;; *) record=./rollover-record ;; esac
    [ -x "$record" ] || fail "rollover-record is not on PATH, in /usr/local/bin or beside $0: set ROLLOVER_RECORD to its path"
fi
if [ ! -f "$record" ] || [ ! -x "$record" ]; then fail "can't run $record: set ROLLOVER_RECORD to its path"; fi
# After --, a NAME that starts with a dash is an entry, not an option.
exec "$record" -- "$@"

#!/bin/sh
# examples/daily.sh as its users meet it, each event started as cron starts
# it (from $HOME, in cron's bare environment, no terminal) with the test
# clock's recorder: a sequence of days, the ways it is started and finds the
# recorder, texts passed byte for byte, entries and job files refused before
# anything is touched, twenty events at once, a keep or move that fails, a
# kept list's name already taken, a full disk, and the notes that the old
# calling script left behind. One line per group of cases as it goes.
#   daily_sh_test.sh DAILY_SH ROLLOVER_RECORD_WITH_TEST_CLOCK
set -u
# shellcheck source=tests/check.sh
. "$(dirname "$(realpath "$0")")/check.sh"
daily=$(realpath "$1")
ROLLOVER_RECORD=$(realpath "$2")
export ROLLOVER_RECORD TZ=UTC LC_ALL=C
top=$(mktemp -d)
cleanup() {
    chattr -R -i -a "$top" 2>/dev/null
    rm -rf "$top"
}
trap cleanup EXIT
mkdir "$top/home"

group() { echo "daily_sh: $*"; }

# Starts daily.sh as cron does: from $HOME, with cron's environment and no
# terminal. ROLLOVER_RECORD is passed on when set and not empty, CRON_PATH
# is PATH.
#   as-cron CLOCK DAILY_SH ARGUMENTS...
cat > "$top/as-cron" <<EOF
#!/bin/sh
clock=\$1
shift
cd "$top/home" && exec env -i HOME="$top/home" LOGNAME=root SHELL=/bin/sh PATH="\${CRON_PATH:-/usr/bin:/bin}" TZ=UTC \
    \${ROLLOVER_RECORD:+"ROLLOVER_RECORD=\$ROLLOVER_RECORD"} ROLLOVER_TEST_CLOCK="\$clock" /bin/sh -c '"\$0" "\$@"' "\$@" </dev/null
EOF
chmod +x "$top/as-cron"
# One event through examples/daily.sh, its stderr in $top/err.
event() { # clock, arguments of daily.sh...
    clock=$1
    shift
    "$top/as-cron" "$clock" "$daily" "$@" 2>"$top/err"
}

# FILE holds exactly the bytes of the printf format BYTES; put writes them.
bytes() { # file, bytes
    # shellcheck disable=SC2059
    printf "$2" | cmp -s - "$1"
}
put() { # file, bytes
    # shellcheck disable=SC2059
    printf "$2" > "$1"
}
# The names in the current folder, and the names given, sorted alike.
# shellcheck disable=SC2012 # the plain names of the tests' own files
names() { ls -A | sort | paste -sd' ' -; }
expect_names() { printf '%s\n' "$@" | sort | paste -sd' ' -; }
# Every file below the current folder, names and bytes (a link's target),
# to tell that nothing was touched.
snapshot() {
    find . | sort | while IFS= read -r f; do
        echo "$f"
        if [ -L "$f" ]; then readlink "$f"; elif [ -f "$f" ]; then od -An -c "$f"; fi
    done
}
untouched() { snapshot | cmp -s - "$top/before"; }
one_line() { [ "$(wc -l < "$top/err")" -eq 1 ]; }
says() { grep -qF -- "$1" "$top/err"; }
quiet() { [ ! -s "$top/err" ]; }

# Stamps: 95060 is 2 March 1995, 95061 the 3rd, 95062 the 4th.
S95060='\124\163\001\000'
S95061='\125\163\001\000'
S95062='\126\163\001\000'
MAR2=794145600 # 12:00 UTC
MAR2_EVENING=794167200
MAR3=794221200 # 09:00
MAR4=$((MAR3 + 86400))
# The files an event leaves beside the job file's own: the locks, and the
# name of the list whose day the rollover file keeps.
LOCKS=".list.txt.lock .list.new.lock .rollover.dat.lock .rollover.log.lock .rollover.dat.owner"

group "a sequence of days: a first event, the same day, a new day after a hand edit, the next day, the clock set back, a failed run"
mkdir "$top/seq" && cd "$top/seq" || exit 1
job() { crlf "$1" "$2" list.txt list.new rollover.dat rollover.log > job.txt; }
# shellcheck disable=SC2086 # the list of lock names
files() { expect_names job.txt list.txt rollover.dat rollover.log $LOCKS "$@"; }

job alice "alice: at lunch"
event "$MAR2" "$top/seq/job.txt"
check "first event: exits 0" [ $? -eq 0 ]
check "first event: nothing on stderr" quiet
check "first event: the list is the entry" bytes list.txt 'alice: at lunch\r\n'
check "first event: today's stamp is stored" bytes rollover.dat "$S95060"
check "first event: the log" bytes rollover.log "alice\r\nCurrent:  95060\r\nFile not found:rollover.dat\r\nCan't open: list.txt\r\nNo Date Rollover\r\n"
check "first event: the files left are the list's, the job's and the locks" [ "$(names)" = "$(files)" ]

job bob "bob: out"
event "$MAR2_EVENING" "$top/seq/job.txt"
check "same day: exits 0" [ $? -eq 0 ]
check "same day: nothing on stderr" quiet
check "same day: the entry is added" bytes list.txt 'alice: at lunch\r\nbob: out\r\n'
check "same day: the log" bytes rollover.log 'bob\r\nCurrent:  95060\r\nPrevious: 95060\r\nNo Date Rollover\r\n'
check "same day: no list kept" [ "$(names)" = "$(files)" ]

# The list edited by hand after midnight: the kept list is still named by
# the day it holds, the stamp's, not by the file's time.
printf 'dave: note\r\n' >> list.txt
touch -d '1995-03-03 00:30:00' list.txt
job alice "alice: back"
cp job.txt job.before
event "$MAR3" "$top/seq/job.txt"
check "new day: exits 0" [ $? -eq 0 ]
check "new day: nothing on stderr" quiet
check "new day: the finished day is kept under its own date" bytes list.txt.1995-03-02 'alice: at lunch\r\nbob: out\r\ndave: note\r\n'
check "new day: the list starts afresh" bytes list.txt 'alice: back\r\n'
check "new day: the stamp is the new day's" bytes rollover.dat "$S95061"
check "new day: the log" bytes rollover.log 'alice\r\nCurrent:  95061\r\nPrevious: 95060\r\nDate Rollover\r\n'
check "new day: no new list, no note left" [ "$(names)" = "$(files list.txt.1995-03-02 job.before)" ]
check "new day: the job file is only read" cmp -s job.txt job.before

job carol "carol: in"
event "$MAR4" "$top/seq/job.txt"
check "the next day: exits 0" [ $? -eq 0 ]
check "the next day: the 3rd is kept beside the 2nd" bytes list.txt.1995-03-03 'alice: back\r\n'
check "the next day: the 2nd's list is not written over" bytes list.txt.1995-03-02 'alice: at lunch\r\nbob: out\r\ndave: note\r\n'
check "the next day: the list starts afresh" bytes list.txt 'carol: in\r\n'

job erin "erin: in"
event "$((MAR3 + 32400))" "$top/seq/job.txt"
check "the clock set back: exits 0" [ $? -eq 0 ]
check "the clock set back: the entry is added" bytes list.txt 'carol: in\r\nerin: in\r\n'
check "the clock set back: the later stamp stays" bytes rollover.dat "$S95062"
check "the clock set back: the log" bytes rollover.log 'erin\r\nCurrent:  95061\r\nPrevious: 95062\r\nNo Date Rollover\r\n'
check "the clock set back: no list kept" [ "$(names)" = "$(files list.txt.1995-03-02 list.txt.1995-03-03 job.before)" ]

# A rollover file that can't be read, even by root: a folder in its place.
rm rollover.dat && mkdir rollover.dat
job fay "fay: in"
cp list.txt list.before
event "$((MAR4 + 86400))" "$top/seq/job.txt"
check "a failed run: exits 1" [ $? -eq 1 ]
check "a failed run: one line" one_line
check "a failed run: says what failed" says "the rollover file rollover.dat is a folder"
check "a failed run: says nothing was changed" says "nothing was changed"
check "a failed run: the list is left alone" cmp -s list.txt list.before
check "a failed run: the kept lists are left alone" bytes list.txt.1995-03-03 'alice: back\r\n'
check "a failed run: no new list left" [ ! -e list.new ]

# Each case below in a folder of its own, with a list of two lines and the
# stamp of 2 March stored, and a job file of paths only.
LIST='bob: out\r\ncarol: in\r\n'
AFTER='bob: out\r\ncarol: in\r\nalice: back\r\n'
day() { # folder
    mkdir -p "$top/$1" && cd "$top/$1" || exit 1
    put list.txt "$LIST"
    put rollover.dat "$S95060"
    crlf - - list.txt list.new rollover.dat rollover.log > job.txt
}
done_with() { cd "$top" && rm -rf "${PWD:?}/$1"; }

group "started as a scheduler starts it: from another folder, in a bare environment, with a job file of other names"
day elsewhere
event "$MAR2" ../elsewhere/job.txt alice "alice: back"
check "a relative path from another folder: exits 0" [ $? -eq 0 ]
check "a relative path from another folder: the paths are the job file's folder's" bytes list.txt "$AFTER"
check "a relative path from another folder: nothing made where it started" [ -z "$(ls -A "$top/home")" ]
done_with elsewhere

day bare
(cd "$top/home" && env -i ROLLOVER_RECORD="$ROLLOVER_RECORD" ROLLOVER_TEST_CLOCK=$MAR2 TZ=UTC /bin/sh "$daily" "$top/bare/job.txt" alice "alice: back" 2>"$top/err")
check "no PATH, no HOME: exits 0" [ $? -eq 0 ]
check "no PATH, no HOME: the entry is recorded" bytes list.txt "$AFTER"
check "no PATH, no HOME: nothing on stderr" quiet
done_with bare

day others
rm list.txt rollover.dat job.txt
put names.txt "$LIST"
crlf alice "alice: back" names.txt names.new names.dat names.log > other-job.txt
event "$MAR2" "$top/others/other-job.txt"
check "a job file of other names: exits 0" [ $? -eq 0 ]
check "a job file of other names: its own list is rebuilt" bytes names.txt "$AFTER"
check "a job file of other names: the files are its own names'" \
    [ "$(names)" = "$(expect_names other-job.txt names.txt names.dat names.log .names.txt.lock .names.new.lock .names.dat.lock .names.log.lock .names.dat.owner)" ]
done_with others

group "finding the recorder: ROLLOVER_RECORD, cron's PATH, /usr/local/bin, beside daily.sh, nowhere"
day missing
snapshot > "$top/before"
ROLLOVER_RECORD=$top/nowhere/rollover-record event "$MAR2" "$top/missing/job.txt" alice "alice: back"
check "ROLLOVER_RECORD names no file: exits 1" [ $? -eq 1 ]
check "ROLLOVER_RECORD names no file: says so" says "daily.sh: can't run $top/nowhere/rollover-record: set ROLLOVER_RECORD to its path"
check "ROLLOVER_RECORD names no file: one line" one_line
check "ROLLOVER_RECORD names no file: nothing is touched" untouched
if ! PATH=/usr/bin:/bin command -v rollover-record >/dev/null && [ ! -e /usr/local/bin/rollover-record ] &&
    [ ! -e "$(dirname "$daily")/rollover-record" ]; then
    ROLLOVER_RECORD='' event "$MAR2" "$top/missing/job.txt" alice "alice: back"
    check "the recorder nowhere: exits 1" [ $? -eq 1 ]
    check "the recorder nowhere: says where it looked" says "rollover-record is not on PATH, in /usr/local/bin or beside $daily: set ROLLOVER_RECORD to its path"
    check "the recorder nowhere: nothing is touched" untouched
else
    echo "skipped: the recorder nowhere (one is on cron's PATH, in /usr/local/bin or beside daily.sh)"
fi
done_with missing

# A broken recorder where a search that is out of order would find it.
mkdir "$top/beside" "$top/onpath" "$top/stub"
cp "$daily" "$top/beside/daily.sh"
cp "$ROLLOVER_RECORD" "$top/beside/rollover-record"
cp "$ROLLOVER_RECORD" "$top/onpath/rollover-record"
printf '#!/bin/sh\nexit 3\n' > "$top/stub/rollover-record" && chmod +x "$top/stub/rollover-record"
found() { # what, daily.sh to start, how to start as-cron...
    what=$1 script=$2
    shift 2
    day finding
    ROLLOVER_RECORD='' "$@" "$top/as-cron" "$MAR2" "$script" "$top/finding/job.txt" alice "alice: back" 2>"$top/err"
    check "$what: exits 0" [ $? -eq 0 ]
    check "$what: the entry is recorded" bytes list.txt "$AFTER"
    done_with finding
}
if PATH=/usr/bin:/bin command -v rollover-record >/dev/null || [ -e /usr/local/bin/rollover-record ]; then
    echo "skipped: the recorder beside daily.sh (one on cron's PATH or in /usr/local/bin comes first)"
else
    found "the recorder beside daily.sh" "$top/beside/daily.sh" env
    # as-cron starts it from $top/home: by a path relative to that folder.
    found "the recorder beside daily.sh, started by its relative path from another folder" ../beside/daily.sh env
fi
cp "$top/stub/rollover-record" "$top/beside/rollover-record"
found "the recorder on PATH, a broken one beside" "$top/beside/daily.sh" env CRON_PATH="$top/onpath:/usr/bin:/bin"
# The real /usr/local/bin, in a mount namespace of this test's own.
if PATH=/usr/bin:/bin command -v rollover-record >/dev/null; then
    echo "skipped: the recorder in /usr/local/bin (one on cron's PATH comes first)"
elif unshare -m sh -c 'mount -t tmpfs -o size=8m tmpfs /usr/local/bin' 2>/dev/null; then
    # shellcheck disable=SC2016 # the inner shell's
    in_local_bin='mount -t tmpfs -o size=8m tmpfs /usr/local/bin && cp "$1" /usr/local/bin/rollover-record && shift && exec "$@"'
    found "the recorder in /usr/local/bin, a broken one beside" "$top/beside/daily.sh" \
        unshare -m sh -c "$in_local_bin" _ "$ROLLOVER_RECORD"
    found "the recorder on PATH, a broken one in /usr/local/bin" "$top/beside/daily.sh" \
        unshare -m sh -c "$in_local_bin" _ "$top/stub/rollover-record" env CRON_PATH="$top/onpath:/usr/bin:/bin"
else
    echo "skipped: the recorder in /usr/local/bin (no mount namespace: unshare -m and mount need root)"
fi

group "the command line: not one or three arguments"
day usage
snapshot > "$top/before"
for n in 0 2 4; do
    case $n in
    0) set -- ;;
    2) set -- "$top/usage/job.txt" alice ;;
    *) set -- "$top/usage/job.txt" alice "alice: back" more ;;
    esac
    event "$MAR2" "$@"
    check "$n arguments: exits 1" [ $? -eq 1 ]
    check "$n arguments: says how to call it" says "daily.sh: usage: daily.sh JOBFILE [NAME TEXT]"
    check "$n arguments: nothing is touched" untouched
done
done_with usage

group "texts a shell passes, byte for byte"
# Each one an event of a new day, so that the list is its line alone; the
# name is the log's first line. Fields are split at a tab and decoded by
# printf's %b: \\ is one backslash, \t a tab.
long=$(printf '%0255d' 7)
while IFS='	' read -r name text; do
    name=$(printf '%b' "$name") text=$(printf '%b' "$text")
    [ "$text" = LONG ] && text=$long
    day awkward
    cp job.txt job.before
    event "$MAR3" "$top/awkward/job.txt" "$name" "$text"
    check "text <$text>: exits 0" [ $? -eq 0 ]
    printf '%s\r\n' "$text" > "$top/expected"
    check "text <$text>: the list is that line, byte for byte" cmp -s list.txt "$top/expected"
    check "text <$text>: the log's first line is the name <$name>" [ "$(head -n 1 rollover.log)" = "$(printf '%s\r' "$name")" ]
    check "text <$text>: the job file is not written" cmp -s job.txt job.before
    check "text <$text>: nothing on stderr" quiet
    done_with awkward
done <<'EOF'
quotes	"double" and 'single' quotes, "one unpaired
%percent%	100% done, %s %d %% %PATH% %1
!bang^	!wow! ^caret^ ^^ ^
&|<>	a & b | c < d > e; f && g || h 2>&1
$	$HOME ${PATH} $(id) `id` $1 $$
\\	back\\slash \\n \\\\ \\
tab	\ta\tb\t
  blanks  	   blanks at both ends   
-n	-n a leading dash
--	--
--keep=1	--status
-e	-e \\t
utf8 ë	Zoë naïve — 日本語 ✓
*	* ? [a-z] ~ .*
long	LONG
EOF

group "entries refused before anything is touched"
# Fields decoded by %b; LONG stands for 255 bytes, U128 for 128 two-byte
# characters, EMPTY for nothing (as "$EVENT_NAME" gives with it unset).
u128=$(printf '%0128d' 0 | sed 's/0/é/g')
while IFS='	' read -r what name text said; do
    name=$(printf '%b' "$name" | sed "s/U128/$u128/;s/^EMPTY$//") text=$(printf '%b' "$text" | sed "s/LONG/$long/")
    day refused
    snapshot > "$top/before"
    event "$MAR3" "$top/refused/job.txt" "$name" "$text"
    check "$what: exits 1" [ $? -eq 1 ]
    check "$what: says '$said'" says "$said"
    check "$what: one line" one_line
    check "$what: nothing is touched" untouched
    done_with refused
done <<'EOF'
an empty NAME	EMPTY	disk check ok	the NAME is empty, which every line contains: it would empty the list
a NAME with an LF	a\nb	text	the NAME holds a line end (CR or LF)
a TEXT with a CR at its end	name	a\r	the TEXT holds a line end (CR or LF)
a TEXT with a SUB	name	a\0032b	the TEXT holds a SUB (^Z)
a TEXT of 256 bytes	name	LONGx	the TEXT is 256 bytes long: at most 255 fit
a NAME of 128 two-byte characters	U128	text	the NAME is 256 bytes long
a NAME after a byte-order mark	\0357\0273\0277name	text	the NAME starts with a UTF-8 byte-order mark
EOF

group "job files refused before anything is touched"
# Fields decoded by %b; EMPTY is an empty line, LONG300 a line of 300 bytes.
while IFS='	' read -r what name data new rol log said; do
    day lines
    case $name in EMPTY) name= ;; LONG300) name=$(printf '%0300d' 0) ;; esac
    [ "$rol" = EMPTY ] && rol=
    crlf "$name" - "$data" "$new" "$rol" "$(printf '%b' "$log")" > job.txt
    printf 'an earlier run\r\n' > rollover.log
    snapshot > "$top/before"
    event "$MAR3" "$top/lines/job.txt"
    check "$what: exits 1" [ $? -eq 1 ]
    check "$what: says '$said'" says "$said"
    check "$what: one line" one_line
    check "$what: nothing is touched, an earlier log included" untouched
    done_with lines
done <<'EOF'
a blank at the data file's end	alice	list.txt 	list.new	rollover.dat	rollover.log	line 3, the data file 'list.txt ', starts or ends with a blank
a blank at the new list's start	alice	list.txt	 list.new	rollover.dat	rollover.log	line 4, the new-list file ' list.new', starts or ends with a blank
a tab at the log's end	alice	list.txt	list.new	rollover.dat	rollover.log\t	line 6, the log file 'rollover.log	', starts or ends with a blank
an empty line 5	alice	list.txt	list.new	EMPTY	rollover.log	line 5 names no rollover file
a missing data folder	alice	gone/list.txt	list.new	rollover.dat	rollover.log	the data file's folder gone doesn't exist
a new list named as the data file	alice	list.txt	./list.txt	rollover.dat	rollover.log	the data file list.txt is also the new list ./list.txt
a log named as the rollover file	alice	list.txt	list.new	rollover.dat	./rollover.dat	the rollover file rollover.dat is also the log ./rollover.dat
a line of 300 bytes	LONG300	list.txt	list.new	rollover.dat	rollover.log	has a line longer than 255 bytes among its first six
an empty entry name in the job file	EMPTY	list.txt	list.new	rollover.dat	rollover.log	the NAME is empty
EOF

group "twenty events at once, through twenty job files and through one across a day change"
# Each event waits its turn on the locks; one that waits over two seconds
# says so on stderr, and that is the only thing any of them may say.
WAITING='^rollover-record: waiting for the lock .*, which another event holds$'
only_waiting() { ! cat "$top"/crowd-err.* | grep -qv -- "$WAITING"; }
# The same, or (an event of the 2nd after one of the 3rd) that the stamp is
# later than its day.
BEHIND="rollover-record: the event is recorded, but the rollover file rollover.dat holds the stamp 95061 (1995-03-03), later than today's 95060 (1995-03-02)"
only_waiting_or_behind() { ! cat "$top"/crowd-err.* | grep -v -- "$WAITING" | grep -qvF -- "$BEHIND"; }
# Starts twenty events at once and waits for them all; $failures is how
# many did not exit 0.
at_once() { # function that starts event N, 01 to 20
    pids=
    i=1
    while [ $i -le 20 ]; do
        n=$(printf '%02d' $i)
        "$1" "$n" 2>"$top/crowd-err.$n" &
        pids="$pids $!"
        i=$((i + 1))
    done
    failures=0
    for pid in $pids; do wait "$pid" || failures=$((failures + 1)); done
}
own_job() { # N: the event of a job file of its own, whose lines 1 and 2 are its entry
    crlf "<e$1>" "<e$1> arrived" list.txt list.new rollover.dat rollover.log > "job$1.txt" &&
        "$top/as-cron" "$MAR2" "$daily" "$top/crowd/job$1.txt"
}
day crowd
at_once own_job
check "twenty job files at once: every one exits 0 ($failures did not)" [ $failures -eq 0 ]
check "twenty job files at once: nothing on stderr but a wait" only_waiting
lines=$(tr -d '\r' < list.txt | grep -c '^<e[0-9][0-9]> arrived$')
check "twenty job files at once: all twenty entries are whole lines of the list ($lines)" [ "$lines" -eq 20 ]
check "twenty job files at once: the old lines stay first" [ "$(head -c 20 list.txt)" = "$(printf 'bob: out\r\ncarol: in\r\n')" ]
check "twenty job files at once: the list has no other line" [ "$(wc -l < list.txt)" -eq 22 ]
done_with crowd
rm -f "$top"/crowd-err.*

# Odd events on the evening of the 2nd, even ones on the morning of the 3rd,
# all at once: the first of the 3rd keeps the 2nd's list, and every entry is
# in the list or the kept list, once.
across_day() { # N: an event through the one job file, on the 2nd when N is odd, else on the 3rd
    at=$MAR3
    [ $((${1#0} % 2)) -eq 0 ] || at=$MAR2_EVENING
    "$top/as-cron" "$at" "$daily" "$top/crowd2/job.txt" "<e$1>" "<e$1> came  with & and % "
}
day crowd2
cp job.txt job.before
at_once across_day
check "twenty at once across a day: every one exits 0 ($failures did not)" [ $failures -eq 0 ]
check "twenty at once across a day: nothing on stderr but a wait, or a stamp ahead of the 2nd" only_waiting_or_behind
all=$(cat list.txt list.txt.1995-03-02 | tr -d '\r' | grep '^<e[0-9][0-9]> came  with & and % $' | sort -u | wc -l)
check "twenty at once across a day: all twenty entries are whole lines, in the list or the kept one ($all)" [ "$all" -eq 20 ]
check "twenty at once across a day: each once, and no other line" [ "$(cat list.txt list.txt.1995-03-02 | wc -l)" -eq 22 ]
kept_is_2nd() { [ "$(head -c 20 list.txt.1995-03-02)" = "$(printf 'bob: out\r\ncarol: in\r\n')" ] && ! grep -q '^<e[0-9][02468]>' list.txt.1995-03-02; }
check "twenty at once across a day: the kept list is the 2nd's lines, then entries of the 2nd" kept_is_2nd
check "twenty at once across a day: the list starts with an entry of the 3rd" sh -c "head -n 1 list.txt | grep -q '^<e[0-9][02468]>'"
check "twenty at once across a day: the 3rd's stamp" bytes rollover.dat "$S95061"
# shellcheck disable=SC2086 # the list of lock names
check "twenty at once across a day: one kept list, no note, no new list" \
    [ "$(names)" = "$(expect_names job.txt job.before list.txt list.txt.1995-03-02 rollover.dat rollover.log $LOCKS)" ]
check "twenty at once across a day: the job file is not written" cmp -s job.txt job.before
done_with crowd2
rm -f "$top"/crowd-err.*

group "a keep or a move that fails: exit 1, then refused while broken, then the event after the fix"
# Each row breaks the folder for the event of fay and the one of dave after
# it, then mends it before the event of erin. A keep that fails (a list
# that can't be linked) leaves nothing to finish; a move that fails on a
# new day (a folder where names can be added but none removed) is finished
# by the first event after the fix; on the same day the event is simply not
# recorded. Fields: what, day, break, mend, what fay's event says, whether
# it leaves its new list (only where the folder lets nothing be removed),
# what dave's says, the list at the end.
immutable=yes
touch "$top/probe" && chattr +i "$top/probe" 2>/dev/null && chattr -i "$top/probe" || immutable=
while IFS='	' read -r what when breaks mends first left later list; do
    if [ -z "$immutable" ]; then
        echo "skipped: $what (this file system has no immutable or append-only files)"
        continue
    fi
    if [ "$when" = new ]; then at=$MAR3; else at=$MAR2_EVENING; fi
    day broken
    eval "$breaks"
    event "$at" "$top/broken/job.txt" fay "fay: in"
    check "$what: exits 1" [ $? -eq 1 ]
    check "$what: one line" one_line
    check "$what: says '$first'" says "$first"
    check "$what: says it is not recorded" says "the event is not recorded"
    check "$what: the list is as it was" bytes list.txt "$LIST"
    check "$what: its new list is left: $left" [ "$([ -e list.new ] && echo yes || echo no)" = "$left" ]
    event "$((at + 600))" "$top/broken/job.txt" dave "dave: in"
    check "$what, still broken: the next event exits 1" [ $? -eq 1 ]
    check "$what, still broken: says '$later'" says "$later"
    check "$what, still broken: the list is as it was" bytes list.txt "$LIST"
    eval "$mends"
    event "$((at + 1200))" "$top/broken/job.txt" erin "erin: in"
    check "$what, mended: the next event exits 0" [ $? -eq 0 ]
    check "$what, mended: nothing on stderr" quiet
    check "$what, mended: the list" bytes list.txt "$list"
    # shellcheck disable=SC2086 # the list of lock names
    if [ "$when" = new ]; then
        check "$what, mended: the finished day is kept" bytes list.txt.1995-03-02 "$LIST"
        check "$what, mended: the new day's stamp" bytes rollover.dat "$S95061"
        check "$what, mended: no note, no new list" [ "$(names)" = "$(expect_names job.txt list.txt list.txt.1995-03-02 rollover.dat rollover.log $LOCKS)" ]
    else
        check "$what, mended: the stamp" bytes rollover.dat "$S95060"
        check "$what, mended: no kept list, no new list" [ "$(names)" = "$(expect_names job.txt list.txt rollover.dat rollover.log $LOCKS)" ]
    fi
    done_with broken
done <<'EOF2'
an immutable list on a new day	new	chattr +i list.txt	chattr -i list.txt	can't keep the finished day's list	no	can't keep the finished day's list	erin: in\r\n
an append-only folder on a new day	new	chattr +a .	chattr -a .	the event is not recorded yet: the next event finishes it	yes	finishing an earlier event	fay: in\r\nerin: in\r\n
an immutable list on the same day	same	chattr +i list.txt	chattr -i list.txt	can't move the new list list.new over	no	can't move the new list list.new over	bob: out\r\ncarol: in\r\nerin: in\r\n
an append-only folder on the same day	same	chattr +a .	chattr -a .	can't move the new list list.new over	yes	can't move the new list list.new over	bob: out\r\ncarol: in\r\nerin: in\r\n
EOF2

group "a kept list is never written over: the day's name taken by a folder, a link to nowhere, a file"
KEPT=list.txt.1995-03-02
while IFS='	' read -r what takes; do
    day taken
    eval "$takes"
    (cd "$top/taken" && find "$KEPT" | sort | while IFS= read -r f; do echo "$f"; [ -f "$f" ] && od -An -c "$f"; done) > "$top/taker"
    event "$MAR3" "$top/taken/job.txt" alice "alice: back"
    check "$what: exits 0" [ $? -eq 0 ]
    check "$what: the finished day is kept under the next free name" bytes "$KEPT.2" "$LIST"
    check "$what: what took the name is as it was" sh -c "find '$KEPT' | sort | while IFS= read -r f; do echo \"\$f\"; [ -f \"\$f\" ] && od -An -c \"\$f\"; done | cmp -s - '$top/taker'"
    check "$what: the list starts afresh" bytes list.txt 'alice: back\r\n'
    done_with taken
done <<'EOF2'
a folder	mkdir "$KEPT" && echo x > "$KEPT/x"
a link to nowhere	ln -s "$top/nowhere/kept" "$KEPT"
an earlier kept list	printf 'the 2nd of an earlier year\r\n' > "$KEPT"
EOF2

group "a full disk: the event fails with a word about the disk; once there is room, the next one is recorded"
mkdir "$top/full"
if mount -t tmpfs -o size=64k,mode=0755 tmpfs "$top/full" 2>/dev/null; then
    trap 'umount "$top/full"; cleanup' EXIT
    # The same day's event fails to write its new list, and so its log; a
    # new day's fails to write its note.
    for when in same new; do
        if [ "$when" = new ]; then
            at=$MAR3 full="can't write the note $top/full/.list.txt.note: No space left on device"
        else
            at=$MAR2_EVENING full="the run failed: its log rollover.log could not be written: No space left on device"
        fi
        cd "$top/full" || exit 1
        # A list of 22 kB: its new list needs more room than the log frees.
        i=0
        while [ $i -lt 600 ]; do printf 'line %030d\r\n' $i; i=$((i + 1)); done > list.txt
        put rollover.dat "$S95060"
        crlf - - list.txt list.new rollover.dat rollover.log > job.txt
        cp list.txt "$top/list.before"
        dd if=/dev/zero of=filler bs=1024 2>/dev/null
        event "$at" "$top/full/job.txt" bert "bert: out"
        check "a full disk, $when day: exits 1" [ $? -eq 1 ]
        check "a full disk, $when day: one line" one_line
        check "a full disk, $when day: says the disk is full" says "$full"
        check "a full disk, $when day: says it is not recorded" says "the event is not recorded and the list is as it was"
        check "a full disk, $when day: the list is as it was" cmp -s list.txt "$top/list.before"
        check "a full disk, $when day: the stamp is as it was" bytes rollover.dat "$S95060"
        check "a full disk, $when day: no new list, no note, no kept list" [ ! -e list.new ] && [ ! -e .list.txt.note ] && [ ! -e "$KEPT" ]
        rm filler
        event "$at" "$top/full/job.txt" carl "carl: in"
        check "a full disk, $when day, room again: the next event exits 0" [ $? -eq 0 ]
        if [ "$when" = new ]; then
            check "a full disk, $when day, room again: the list starts afresh" bytes list.txt 'carl: in\r\n'
            check "a full disk, $when day, room again: the finished day is kept" cmp -s "$KEPT" "$top/list.before"
        else
            check "a full disk, $when day, room again: its entry is added" sh -c "tr -d '\r' < list.txt | tail -n 1 | grep -qx 'carl: in'"
        fi
        rm -f ./*
    done
    cd "$top" && umount "$top/full"
    trap cleanup EXIT
else
    echo "skipped: a full disk (mounting a small tmpfs needs root)"
fi

group "notes the old calling script left: its event is finished, then the new one recorded"
# The old daily.sh wrote D.pending, a copy of the rollover file, before its
# run, and renamed it D.ran once the run had left a whole new list. Fields:
# what, the note, the stamp stored, the new list left, the day of the next
# event, the list and the kept list after it ("-" for none).
while IFS='	' read -r what note stored new when list kept; do
    day upgrade
    put "list.txt.$note" "$S95060"
    put rollover.dat "$stored"
    put list.new "$new"
    : > list.txt.lock # as the old script's lock left it
    if [ "$when" = new ]; then at=$((MAR3 + 600)); else at=$((MAR2_EVENING + 600)); fi
    event "$at" "$top/upgrade/job.txt" next "next: in"
    check "$what: exits 0" [ $? -eq 0 ]
    check "$what: nothing on stderr" quiet
    check "$what: the list" bytes list.txt "$list"
    if [ "$kept" = - ]; then
        check "$what: no list kept" [ ! -e "$KEPT" ]
    else
        check "$what: the kept list" bytes "$KEPT" "$kept"
    fi
    check "$what: the note, the new list and the old lock are gone" [ ! -e "list.txt.$note" ] && [ ! -e list.new ] && [ ! -e list.txt.lock ]
    done_with upgrade
done <<'EOF2'
cut off after its run on a new day	ran	\125\163\001\000	cut: off\r\n	new	cut: off\r\nnext: in\r\n	bob: out\r\ncarol: in\r\n
cut off after its run on the same day	ran	\124\163\001\000	bob: out\r\ncarol: in\r\ncut: off\r\n	same	bob: out\r\ncarol: in\r\ncut: off\r\nnext: in\r\n	-
cut off once the new day's stamp was stored	pending	\125\163\001\000	cut: off\r\n	new	cut: off\r\nnext: in\r\n	bob: out\r\ncarol: in\r\n
cut off while it wrote the new list	pending	\124\163\001\000	a part of	new	next: in\r\n	bob: out\r\ncarol: in\r\n
EOF2

summary

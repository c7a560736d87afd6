#!/bin/sh
# examples/daily.sh through a sequence of states (first run, same day, a
# rollover, a failure), then started as a scheduler starts it: from another
# folder, in a bare environment, without the program, with a job file of its
# own names, and twenty events at once. Then with the entry on the command
# line: awkward texts, refused ones, job files refused before the run, the
# program found under cron's PATH, a keep or move that fails, a full disk,
# twenty events through one job file, and a sweep of kills at every command.
#   daily_sh_test.sh DAILY_SH ROLLOVER_WITH_TEST_CLOCK
set -u
# shellcheck source=tests/check.sh
. "$(dirname "$(realpath "$0")")/check.sh"
daily=$(realpath "$1")
ROLLOVER=$(realpath "$2")
export ROLLOVER TZ=UTC LC_ALL=C
top=$(mktemp -d)
trap 'chattr -R -i "$top" 2>/dev/null; rm -rf "$top"' EXIT
mkdir "$top/home"

# Starts daily.sh as cron does: from $HOME, with cron's environment and no
# terminal. ROLLOVER is passed on when set and not empty, CRON_PATH is PATH.
#   as-cron CLOCK DAILY_SH ARGUMENTS...
cat > "$top/as-cron" <<EOF
#!/bin/sh
clock=\$1
shift
cd "$top/home" && exec env -i HOME="$top/home" LOGNAME=root SHELL=/bin/sh PATH="\${CRON_PATH:-/usr/bin:/bin}" TZ=UTC \
    \${ROLLOVER:+"ROLLOVER=\$ROLLOVER"} ROLLOVER_TEST_CLOCK="\$clock" /bin/sh -c '"\$0" "\$@"' "\$@" </dev/null
EOF
chmod +x "$top/as-cron"
dir=$top/seq
mkdir "$dir" && cd "$dir" || exit 1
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
check "same day: no list kept" [ -z "$(ls list.txt.[0-9]* 2>/dev/null)" ]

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
check "failure exits 1" [ $? -eq 1 ]
check "failure: the log goes to stderr" grep -q 'unable to read:rollover.dat' err
check "failure: the list is left alone" cmp -s list.txt before
check "failure: the kept list is left alone" same list.txt.1995-03-02 'alice: at lunch\r\nbob: out\r\n'

# Each case below in a folder of its own, with a list of two lines and
# today's stamp stored, so that a good run gives status 99.
LIST='bob: out\r\ncarol: in\r\n'
fresh() { # folder
    mkdir -p "$top/$1" && cd "$top/$1" || exit 1
    # shellcheck disable=SC2059
    printf "$LIST" > list.txt
    printf '\124\163\001\000' > rollover.dat # 95060, 2 March 1995
    crlf alice "alice: back" list.txt list.new rollover.dat rollover.log > job.txt
}
AFTER='bob: out\r\ncarol: in\r\nalice: back\r\n'
unchanged() { same list.txt "$LIST" && [ ! -e list.new ] && [ -z "$(ls list.txt.[0-9]* 2>/dev/null)" ]; }

fresh elsewhere
(cd "$top/home" && ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" ../elsewhere/job.txt 2>"$top/err")
check "started from another folder: exits 0" [ $? -eq 0 ]
check "started from another folder: the paths are the job file's folder's" same list.txt "$AFTER"
check "started from another folder: nothing made where it started" [ -z "$(ls -A "$top/home")" ]

fresh bare
(cd "$top/home" && env -i ROLLOVER="$ROLLOVER" ROLLOVER_TEST_CLOCK=$MAR2 /bin/sh "$daily" "$top/bare/job.txt" 2>"$top/err")
check "bare environment: exits 0" [ $? -eq 0 ]
check "bare environment: the list is rebuilt" same list.txt "$AFTER"
check "bare environment: nothing on stderr" [ ! -s "$top/err" ]

fresh missing
ROLLOVER=$top/nowhere/rollover ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" job.txt 2>err
check "program missing: exits 1" [ $? -eq 1 ]
check "program missing: says so" grep -q "can't run $top/nowhere/rollover: set ROLLOVER to its path" err
check "program missing: in one message" [ "$(wc -l < err)" -eq 1 ]
check "program missing: the list is left alone" unchanged
if ! PATH=/usr/bin:/bin command -v rollover >/dev/null && [ ! -e /usr/local/bin/rollover ] && [ ! -e "$(dirname "$daily")/rollover" ]; then
    (PATH=/usr/bin:/bin && unset ROLLOVER && ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" job.txt 2>err)
    check "program nowhere to be found: exits 1" [ $? -eq 1 ]
    check "program nowhere to be found: says where it looked" grep -q "rollover is not on PATH, in /usr/local/bin or beside" err
    check "program nowhere to be found: the list is left alone" unchanged
fi

fresh stub
for stub in "exit 100" "exit 0" "exit 2" "exit 255" "printf 'x\r\n' > list.new; exit 1" "exit 99"; do
    printf '#!/bin/sh\n%s\n' "$stub" > stub.sh && chmod +x stub.sh
    ROLLOVER=./stub.sh sh "$daily" job.txt 2>err
    check "a program that does '$stub': exits 1" [ $? -eq 1 ]
    check "a program that does '$stub': the list is left alone" same list.txt "$LIST"
    check "a program that does '$stub': no new list, no note left" [ ! -e list.new ] && [ ! -e list.txt.pending ]
done
check "a status 99 with no new list says so" grep -q "left no new list list.new" err

fresh others
rm list.txt rollover.dat job.txt
# shellcheck disable=SC2059
printf "$LIST" > names.txt
crlf alice "alice: back" names.txt names.new names.dat names.log > other-job.txt
ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" other-job.txt 2>err
check "a job file of other names: exits 0" [ $? -eq 0 ]
check "a job file of other names: its own data file is rebuilt" same names.txt "$AFTER"
check "a job file of other names: no file of the usual names" [ ! -e list.txt ] && [ ! -e list.new ] && [ ! -e rollover.log ]

fresh stale
crlf "$(printf '%0300d' 0)" "alice: back" list.txt list.new rollover.dat rollover.log > job.txt
printf 'an earlier run\r\n' > rollover.log
ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" job.txt 2>err
check "no log written, a stale one there: exits 1" [ $? -eq 1 ]
check "no log written: the stale log is gone" [ ! -e rollover.log ]
check "no log written: says what that means" grep -q "failed with status 1 and wrote no log: the job file can't be read or has a line too long" err
check "no log written: in one message" [ "$(wc -l < err)" -eq 1 ]
check "no log written: the stale log is not shown" [ -z "$(grep 'an earlier run' err)" ]
check "no log written: the list is left alone" unchanged

kept() { unchanged && cmp -s rollover.dat stamp; }
for clash in ./list.txt rollover.dat; do
    fresh "clash-$clash"
    cp rollover.dat stamp
    crlf alice "alice: back" list.txt list.new rollover.dat "$clash" > job.txt
    ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" job.txt 2>err
    check "log named as $clash: exits 1" [ $? -eq 1 ]
    check "log named as $clash: says so" grep -q "is also named as another file" err
    check "log named as $clash: the list and the stamp are kept" kept
done

# Twenty events at once, each with its own entry for the same list: they
# take turns on the lock, so every entry ends up in the list.
fresh crowd
i=1
pids=
while [ $i -le 20 ]; do
    n=$(printf '%02d' $i)
    crlf "<e$n>" "<e$n> arrived" list.txt list.new rollover.dat rollover.log > "job$n.txt"
    ROLLOVER_TEST_CLOCK=$MAR2 sh "$daily" "job$n.txt" 2>"err$n" &
    pids="$pids $!"
    i=$((i + 1))
done
failures=0
for pid in $pids; do wait "$pid" || failures=$((failures + 1)); done
check "twenty at once: every one exits 0" [ $failures -eq 0 ]
check "twenty at once: nothing on stderr" [ -z "$(cat err*)" ]
lines=$(tr -d '\r' < list.txt | grep -c '^<e[0-9][0-9]> arrived$')
check "twenty at once: all twenty entries are whole lines of the list ($lines)" [ "$lines" -eq 20 ]
check "twenty at once: the old lines stay" [ "$(head -c 20 list.txt)" = "$(printf 'bob: out\r\ncarol: in\r\n')" ]
check "twenty at once: the list has no other line" [ "$(wc -l < list.txt)" -eq 22 ]

# From here on each event hands its entry over on the command line.
NOON='1995-03-02 12:00:00'
# A folder of its own holding the list LIST of 2 March 1995 with its stamp,
# and a job file of paths only.
day() { # folder
    fresh "$1"
    crlf "-" "-" list.txt list.new rollover.dat rollover.log > job.txt
    touch -d "$NOON" list.txt
    cp job.txt job.before
}
# Every file of the folder, names and bytes, to tell that nothing was touched.
snapshot() { for f in .[!.]* *; do [ -e "$f" ] && { echo "$f"; od -An -c "$f"; }; done; }
untouched() { snapshot | cmp -s - "$top/before"; }

# Texts a shell passes as they are, each one an event of a new day, so that
# the list is its line alone; the name is the log's first line. Fields are
# split at a tab and decoded by printf's %b: \\ is one backslash, \t a tab.
long=$(printf '%0255d' 7)
while IFS='	' read -r name text; do
    name=$(printf '%b' "$name") text=$(printf '%b' "$text")
    [ "$text" = LONG ] && text=$long
    day awkward
    "$top/as-cron" "$MAR3" "$daily" "$top/awkward/job.txt" "$name" "$text" 2>err
    check "text <$text>: exits 0" [ $? -eq 0 ]
    printf '%s\r\n' "$text" > "$top/expected"
    check "text <$text>: the list is that line, byte for byte" cmp -s list.txt "$top/expected"
    check "text <$text>: the log's first line is the name <$name>" [ "$(head -n 1 rollover.log)" = "$(printf '%s\r' "$name")" ]
    check "text <$text>: the job file is not written" cmp -s job.txt job.before
    check "text <$text>: nothing on stderr" [ ! -s err ]
    cd "$top" && rm -rf awkward
done <<'EOF'
quotes	"double" and 'single' quotes, "one unpaired
%percent%	100% done, %s %d %% %PATH% %1
!bang^	!wow! ^caret^ ^^ ^
&|<>	a & b | c < d > e; f && g || h 2>&1
$	$HOME ${PATH} $(id) `id` $1 $$
\\	back\\slash \\n \\\\ C:\\TEMP\\ \\
tab	\ta\tb\t
  blanks  	   blanks at both ends   
-n	-n a leading dash
--	--
-e	-e \\t
utf8 ë	Zoë naïve — 日本語 ✓
*	* ? [a-z] ~ .*
long	LONG
EOF

# A NAME or TEXT that can't be one line of a job file is refused, saying
# which, before anything is touched. Fields decoded by %b; LONG stands for
# 255 bytes, U128 for 128 two-byte characters.
u128=$(printf '%0128d' 0 | sed 's/0/é/g')
while IFS='	' read -r what name text says; do
    name=$(printf '%b' "$name" | sed "s/U128/$u128/") text=$(printf '%b' "$text" | sed "s/LONG/$long/")
    day refused
    snapshot > "$top/before"
    "$top/as-cron" "$MAR3" "$daily" "$top/refused/job.txt" "$name" "$text" 2>"$top/err"
    check "$what: exits 1" [ $? -eq 1 ]
    check "$what: says '$says'" grep -q -- "$says" "$top/err"
    check "$what: in one message" [ "$(wc -l < "$top/err")" -eq 1 ]
    check "$what: nothing is touched" untouched
    cd "$top" && rm -rf refused
done <<'EOF'
a NAME with an LF	a\nb	text	the NAME holds a line end
a TEXT with a CR at its end	name	a\r	the TEXT holds a line end
a TEXT with a SUB	name	a\0032b	the TEXT holds a SUB
a TEXT of 256 bytes	name	LONGx	the TEXT is 256 bytes long
a NAME of 128 two-byte characters	U128	text	the NAME is 256 bytes long
a NAME after a byte-order mark	\0357\0273\0277name	text	the NAME starts with a UTF-8 byte-order mark
EOF

# Job files that would fail after the stamp is stored are refused first.
# Fields decoded by %b; "none" is an empty line.
while IFS='	' read -r what data new rol log says; do
    day lines
    [ "$rol" = none ] && rol=
    crlf - - "$data" "$new" "$rol" "$(printf '%b' "$log")" > job.txt
    snapshot > "$top/before"
    "$top/as-cron" "$MAR3" "$daily" "$top/lines/job.txt" alice "alice: in" 2>"$top/err"
    check "$what: exits 1" [ $? -eq 1 ]
    check "$what: says '$says'" grep -q -- "$says" "$top/err"
    check "$what: nothing is touched" untouched
    cd "$top" && rm -rf lines
done <<'EOF'
a blank at the data file's end	list.txt 	list.new	rollover.dat	rollover.log	line 3, the data file 'list.txt ', starts or ends with a blank
a blank at the new list's start	list.txt	 list.new	rollover.dat	rollover.log	line 4, the new-list file ' list.new', starts or ends with a blank
a tab at the log's end	list.txt	list.new	rollover.dat	rollover.log\t	line 6, the log file 'rollover.log	', starts or ends
an empty line 5	list.txt	list.new	none	rollover.log	line 5 names no rollover file
a missing data folder	gone/list.txt	list.new	rollover.dat	rollover.log	the data file's folder gone doesn't exist
a new list named as the data file	list.txt	./list.txt	rollover.dat	rollover.log	the new list ./list.txt is also named as another file
EOF

# Finding the program under cron's PATH, ROLLOVER unset.
found() { # what, daily.sh to start
    day finding
    ROLLOVER='' "$top/as-cron" "$MAR2" "$2" "$top/finding/job.txt" alice "alice: back" 2>"$top/err"
    check "$1: exits 0" [ $? -eq 0 ]
    check "$1: the entry is recorded" same list.txt "$AFTER"
    cd "$top" && rm -rf finding
}
mkdir "$top/beside" "$top/onpath"
cp "$daily" "$top/beside/daily.sh"
cp "$ROLLOVER" "$top/beside/rollover"
if PATH=/usr/bin:/bin command -v rollover >/dev/null || [ -e /usr/local/bin/rollover ]; then
    echo "skipped: rollover beside daily.sh (a rollover on cron's PATH or in /usr/local/bin comes first)"
else
    found "rollover beside daily.sh" "$top/beside/daily.sh"
fi
printf '#!/bin/sh\nexit 3\n' > "$top/beside/rollover"
cp "$ROLLOVER" "$top/onpath/rollover"
CRON_PATH=$top/onpath:/usr/bin:/bin found "rollover on PATH, a broken one beside" "$top/beside/daily.sh"
# The real /usr/local/bin, in a mount namespace of this test's own, a broken
# rollover beside daily.sh.
if PATH=/usr/bin:/bin command -v rollover >/dev/null; then
    echo "skipped: rollover in /usr/local/bin (a rollover on cron's PATH comes first)"
elif unshare -m sh -c 'mount -t tmpfs -o size=8m tmpfs /usr/local/bin' 2>/dev/null; then
    day finding
    real=$ROLLOVER
    # shellcheck disable=SC2016 # the inner shell's
    ROLLOVER='' unshare -m sh -c 'mount -t tmpfs -o size=8m tmpfs /usr/local/bin && cp "$1" /usr/local/bin/rollover && shift && exec "$@"' \
        _ "$real" "$top/as-cron" "$MAR2" "$top/beside/daily.sh" "$top/finding/job.txt" alice "alice: back" 2>"$top/err"
    check "rollover only in /usr/local/bin, cron's PATH: exits 0" [ $? -eq 0 ]
    check "rollover only in /usr/local/bin, cron's PATH: the entry is recorded" same list.txt "$AFTER"
    cd "$top" && rm -rf finding
else
    echo "skipped: rollover in /usr/local/bin (no mount namespace: unshare -m and mount need root)"
fi

# A keep or a move that fails, after a 98 and after a 99: exit 1 at once
# with the note left; an event while it is still broken is refused; once
# fixed, the next event finishes the earlier one and then records its own
# entry.
immutable=yes
touch "$top/probe" && chattr +i "$top/probe" 2>/dev/null && chattr -i "$top/probe" || immutable=
KEPT=list.txt.1995-03-02
while IFS='	' read -r what day breaks fixes; do
    case $breaks in chattr*) if [ -z "$immutable" ]; then
        echo "skipped: $what (this file system has no immutable files)"
        continue
    fi ;;
    esac
    if [ "$day" = new ]; then
        at=$MAR3 kept=$LIST list='fay: in\r\nerin: in\r\n'
    else
        at=$MAR2_EVENING kept='' list=${LIST}'fay: in\r\nerin: in\r\n'
    fi
    day broken
    eval "$breaks"
    timeout 60 "$top/as-cron" "$at" "$daily" "$top/broken/job.txt" fay "fay: in" 2>"$top/err"
    check "$what: exits 1 without a hang" [ $? -eq 1 ]
    check "$what: says the next event finishes it" grep -q "the next event finishes it" "$top/err"
    check "$what: the list is left" same list.txt "$LIST"
    timeout 60 "$top/as-cron" "$((at + 600))" "$daily" "$top/broken/job.txt" dave "dave: in" 2>"$top/err"
    check "$what, still broken: the next event exits 1" [ $? -eq 1 ]
    check "$what, still broken: says so" grep -q "an earlier event is still to be finished" "$top/err"
    eval "$fixes"
    timeout 60 "$top/as-cron" "$((at + 1200))" "$daily" "$top/broken/job.txt" erin "erin: in" 2>"$top/err"
    check "$what, fixed: the next event exits 0" [ $? -eq 0 ]
    if [ -n "$kept" ]; then
        check "$what, fixed: the finished day is kept" same "$KEPT" "$kept"
    else
        check "$what, fixed: no day is kept" [ ! -e "$KEPT" ]
    fi
    check "$what, fixed: the list has the cut-off event's entry, then this one" same list.txt "$list"
    check "$what, fixed: no note, no new list" [ ! -e list.txt.pending ] && [ ! -e list.txt.ran ] && [ ! -e list.new ]
    cd "$top" && rm -rf broken
done <<'EOF'
an immutable list	new	chattr +i list.txt	chattr -i list.txt
a folder where the kept list goes	new	mkdir $KEPT && touch $KEPT/x	rm -r $KEPT
an immutable list on the same day	same	chattr +i list.txt	chattr -i list.txt
EOF
# A dangling link where the kept list goes is replaced, not followed.
day dangling
ln -s "$top/nowhere/kept" "$KEPT"
"$top/as-cron" "$MAR3" "$daily" "$top/dangling/job.txt" carol "carol: in" 2>"$top/err"
check "a dangling link where the kept list goes: exits 0" [ $? -eq 0 ]
check "a dangling link where the kept list goes: the kept list is a file in its place" [ ! -L "$KEPT" ] && same "$KEPT" "$LIST"

# A full disk: the run fails with an empty log; once there is room, the next
# event succeeds.
mkdir "$top/full"
if mount -t tmpfs -o size=64k tmpfs "$top/full" 2>/dev/null; then
    trap 'umount "$top/full"; chattr -R -i "$top" 2>/dev/null; rm -rf "$top"' EXIT
    cd "$top/full" || exit 1
    # shellcheck disable=SC2059
    printf "$LIST" > list.txt
    printf '\124\163\001\000' > rollover.dat
    crlf - - list.txt list.new rollover.dat rollover.log > job.txt
    "$top/as-cron" "$MAR2" "$daily" "$top/full/job.txt" alice "alice: back" 2>"$top/err"
    check "before the disk is full: exits 0" [ $? -eq 0 ]
    cp list.txt "$top/list.before"
    dd if=/dev/zero of=filler bs=1024 2>/dev/null
    "$top/as-cron" "$MAR2" "$daily" "$top/full/job.txt" bert "bert: out" 2>"$top/err"
    check "a full disk: exits 1" [ $? -eq 1 ]
    check "a full disk: says the disk may be full" grep -q "its log rollover.log is empty: the disk may be full" "$top/err"
    check "a full disk: in one message" [ "$(wc -l < "$top/err")" -eq 1 ]
    check "a full disk: the list is left" cmp -s list.txt "$top/list.before"
    check "a full disk: the partial new list and the note are removed" [ ! -e list.new ] && [ ! -e list.txt.pending ]
    rm filler
    "$top/as-cron" "$MAR2" "$daily" "$top/full/job.txt" carl "carl: in" 2>"$top/err"
    check "room again: the next event exits 0" [ $? -eq 0 ]
    check "room again: its entry is added" same list.txt "${AFTER}carl: in\r\n"
    cd "$top" && umount "$top/full"
    trap 'chattr -R -i "$top" 2>/dev/null; rm -rf "$top"' EXIT
else
    echo "skipped: a full disk (mounting a small tmpfs needs root)"
fi

# Twenty events at once through one job file, each with its own entry.
day crowd2
i=1
pids=
while [ $i -le 20 ]; do
    n=$(printf '%02d' $i)
    "$top/as-cron" "$MAR2" "$daily" "$top/crowd2/job.txt" "<e$n>" "<e$n> came  with & and % " 2>"err$n" &
    pids="$pids $!"
    i=$((i + 1))
done
failures=0
for pid in $pids; do wait "$pid" || failures=$((failures + 1)); done
check "twenty at once through one job file: every one exits 0" [ $failures -eq 0 ]
lines=$(tr -d '\r' < list.txt | grep -c '^<e[0-9][0-9]> came  with & and % $')
check "twenty at once through one job file: all twenty entries are whole lines ($lines)" [ "$lines" -eq 20 ]
check "twenty at once through one job file: no other line" [ "$(wc -l < list.txt)" -eq 22 ]
check "twenty at once through one job file: the job file is not written" cmp -s job.txt job.before

# The kill sweep. Every command daily.sh runs, rollover included, is on a
# PATH of wrappers that count the calls and, at call KILL_AT, kill the job's
# whole process group (SIGKILL) before or after the real command runs, and
# for rollover also while it writes the new list (a stand-in for that). Each
# try kills one event at one point; the next event then runs cleanly, and
# the list and the kept lists must be those of a clean sequence with or
# without the killed event.
kill=$top/kill
mkdir -p "$kill/bin"
cat > "$kill/bin/.wrapper" <<'EOF'
#!/bin/sh
name=${0##*/}
# shellcheck disable=SC2016 # the inner shell's
n=$(/usr/bin/flock "$KILL_COUNT" /bin/sh -c 'read -r n <"$1"; n=$((n + 1)); echo "$n" >"$1"; echo "$2" >>"$1.names"; echo "$n"' _ "$KILL_COUNT" "$name")
[ "$n" = "$KILL_AT" ] && [ "$KILL_WHEN" = before ] && kill -s KILL 0
if [ "$name" = rollover ]; then
    real=$KILL_ROLLOVER
    # A kill while rollover writes the new list: a part of it, the stamp as it was.
    if [ "$n" = "$KILL_AT" ] && [ "$KILL_WHEN" = inside ]; then
        printf 'a part of' >"$(/usr/bin/sed -n 4p "$1" | /usr/bin/tr -d '\r')"
        kill -s KILL 0
    fi
else
    real=/usr/bin/$name
fi
"$real" "$@"
status=$?
[ "$n" = "$KILL_AT" ] && [ "$KILL_WHEN" = after ] && kill -s KILL 0
exit $status
EOF
chmod +x "$kill/bin/.wrapper"
for name in awk basename cat cmp cp date dirname flock mv rm sync tr wc rollover; do
    [ "$name" = rollover ] || [ -x "/usr/bin/$name" ] || { echo "FAIL: no /usr/bin/$name for the kill sweep"; exit 1; }
    ln -s .wrapper "$kill/bin/$name"
done
# Runs the cut-off event in a process group of its own; its status is 137
# when the kill landed, else daily.sh's own.
killed() { # clock, call, before|inside|after, [entry name, entry text]
    echo 0 > "$kill/count"
    : > "$kill/count.names"
    env PATH="$kill/bin:/usr/bin:/bin" ROLLOVER="$kill/bin/rollover" KILL_ROLLOVER="$ROLLOVER" \
        KILL_COUNT="$kill/count" KILL_AT="$2" KILL_WHEN="$3" ROLLOVER_TEST_CLOCK="$1" \
        setsid /bin/sh "$daily" job.txt "${4:-cut}" "${5:-cut: off}" </dev/null >/dev/null 2>&1
}
next() { "$top/as-cron" "$1" "$daily" "$PWD/job.txt" next "next: in" 2>"$kill/err"; }
# The list and the kept lists, names and bytes.
lists() { for f in list.txt list.txt.[0-9]*; do [ -e "$f" ] && { echo "$f"; od -An -c "$f"; }; done; }
leftover() { [ -e list.new ] || [ -e list.txt.pending ] || [ -e list.txt.pending.new ] || [ -e list.txt.ran ]; }
sweep() { # what, clock of the cut-off event, of the next one
    cd "$top" && rm -rf "$kill/with" "$kill/without" "$kill/calls"
    (day kill/with && ROLLOVER_TEST_CLOCK=$2 sh "$daily" job.txt cut "cut: off" && next "$3" && lists) > "$kill/with.lists"
    (day kill/without && next "$3" && lists) > "$kill/without.lists"
    if ! (day kill/calls && killed "$2" 0 never && ! leftover); then
        check "kill sweep, $1: a run with no kill exits 0" false
        return
    fi
    calls=$(cat "$kill/count")
    cp "$kill/count.names" "$kill/names"
    tried=0 broken=0 with=0
    k=1
    while [ "$k" -le "$calls" ]; do
        whens="before after"
        [ "$(sed -n "${k}p" "$kill/names")" = rollover ] && whens="before inside after"
        for when in $whens; do
            day kill/try
            killed "$2" "$k" "$when"
            landed=$?
            next "$3"
            ok=$?
            lists > "$kill/try.lists"
            tried=$((tried + 1))
            if cmp -s "$kill/try.lists" "$kill/with.lists"; then with=$((with + 1)); fi
            if [ "$landed" -ne 137 ] || [ "$ok" -ne 0 ] || leftover ||
                { ! cmp -s "$kill/try.lists" "$kill/with.lists" && ! cmp -s "$kill/try.lists" "$kill/without.lists"; }; then
                broken=$((broken + 1))
                echo "FAIL: $1: killed $when call $k of $calls (kill status $landed, next event $ok): $(cat "$kill/err")"
            fi
            cd "$top" && rm -rf "$kill/try"
        done
        k=$((k + 1))
    done
    echo "kill sweep, $1: $tried points tried ($calls calls, each killed before and after, rollover also inside), $broken broken; $with kept the cut-off event"
    check "kill sweep, $1: every point gives a clean sequence" [ "$broken" -eq 0 ]
    check "kill sweep, $1: some points keep the cut-off event, some lose it" [ "$with" -gt 0 ] && [ "$with" -lt "$tried" ]
}
sweep "over a new day" "$MAR3" "$((MAR3 + 600))"
sweep "over the same day" "$MAR2_EVENING" "$((MAR2_EVENING + 600))"

# Then the event that finishes a cut-off rollover is itself killed at each
# of its commands; the one after it must still finish the day.
cd "$top" && rm -rf "$kill/with" "$kill/without"
(day kill/with && ROLLOVER_TEST_CLOCK=$MAR3 sh "$daily" job.txt cut "cut: off" &&
    ROLLOVER_TEST_CLOCK=$((MAR3 + 300)) sh "$daily" job.txt mid "mid: in" && next "$((MAR3 + 600))" && lists) > "$kill/with.lists"
(day kill/without && ROLLOVER_TEST_CLOCK=$MAR3 sh "$daily" job.txt cut "cut: off" && next "$((MAR3 + 600))" && lists) > "$kill/without.lists"
(day kill/calls && killed "$MAR3" 0 never)
after=$(grep -n '^rollover$' "$kill/count.names" | sed 's/:.*//')
(day kill/calls2 && killed "$MAR3" "$after" after; killed "$((MAR3 + 300))" 0 never mid "mid: in")
calls=$(cat "$kill/count")
tried=0 broken=0
k=1
while [ "$k" -le "$calls" ]; do
    for when in before after; do
        day kill/try
        killed "$MAR3" "$after" after
        first=$?
        killed "$((MAR3 + 300))" "$k" "$when" mid "mid: in"
        landed=$?
        next "$((MAR3 + 600))"
        ok=$?
        lists > "$kill/try.lists"
        tried=$((tried + 1))
        if [ "$first" -ne 137 ] || [ "$landed" -ne 137 ] || [ "$ok" -ne 0 ] || leftover ||
            { ! cmp -s "$kill/try.lists" "$kill/with.lists" && ! cmp -s "$kill/try.lists" "$kill/without.lists"; }; then
            broken=$((broken + 1))
            echo "FAIL: finishing a cut-off rollover, killed $when call $k of $calls (kill status $landed, next event $ok): $(cat "$kill/err")"
        fi
        cd "$top" && rm -rf "$kill/try"
    done
    k=$((k + 1))
done
echo "kill sweep, the event that finishes a cut-off rollover: $tried points tried ($calls calls), $broken broken"
check "kill sweep, the event that finishes a cut-off rollover: every point gives a clean sequence" [ "$broken" -eq 0 ]

summary

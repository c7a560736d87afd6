#!/bin/sh
# Builds the Debian package, installs it, runs the installed rollover from
# PATH on the example job, records events on the example list with the
# installed rollover-record and the installed daily.sh started as cron
# starts them, finds the manual pages, the copyright file and the systemd
# templates (not enabled), and removes the package. A rollover installed before is never removed or replaced:
# then, and when not run as root, the package is only unpacked into a
# temporary folder (dpkg-deb -x) and checked there.
# Run from the source folder.
set -eu
cmake --workflow --preset release >/dev/null
(cd build/release && rm -f rollover_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/release/rollover_*.deb)
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Maintainer\|Section\):/  &/p'

root=
if dpkg-query -W -f='${Status}' rollover 2>/dev/null | grep -q ' installed$'; then
    why="the package rollover is installed already"
elif command -v rollover >/dev/null; then
    why="a rollover is on PATH already ($(command -v rollover))"
elif command -v rollover-record >/dev/null; then
    why="a rollover-record is on PATH already ($(command -v rollover-record))"
elif [ "$(id -u)" -ne 0 ]; then
    why="installing needs root"
else
    why=
fi
work=$(mktemp -d)
if [ -n "$why" ]; then
    echo "package: $why, so the package is checked unpacked, not installed"
    root=$work/root
    dpkg-deb -x "$deb" "$root"
    rollover=$root/usr/bin/rollover
    # The unpacked recorder, for daily.sh, which would look in /usr/bin.
    ROLLOVER_RECORD=$root/usr/bin/rollover-record
    trap 'rm -rf "$work"' EXIT
else
    dpkg -i "$deb" >/dev/null
    trap 'dpkg -r rollover >/dev/null; rm -rf "$work"' EXIT
    rollover=rollover
    ROLLOVER_RECORD=
fi
record=$root/usr/bin/rollover-record

failed=0
check() { # what, command...
    what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=$((failed + 1)); fi
}
if [ -z "$root" ]; then
    check "rollover on PATH is the package's" [ "$(command -v rollover)" = /usr/bin/rollover ]
    check "rollover-record on PATH is the package's" [ "$(command -v rollover-record)" = /usr/bin/rollover-record ]
fi
mkdir "$work/run"
cp "$root/usr/share/doc/rollover/examples/job.txt" "$root/usr/share/doc/rollover/examples/list.txt" "$work/run"
status=0
(cd "$work/run" && "$rollover" job.txt) || status=$?
check "the example job runs: status 99" [ "$status" -eq 99 ]
check "its log begins with the entry name" [ "$(head -n 1 "$work/run/rollover.log" | tr -d '\r')" = backup ]
check "its new list ends with the entry text" [ "$(tail -n 1 "$work/run/list.new" | tr -d '\r')" = "backup  finished 02:10, 14 GiB" ]

# Events on the example list as cron starts them: from another folder, with
# cron's PATH and nothing else. The rollover file holds the stamp of 2 March
# 1995, as an event of that day left it, so that the first event on the real
# clock starts a new day.
mkdir "$work/home" "$work/lists"
cp "$root/usr/share/doc/rollover/examples/job.txt" "$root/usr/share/doc/rollover/examples/list.txt" "$work/lists"
printf '\124\163\001\000' > "$work/lists/rollover.dat"
as_cron() { (cd "$work/home" && env -i HOME="$work/home" PATH=/usr/bin:/bin ${TZ:+"TZ=$TZ"} ${ROLLOVER_RECORD:+"ROLLOVER_RECORD=$ROLLOVER_RECORD"} "$@" 2>"$work/err"); }
stamp() { # today's day stamp, as four bytes in octal
    s=$(( ($(date +%Y) - 1900) * 1000 + $(date +%j | sed 's/^0*//') - 1 ))
    printf '%03o %03o %03o %03o' $((s & 255)) $((s >> 8 & 255)) $((s >> 16 & 255)) $((s >> 24 & 255))
}
check "rollover-record --version names the package's version" [ "$("$record" --version)" = "rollover-record $(dpkg-deb -f "$deb" Version)" ]
before=$(stamp)
status=0
as_cron "$record" "$work/lists/job.txt" backup "backup  done, 100% copied" || status=$?
after=$(stamp)
check "rollover-record records an event: status 0" [ "$status" -eq 0 ]
check "rollover-record says nothing" [ ! -s "$work/err" ]
printf 'backup  done, 100%% copied\r\n' > "$work/expected"
check "the first event of the day: the list is its entry alone" cmp -s "$work/lists/list.txt" "$work/expected"
check "the finished day's list is kept under its day, as it was" cmp -s "$work/lists/list.txt.1995-03-02" "$root/usr/share/doc/rollover/examples/list.txt"
stored=$(od -An -to1 -v "$work/lists/rollover.dat" | tr -s ' ' | sed 's/^ //;s/ $//')
check "today's stamp is stored" [ "$stored" = "$before" ] || [ "$stored" = "$after" ]
status=0
as_cron /bin/sh "$root/usr/share/doc/rollover/examples/daily.sh" "$work/lists/job.txt" mail "mail  queue empty" || status=$?
how="under cron's PATH"
[ -z "$ROLLOVER_RECORD" ] || how="through ROLLOVER_RECORD"
check "the installed daily.sh finds the recorder $how and records: status 0" [ "$status" -eq 0 ]
check "daily.sh says nothing" [ ! -s "$work/err" ]
check "the list ends with its entry" [ "$(tail -n 1 "$work/lists/list.txt" | tr -d '\r')" = "mail  queue empty" ]
# The folder's names but the kept lists' (a second one when midnight passed
# between the two events).
files() { for f in "$work/lists"/* "$work/lists"/.[!.]*; do case ${f##*/} in list.txt.[0-9]* | ".[!.]*") ;; *) echo "${f##*/}" ;; esac; done | LC_ALL=C sort | paste -sd' ' -; }
check "the folder holds the list, its kept lists, the hidden locks, the rollover file's owner and no new list" [ "$(files)" = \
    ".list.new.lock .list.txt.lock .rollover.dat.lock .rollover.dat.owner .rollover.log.lock job.txt list.txt rollover.dat rollover.log" ]

for page in rollover rollover-record; do
    if [ -n "$root" ]; then
        # shellcheck disable=SC2016 # $1 is the inner shell's
        check "the manual page $page(1) in the package reads" sh -c 'man -l -P cat "$1" | grep -q "^NAME"' _ "$root/usr/share/man/man1/$page.1.gz"
    else
        check "man -w finds $page(1)" [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ]
    fi
done
check "the copyright file is machine-readable" grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$root/usr/share/doc/rollover/copyright"
check "the copyright file holds the license" grep -q '^License: Expat$' "$root/usr/share/doc/rollover/copyright"
check "the shell calling job is installed" [ -x "$root/usr/share/doc/rollover/examples/daily.sh" ]
check "how an event is made safe is installed beside the manual pages' pointer" [ -s "$root/usr/share/doc/rollover/events.md" ]
# The systemd templates where systemd looks for a package's units, as
# shipped, and nothing that enables them: no maintainer script, no link.
for unit in rollover-record@.service rollover-record-failed@.service; do
    check "the systemd template $unit is installed in /usr/lib/systemd/system" \
        cmp -s "$root/usr/lib/systemd/system/$unit" "examples/systemd/$unit"
done
check "the example unit that starts them is installed" [ -s "$root/usr/share/doc/rollover/examples/systemd/backup.service" ]
# shellcheck disable=SC2016 # $1 is the inner shell's
check "the package has no maintainer script" sh -c '! dpkg-deb --ctrl-tarfile "$1" | tar -t | grep -Eq "(pre|post)(inst|rm)$"' _ "$deb"
if [ -z "$root" ]; then
    check "no unit links to the templates: they are not enabled" [ -z "$(find /etc/systemd -lname '*rollover-record*' 2>/dev/null)" ]
fi
if [ -z "$root" ]; then
    trap 'rm -rf "$work"' EXIT
    dpkg -r rollover >/dev/null
    check "the package is removed" [ ! -e /usr/bin/rollover ] && [ ! -e /usr/bin/rollover-record ]
fi
[ "$failed" -eq 0 ] && echo "package: all checks passed"
[ "$failed" -eq 0 ]

#!/bin/sh
# The Windows builds under wine: cross-builds rollover.exe and
# rollover-record.exe for 64-bit and 32-bit Windows, checks that each imports
# from the system's DLLs alone, runs the end-to-end table against each
# rollover.exe, the recorder's Windows cases against each
# rollover-record.exe run directly (as Task Scheduler starts it, no cmd),
# and the batch-file calling job against the 64-bit one, and packs the ZIP.
# Needs the Linux test build first (cmake --workflow --preset test), whose
# e2e_test drives the runs, and wine with its 32-bit part (wine32:i386); a
# table that fails has its failed tests run again with wine's file trace
# (rerun_traced, check.sh). Run from the source folder.
set -eu
root=$(pwd)
# shellcheck source=tests/check.sh
. "$(dirname "$(realpath "$0")")/check.sh"
cmake --workflow --preset windows >/dev/null
cmake --workflow --preset windows-i686 >/dev/null
(cd build/windows && rm -f rollover-*.zip && cpack -G ZIP >/dev/null)
# What the ZIP holds: the license and a manual that names no build machine.
python3 - build/windows/rollover-*.zip <<'EOF'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
files = {n.split("/", 1)[1]: z.read(n) for n in z.namelist() if not n.endswith("/")}
want = ["DAILY.BAT", "JOB.TXT", "LICENSE.txt", "rollover-record.exe", "rollover-record.txt", "rollover.exe", "rollover.txt"]
problems = [] if sorted(files) == want else ["holds %s, not %s" % (sorted(files), want)]
if b"Permission is hereby granted" not in files.get("LICENSE.txt", b""):
    problems.append("LICENSE.txt lacks the license text")
if not files.get("JOB.TXT", b"").startswith(b"\xef\xbb\xbf"):
    problems.append("JOB.TXT lacks the UTF-8 mark, without which its paths and entries are ANSI")
for manual in ("rollover.txt", "rollover-record.txt"):
    footer = files.get(manual, b"").rstrip().split(b"\r\n")[-1]
    if not footer.startswith(b"rollover ") or b"Debian" in footer or b"Linux" in footer:
        problems.append("%s ends with %r" % (manual, footer))
print("%s: %s" % (sys.argv[1], "; ".join(problems) or "both programs, the license, their manuals and the batch job"))
sys.exit(1 if problems else 0)
EOF
# Linked statically, each program imports from the system's DLLs alone: the
# recorder takes its wide command line through wmain, not from SHELL32, and
# ADVAPI32 has the event log it reports a failure to.
for build in windows:x86_64 windows-i686:i686; do
    for exe in rollover.exe rollover-record.exe tests/rollover-clock.exe tests/rollover-record-clock.exe; do
        want="KERNEL32.DLL MSVCRT.DLL "
        case $exe in *record*) want="ADVAPI32.DLL $want" ;; esac
        exe=build/${build%%:*}/$exe
        dlls=$("${build#*:}-w64-mingw32-objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort | tr '\n' ' ')
        if [ "$dlls" != "$want" ]; then
            echo "$exe imports $dlls, not $want alone"
            exit 1
        fi
        echo "$exe imports $dlls"
    done
done

WINEPREFIX=$(pwd)/build/wine
WINEDEBUG=-all
# No Mono or Gecko: a console program needs neither, and their installers
# would ask on a screen there isn't.
WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
# A prefix made before wine could run 32-bit programs is made again.
if [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
    rm -rf "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
fi
wineserver -w

# The recorder's Windows cases, against one build of its test-clock program,
# each in a fresh folder under $top: started as Task Scheduler starts it,
# from another folder, in a bare environment with the test clock and a UTF-8
# locale, through which wine hands the program a Unicode command line.
# 23 December 2026 (stamp 126356); a stamp of the day before makes the next
# event the first of a new day.
CLOCK=1798000000
today() { printf '\224\355\001\000'; }
yesterday() { printf '\223\355\001\000'; }
winpath() { printf 'Z:%s' "$1" | sed 's,/,\\,g'; }

# Each group of cases ends with one line: its name and its counts.
group_name=
group() { # the next group's name, or nothing at the end
    [ -z "$group_name" ] || echo "$group_name: $((passed - group_passed)) passed, $((failed - group_failed)) failed"
    group_name=$1
    group_passed=$passed
    group_failed=$failed
}
# The run's output in $top/out and $top/err; its status is the call's. Wine
# has no event log: it traces what ReportEventW is given on its eventlog
# channel, one line of stderr that goes to $top/reported.
REPORTED=':err:eventlog:ReportEventW L"'
# shellcheck disable=SC2317 # run by wine_tries
rec_once() {
    (cd "$top/elsewhere" && env -i ROLLOVER_TEST_CLOCK="$CLOCK" LANG=C.UTF-8 WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all,err+eventlog \
        WINEDLLOVERRIDES="$WINEDLLOVERRIDES" timeout 120 "$(command -v wine)" "$exe" "$@" >"$top/out" 2>"$top/both" </dev/null)
}
rec() { # folder, arguments
    wine_tries "$top/both" rec_once "$@"
    ran=$?
    grep -F -- "$REPORTED" "$top/both" >"$top/reported"
    grep -vF -- "$REPORTED" "$top/both" >"$top/err"
    return $ran
}
# The same in the background, its output in $top/NAME.out and .err, wine's
# trace of the event log included.
rec_bg() { # name, arguments
    name=$1
    shift
    (cd "$top/elsewhere" && exec env -i ROLLOVER_TEST_CLOCK="$CLOCK" LANG=C.UTF-8 WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all,err+eventlog \
        WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$(command -v wine)" "$exe" "$@" >"$top/$name.out" 2>"$top/$name.err" </dev/null) &
}
hold() { # file, how long to keep it open (no time: locked until unhold), "alone" to share no deletion
    rm -f "$top/holder.out"
    (exec env -i WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all "$(command -v wine)" "$top/holder.exe" "$(winpath "$1")" ${2:+"$2"} ${3:+"$3"} \
        >"$top/holder.out" </dev/null) &
    holder=$!
    until_said "$top/holder.out" held || echo "FAIL: $1 could not be held"
}
unhold() { kill -9 "$holder" && { wait "$holder"; } 2>/dev/null; }
# shellcheck disable=SC2317
probe() { # lock file: the holder's status for it, 3 when another process holds it
    env -i WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all "$(command -v wine)" "$top/holder.exe" "$(winpath "$1")" probe </dev/null >/dev/null 2>&1
}
# shellcheck disable=SC2317
# Polls until another process holds each of these locks (at most 60 s).
until_held() { # lock files
    n=0
    for lock; do
        until probe "$lock"; [ $? -eq 3 ] || [ "$n" -ge 120 ]; do sleep 0.5 && n=$((n + 1)); done
        probe "$lock"
        [ $? -eq 3 ] || return 1
    done
}
# shellcheck disable=SC2317
# Gives a background event time to start and reach a lock it waits for,
# then tells whether it is still running.
still_waits() { # pid
    sleep 3
    kill -0 "$1" 2>/dev/null
}
# Polls until FILE holds TEXT (at most 60 s).
until_said() { # file, text
    n=0
    until grep -qF -- "$2" "$1" 2>/dev/null || [ $n -ge 600 ]; do sleep 0.1 && n=$((n + 1)); done
    grep -qF -- "$2" "$1"
}
# These run through check().
# shellcheck disable=SC2317
lines() { # file, its lines, CR LF ended
    file=$1
    shift
    printf '%s\r\n' "$@" >"$top/expected"
    cmp -s "$file" "$top/expected"
}
# shellcheck disable=SC2317
bytes() { # file, the bytes it must hold (a printf format)
    # shellcheck disable=SC2059
    printf "$2" >"$top/expected" && cmp -s "$1" "$top/expected"
}
# shellcheck disable=SC2317
# The status wanted, and nothing on stdout or stderr but for a failure; the
# event log holds the failure's line and nothing else.
ended() { # status, wanted
    [ "$1" -eq "$2" ] && { [ "$2" -eq 1 ] || { [ ! -s "$top/out" ] && [ ! -s "$top/err" ]; }; } && reported "$2" && return 0
    echo "status $1, not $2; stdout: $(cat "$top/out"); stderr: $(cat "$top/err"); event log: $(cat "$top/reported")"
    return 1
}
# shellcheck disable=SC2317
# For a failure (status 1) one entry in the event log, the last line on
# stderr, as wine's trace spells it (debugstr_w, which cuts a long one
# short with "..."); for any other status, none.
reported() { # status
    python3 - "$1" "$top/err" "$top/reported" <<'END'
import re, sys
status, err, reported = sys.argv[1], open(sys.argv[2], "rb").read(), open(sys.argv[3], "rb").read().decode()
def spelt(text):
    units = text.encode("utf-16-le")
    out = ""
    for i in range(0, len(units), 2):
        c = units[i] | units[i + 1] << 8
        out += {10: "\\n", 13: "\\r", 9: "\\t", 34: '\\"', 92: "\\\\"}.get(c, chr(c) if 32 <= c < 127 else "\\%04x" % c)
    return out
entries = [re.search(r'ReportEventW L"(.*)"(\.\.\.)?$', line) for line in reported.splitlines()]
if status != "1":
    sys.exit(1 if entries else 0)
def text(said):
    try:
        return said.decode("utf-8")
    except UnicodeDecodeError:
        return said.decode("cp1252")
# The last line, or all of them for a line said with the usage after it;
# the C library's text mode ended each with CR LF.
said = [line.rstrip(b"\r") for line in err.rstrip(b"\r\n").split(b"\n")]
wants = [spelt(text(said[-1])), spelt(text(b"\n".join(said)))]
found = len(entries) == 1 and entries[0]
sys.exit(0 if found and any(entries[0][1] == want or entries[0][2] and want.startswith(entries[0][1]) for want in wants) else 1)
END
}
# shellcheck disable=SC2317
lacks() { ! grep -qF -- "$1" "$2"; } # text, file
# shellcheck disable=SC2317
one_line() { [ "$(wc -l <"$top/err")" -eq 1 ] && grep -qF -- "$1" "$top/err"; }
# shellcheck disable=SC2012,SC2317 # the names are the test's own
listing() { [ "$(cd "$1" && LC_ALL=C ls -A | tr '\n' '|')" = "$2" ]; }
fresh() { # folder
    d=$top/$1
    mkdir -p "$d"
}

record_cases() { # the test-clock build of rollover-record.exe
    exe=$1
    top=$(mktemp -d)
    mkdir "$top/elsewhere"
    # A program that holds a lock as another event would, until it is
    # killed; or, given a time, only keeps the file open that long, as a
    # virus scanner or an indexer would, and with "alone" sharing no
    # deletion, as a viewer or a backup does; or, with "probe", tells
    # whether another process holds the lock of a file that is there: 0
    # free, 3 held, 4 no such file.
    cat >"$top/holder.c" <<'END'
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>
int wmain(int argc, wchar_t **argv)
{
    OVERLAPPED at = {0};
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (argc == 4 ? 0 : FILE_SHARE_DELETE);
    int probe = argc == 3 && wcscmp(argv[2], L"probe") == 0;
    HANDLE h = CreateFileW(argv[1], GENERIC_READ, share, NULL, probe ? OPEN_EXISTING : OPEN_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return probe && GetLastError() == ERROR_FILE_NOT_FOUND ? 4 : 2;
    if (probe)
        return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) ? 0
               : GetLastError() == ERROR_LOCK_VIOLATION                                         ? 3
                                                                                                : 2;
    if (argc == 2 && !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return 2;
    printf("held\n");
    fflush(stdout);
    Sleep(argc >= 3 ? (DWORD)_wtoi(argv[2]) : 120000);
    return 0;
}
END
    x86_64-w64-mingw32-gcc -municode "$top/holder.c" -o "$top/holder.exe"
    wineserver -p 60 </dev/null >/dev/null 2>&1

    # Texts that a shell or cmd would take apart, byte for byte, with a
    # job file in UTF-8 (its mark), in a folder and under names outside
    # any code page: the wide command line, the job file's path in UTF-8,
    # and its paths opened as UTF-8.
    group "texts run directly"
    fresh "Ordner ä 上海"
    printf '\357\273\277x\r\nx\r\nListe ü.txt\r\nListe ü.new\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    cp "$d/JOB.TXT" "$top/job.before"
    today >"$d/ROLLOVER.DAT"
    job=$(winpath "$d/JOB.TXT")
    long=$(printf '%0255d' 7)
    n=0
    set --
    # shellcheck disable=SC2016,SC1003
    for text in '100% done, %PATH% and %%' '!bang! ^caret ^^ & | < > ( ) $HOME' 'he said "hi" and "bye"' '"' \
        '  blanks at both ends  ' 'a tab	inside' 'back\slash\ and one at the end\' 'a\"b \\"c\\' '*.* and ?' \
        '-a leading dash' 'Übersicht 上海 😀 ā' '' "$long"; do
        n=$((n + 1))
        rec -- "$job" "n$n" "$text"
        check "a text run directly [$text]: status 0, nothing said" ended $? 0
        set -- "$@" "$text"
    done
    check "texts run directly: each byte for byte in the list" lines "$d/Liste ü.txt" "$@"
    rec -- "$job" 'ñ "q"' 'ñ "q" one'
    rec -- "$job" 'ñ "q"' 'ñ "q" two'
    check "a name outside ASCII and with quotes: its earlier line dropped" lines "$d/Liste ü.txt" "$@" 'ñ "q" two'
    check "texts run directly: the job file is only read" cmp -s "$d/JOB.TXT" "$top/job.before"
    check "texts run directly: only the list, the stamp, the log and the locks" listing "$d" \
        '.Liste ü.new.lock|.Liste ü.txt.lock|.ROLLOVER.DAT.lock|.ROLLOVER.DAT.owner|.ROLLOVER.LOG.lock|JOB.TXT|Liste ü.txt|ROLLOVER.DAT|ROLLOVER.LOG|'
    check "texts run directly: nothing where it was started" [ -z "$(ls -A "$top/elsewhere")" ]

    # A job file without the mark: its paths and the entries in the ANSI
    # code page (1252 here), a character it lacks refused, saying which,
    # before anything is touched, look-alikes included (ā is no a).
    group "an ANSI job file"
    fresh ansi
    printf 'x\r\nx\r\nListe \374.txt\r\nListe.new\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    today >"$d/ROLLOVER.DAT"
    rec -- "$(winpath "$d/JOB.TXT")" 'café' 'café: 5 € ü'
    check "an ANSI job file: status 0" ended $? 0
    check "an ANSI job file: its path and the entry in its code page" bytes "$d/Liste ü.txt" 'caf\351: 5 \200 \374\r\n'
    cp "$d/Liste ü.txt" "$top/list.before"
    while IFS='	' read -r what name text char; do
        rec -- "$(winpath "$d/JOB.TXT")" "$name" "$text"
        check "an ANSI job file, $what: status 1" ended $? 1
        check "an ANSI job file, $what: says which character" one_line "the $char, which the job file's code page (1252) can't hold"
        check "an ANSI job file, $what: the list is left alone" cmp -s "$d/Liste ü.txt" "$top/list.before"
    done <<'END'
a text in Chinese	x	上海	TEXT holds the character U+4E0A
a look-alike in the name	ā	x	NAME holds the character U+0101
a letter beyond 16 bits	x	😀	TEXT holds the character U+1F600
END

    # A job file without the mark whose lines are UTF-8 beyond ASCII, as
    # Notepad saves "UTF-8", would name other files in the ANSI code page
    # (LISTÃœ.TXT for LISTÜ.TXT): refused, nothing made. ASCII and ANSI
    # (Ü alone, byte DC, which is no UTF-8) are read as before, and so is
    # every job file by rollover.exe.
    group "job files without the mark"
    fresh nomark
    job=$(winpath "$d/JOB.TXT")
    while IFS='	' read -r what lines line; do
        # shellcheck disable=SC2059
        printf "$lines" >"$d/JOB.TXT"
        cp "$d/JOB.TXT" "$top/job.before"
        rec -- "$job"
        check "UTF-8 without the mark, $what: status 1, in the event log" ended $? 1
        check "UTF-8 without the mark, $what: one line, how to save it" \
            one_line "line $line is UTF-8, but the file lacks the UTF-8 byte-order mark and would be read in the ANSI code page (1252) as other letters: save it as \"UTF-8 with BOM\", or in ANSI; nothing was changed"
        check "UTF-8 without the mark, $what: nothing made, the job file left" listing "$d" 'JOB.TXT|'
        check "UTF-8 without the mark, $what: the job file only read" cmp -s "$d/JOB.TXT" "$top/job.before"
    done <<'END'
in the list's name	x\r\nx\r\nLIST\303\234.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n	3
in the entry's text	x\r\ncaf\303\251 \342\234\223\r\nLIST.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n	2
in the log's name	x\r\nx\r\nLIST.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\n\303\234.LOG\r\n	6
END
    printf 'x\r\nx\r\nLIST\303\234.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    rec -- "$job" alice "alice: back"
    check "UTF-8 without the mark, the entry given: status 1, refused all the same" ended $? 1
    check "UTF-8 without the mark, the entry given: nothing made" listing "$d" 'JOB.TXT|'
    printf 'x\r\nx \334ber\r\nLIST\334.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    rec -- "$job"
    check "ANSI, a lone DC: status 0" ended $? 0
    check "ANSI, a lone DC: the list named in the code page, the entry in its bytes" bytes "$d/LISTÜ.TXT" 'x \334ber\r\n'
    fresh nomark-ascii
    printf 'x\r\nx\r\nLIST.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    rec -- "$(winpath "$d/JOB.TXT")" 'café' 'café ü'
    check "ASCII alone: status 0" ended $? 0
    check "ASCII alone: the entry in the code page" bytes "$d/LIST.TXT" 'caf\351 \374\r\n'
    # rollover.exe reads such a file in the ANSI code page, as it always has.
    fresh nomark-rollover
    p=$(winpath "$d")
    printf 'x\r\nx\r\n%s\\LIST.TXT\r\n%s\\LIST\303\234.NEW\r\n%s\\ROLLOVER.DAT\r\n%s\\ROLLOVER.LOG\r\n' "$p" "$p" "$p" "$p" >"$d/JOB.TXT"
    (exe=$(dirname "$exe")/rollover-clock.exe && rec "$(winpath "$d/JOB.TXT")")
    check "rollover.exe, UTF-8 without the mark: status 99, its first day" ended $? 99
    check "rollover.exe, UTF-8 without the mark: the new list named in the code page" bytes "$d/LISTÃœ.NEW" 'x\r\n'

    # The shipped JOB.TXT carries the mark: any Unicode text is recorded
    # as given, in UTF-8, and its own entry after it.
    group "the shipped JOB.TXT"
    fresh shipped
    cp "$root/examples/JOB.TXT" "$d/JOB.TXT"
    rec -- "$(winpath "$d/JOB.TXT")" backup "backup Ωμέγα ✓"
    check "the shipped JOB.TXT, a Unicode text: status 0" ended $? 0
    check "the shipped JOB.TXT, a Unicode text: recorded in UTF-8" bytes "$d/LIST.TXT" 'backup \316\251\316\274\316\255\316\263\316\261 \342\234\223\r\n'
    rec -- "$(winpath "$d/JOB.TXT")"
    check "the shipped JOB.TXT, its own entry: status 0" ended $? 0
    check "the shipped JOB.TXT, its own entry: it replaces the text" lines "$d/LIST.TXT" "backup  finished 02:10, 14 GiB"

    # A new day keeps the finished day's list as LIST.TXT.YYYY-MM-DD, the
    # day of the stamp it replaces; a name that is taken is never written
    # over; --keep removes the oldest kept lists of this list alone.
    group "new days and kept lists"
    fresh days
    printf 'x\r\nx\r\nLIST.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    crlf "bob: out" "carol: in" >"$d/LIST.TXT"
    yesterday >"$d/ROLLOVER.DAT"
    job=$(winpath "$d/JOB.TXT")
    rec --status -- "$job" alice "alice: back"
    check "a new day: status 98 with --status" ended $? 98
    check "a new day: the finished day kept" lines "$d/LIST.TXT.2026-12-22" "bob: out" "carol: in"
    check "a new day: the list starts afresh" lines "$d/LIST.TXT" "alice: back"
    check "a new day: today's stamp stored" bytes "$d/ROLLOVER.DAT" '\224\355\001\000'
    rec --status -- "$job" dave "dave: in"
    check "the same day: status 99 with --status" ended $? 99
    yesterday >"$d/ROLLOVER.DAT"
    crlf "someone else's" >"$d/OTHER.TXT.2026-12-21"
    rec -- "$job" erin "erin: out"
    check "a kept name taken: status 0" ended $? 0
    check "a kept name taken: the next free name" lines "$d/LIST.TXT.2026-12-22.2" "alice: back" "dave: in"
    check "a kept name taken: never written over" lines "$d/LIST.TXT.2026-12-22" "bob: out" "carol: in"
    yesterday >"$d/ROLLOVER.DAT"
    rec --keep 1 -- "$job" fay "fay: in"
    check "--keep 1: status 0" ended $? 0
    check "--keep 1: the newest kept list alone is left, and no other list's" listing "$d" \
        '.LIST.NEW.lock|.LIST.TXT.lock|.ROLLOVER.DAT.lock|.ROLLOVER.DAT.owner|.ROLLOVER.LOG.lock|JOB.TXT|LIST.TXT|LIST.TXT.2026-12-22.3|OTHER.TXT.2026-12-21|ROLLOVER.DAT|ROLLOVER.LOG|'
    # The list an event has just kept is the newest, whatever its name: it
    # is never the one removed, though LIST.TXT.2026-12-22.3 sorts after it.
    yesterday >"$d/ROLLOVER.DAT"
    rec --keep 1 -- "$job" gus "gus: in"
    check "--keep 1, the list just kept under a name that sorts first: status 0" ended $? 0
    check "--keep 1, the list just kept: it is the one left" listing "$d" \
        '.LIST.NEW.lock|.LIST.TXT.lock|.ROLLOVER.DAT.lock|.ROLLOVER.DAT.owner|.ROLLOVER.LOG.lock|JOB.TXT|LIST.TXT|LIST.TXT.2026-12-22|OTHER.TXT.2026-12-21|ROLLOVER.DAT|ROLLOVER.LOG|'
    check "--keep 1, the list just kept: it holds the finished day" lines "$d/LIST.TXT.2026-12-22" "fay: in"
    # A linked list is replaced where the link leads, and its day kept there.
    fresh linked/jobs
    mkdir "$top/linked/shared"
    crlf "bob: out" >"$top/linked/shared/list.txt"
    ln -s ../shared/list.txt "$d/LIST.TXT"
    printf 'x\r\nx\r\nLIST.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    yesterday >"$d/ROLLOVER.DAT"
    rec -- "$(winpath "$d/JOB.TXT")" alice "alice: back"
    check "a linked list: status 0" ended $? 0
    check "a linked list: the link is left" [ "$(readlink "$d/LIST.TXT")" = ../shared/list.txt ]
    check "a linked list: the list it leads to is replaced" lines "$top/linked/shared/list.txt" "alice: back"
    check "a linked list: its day is kept beside it" lines "$top/linked/shared/list.txt.2026-12-22" "bob: out"

    # Locks, hidden beside each file (.LIST.TXT.lock). One held by another
    # process is waited for, and given up after --wait; the wait is said only
    # on a terminal, and stderr here is a file, so the one line is that it
    # gave up. One of the old names (LIST.TXT.lock), which an event of an
    # earlier version holds, is waited for too, then removed. One held by an
    # event that was killed (Task Manager's End task) is free at once;
    # events that share only the list's lock, with its other files spelt in
    # another case, take the locks in one order (case aside: .LIST.NEW.lock,
    # .LIST.TXT.lock, .ROLLOVER.DAT.lock, .ROLLOVER.LOG.lock), so that an
    # event that waits for the first holds none. A list that another program
    # has open can't be renamed over, for as long as it is open.
    group "locks"
    fresh locks
    printf 'x\r\nx\r\nLIST.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    printf 'x\r\nx\r\nLIST.TXT\r\nlist.new\r\nrollover.dat\r\nrollover.log\r\n' >"$d/CASE.TXT"
    printf 'x\r\nx\r\nLIST.TXT\r\nOTHER.NEW\r\nOTHER.DAT\r\nOTHER.LOG\r\n' >"$d/OTHER.TXT"
    crlf "bob: out" >"$d/LIST.TXT"
    today >"$d/ROLLOVER.DAT"
    job=$(winpath "$d/JOB.TXT")
    for lock in .LIST.TXT.lock LIST.TXT.lock; do
        hold "$d/$lock"
        began=$(date +%s)
        rec --wait 3 -- "$job" alice "alice: back"
        check "a held lock $lock: status 1" ended $? 1
        check "a held lock $lock: it waited" [ $(($(date +%s) - began)) -ge 3 ]
        check "a held lock $lock: nothing said of the wait, stderr being no terminal" lacks "waiting for the lock" "$top/err"
        check "a held lock $lock: one line in all, that it gave up, naming the lock" \
            one_line "another event has held the lock $(winpath "$d/$lock") for 3 seconds"
        check "a held lock $lock: the list is left alone" lines "$d/LIST.TXT" "bob: out"
        unhold
    done
    check "a held old lock: left while it was held" [ -f "$d/LIST.TXT.lock" ]
    # The last lock in order held: the event holds the three before it, and
    # waits, saying nothing.
    hold "$d/.ROLLOVER.LOG.lock"
    rec_bg killed --wait 60 -- "$job" killed "killed: never"
    killed=$!
    check "a killed event: it holds the locks before the held one" until_held "$d/.LIST.NEW.lock" "$d/.LIST.TXT.lock" "$d/.ROLLOVER.DAT.lock"
    check "a killed event: it waits for the held one" still_waits $killed
    check "a killed event: nothing said while it waits" [ ! -s "$top/killed.err" ]
    kill -9 $killed
    { wait $killed; } 2>/dev/null
    check "a killed event: killed" [ $? -ne 0 ]
    unhold
    rec --wait 5 -- "$job" carol "carol: in"
    check "after a killed event: the next one runs at once" ended $? 0
    check "after a killed event: its entry is added" lines "$d/LIST.TXT" "bob: out" "carol: in"
    check "after a killed event: the old lock, taken, is removed" [ ! -e "$d/LIST.TXT.lock" ]
    hold "$d/.LIST.NEW.lock"
    rec_bg cased --wait 60 -- "$(winpath "$d/CASE.TXT")" dave "dave: in"
    cased=$!
    check "names in another case: the event waits for the new list's lock" still_waits $cased
    rec --wait 3 -- "$(winpath "$d/OTHER.TXT")" erin "erin: out"
    check "names in another case: it holds no lock while it waits, the list's included" ended $? 0
    unhold
    wait $cased
    cased=$?
    check "names in another case: the waiting event ends well" [ $cased -eq 0 ]
    check "names in another case: nothing said while it waited" [ -z "$(cat "$top/cased.out" && grep -vF -- "$REPORTED" "$top/cased.err")" ]
    check "names in another case: nothing in the event log" lacks "$REPORTED" "$top/cased.err"
    check "names in another case: both entries, the waiting one last" lines "$d/LIST.TXT" "bob: out" "carol: in" "erin: out" "dave: in"
    hold "$d/LIST.TXT" 1500
    rec -- "$job" frank "frank: in"
    check "a list open elsewhere for a moment: the move waits for it, status 0" ended $? 0
    check "a list open elsewhere for a moment: the entry is added" \
        lines "$d/LIST.TXT" "bob: out" "carol: in" "erin: out" "dave: in" "frank: in"
    wait "$holder"
    # Held open past the two seconds every rename is given, sharing no
    # deletion: the move waits for it up to --wait, then fails as a move
    # does; a list that can't be replaced at all is not waited for.
    hold "$d/LIST.TXT" 4000 alone
    began=$(date +%s)
    rec -- "$job" gina "gina: in"
    check "a list held open for four seconds: status 0, nothing said" ended $? 0
    check "a list held open for four seconds: the move waited for it" [ $(($(date +%s) - began)) -ge 3 ]
    check "a list held open for four seconds: the entry is added" \
        lines "$d/LIST.TXT" "bob: out" "carol: in" "erin: out" "dave: in" "frank: in" "gina: in"
    wait "$holder"
    cp "$d/LIST.TXT" "$top/list.before"
    hold "$d/LIST.TXT" 60000 alone
    rec --wait 1 -- "$job" hank "hank: out"
    check "a list held open past --wait: status 1, in the event log" ended $? 1
    check "a list held open past --wait: one line, that the move failed" one_line "can't move the new list"
    check "a list held open past --wait: the list is left alone" cmp -s "$d/LIST.TXT" "$top/list.before"
    check "a list held open past --wait: no new list left" [ ! -e "$d/LIST.NEW" ]
    unhold
    if chattr +i "$d/LIST.TXT" 2>/dev/null; then
        began=$(date +%s)
        rec -- "$job" ivy "ivy: in"
        check "an immutable list: status 1" ended $? 1
        check "an immutable list: not waited for" [ $(($(date +%s) - began)) -lt 30 ]
        chattr -i "$d/LIST.TXT"
        check "an immutable list: left alone" cmp -s "$d/LIST.TXT" "$top/list.before"
    else
        echo "skipped: an immutable list (chattr +i refused here)"
    fi

    # --locked: the locks taken as for an event, then the command run in the
    # caller's folder, whatever the job file's, and its status passed on; the
    # job file's relative path is the caller's too. A lock held elsewhere
    # past --wait: the command is not run.
    group "--locked"
    fresh locked
    printf 'x\r\nx\r\nLIST.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    crlf "bob: out" >"$d/LIST.TXT"
    today >"$d/ROLLOVER.DAT"
    cp "$d/LIST.TXT" "$top/list.before"
    for code in 4 0; do
        rm -f "$top/elsewhere/MADE.TXT"
        rec --locked "$(winpath "$d/JOB.TXT")" -- cmd /c "cd>MADE.TXT& exit $code"
        check "--locked, a command that exits $code: status $code, nothing said" ended $? $code
        check "--locked, a command that exits $code: it ran in the caller's folder" lines "$top/elsewhere/MADE.TXT" "$(winpath "$top/elsewhere")"
    done
    rm -f "$top/elsewhere/MADE.TXT"
    for lock in .LIST.NEW.lock .LIST.TXT.lock .ROLLOVER.DAT.lock .ROLLOVER.LOG.lock; do
        rec --locked '..\locked\JOB.TXT' -- "$(winpath "$top/holder.exe")" "$(winpath "$d/$lock")" probe
        check "--locked, the job file's path from the caller's folder: $lock held while the command runs" ended $? 3
    done
    check "--locked: the list is left alone" cmp -s "$d/LIST.TXT" "$top/list.before"
    check "--locked: the folder holds the job's files and the hidden locks" listing "$d" \
        '.LIST.NEW.lock|.LIST.TXT.lock|.ROLLOVER.DAT.lock|.ROLLOVER.LOG.lock|JOB.TXT|LIST.TXT|ROLLOVER.DAT|'
    hold "$d/.ROLLOVER.DAT.lock"
    rec --wait 1 --locked "$(winpath "$d/JOB.TXT")" -- cmd /c "cd>MADE.TXT& exit 4"
    check "--locked, a lock held past --wait: status 1" ended $? 1
    check "--locked, a lock held past --wait: one line, the command not run" \
        one_line "another event has held the lock $(winpath "$d/.ROLLOVER.DAT.lock") for 1 second; the command was not run"
    check "--locked, a lock held past --wait: nothing ran" [ ! -e "$top/elsewhere/MADE.TXT" ]
    unhold

    # Eight events at once, each with its own entry.
    group "eight events at once"
    fresh crowd
    printf 'x\r\nx\r\nLIST.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/JOB.TXT"
    crlf "bob: out" "carol: in" >"$d/LIST.TXT"
    today >"$d/ROLLOVER.DAT"
    pids=
    for i in 1 2 3 4 5 6 7 8; do
        rec_bg "crowd$i" -- "$(winpath "$d/JOB.TXT")" "e$i" "event $i: done"
        pids="$pids $!"
    done
    crowd=0
    for pid in $pids; do wait "$pid" || crowd=1; done
    check "eight at once: each exits 0" [ $crowd -eq 0 ]
    check "eight at once: nothing said" [ -z "$(cat "$top"/crowd*.out "$top"/crowd*.err)" ]
    check "eight at once: all eight whole lines after the first two" \
        [ "$(tail -n +3 "$d/LIST.TXT" | sort)" = "$(for i in 1 2 3 4 5 6 7 8; do printf 'event %s: done\r\n' $i; done)" ]
    check "eight at once: the first lines kept" [ "$(head -n 2 "$d/LIST.TXT")" = "$(printf 'bob: out\r\ncarol: in\r')" ]

    # Windows' own cases of what is refused, or left by earlier versions.
    group "refusals, and what earlier versions leave"
    fresh refused
    crlf "bob: out" >"$d/LIST.TXT"
    printf 'x\r\nx\r\nNUL\r\nLIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/DEVICE.TXT"
    rec -- "$(winpath "$d/DEVICE.TXT")" alice "alice: back"
    check "the data file NUL: status 1" ended $? 1
    check "the data file NUL: refused, saying why" one_line "the data file NUL is not a plain file (a device or a FIFO)"
    printf 'x\r\nx\r\nLIST.TXT\r\nZ:\\dev\\shm\\LIST.NEW\r\nROLLOVER.DAT\r\nROLLOVER.LOG\r\n' >"$d/ELSEWHERE.TXT"
    if [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$d")" ]; then
        rec -- "$(winpath "$d/ELSEWHERE.TXT")" alice "alice: back"
        check "a new list on another file system: status 1" ended $? 1
        check "a new list on another file system: refused, saying why" one_line "is on another file system than the list"
    else
        echo "skipped: a new list on another file system (/dev/shm is on the list's)"
    fi
    check "refused: nothing touched" listing "$d" 'DEVICE.TXT|ELSEWHERE.TXT|LIST.TXT|'
    printf 'x\r\nx\r\nLIST.TXT\r\nLIST.NEW\r\nROLLOVER.DAT\r\nNUL\r\n' >"$d/JOB.TXT"
    mkdir "$d/LIST.TXT.lock"
    rec -- "$(winpath "$d/JOB.TXT")" alice "alice: back"
    check "an earlier DAILY.BAT's lock folder and a log on NUL: status 0" ended $? 0
    check "an earlier DAILY.BAT's lock folder: removed, and no lock of its name made" [ ! -e "$d/LIST.TXT.lock" ]
    check "an earlier DAILY.BAT's lock folder: the list's hidden lock made instead" [ -f "$d/.LIST.TXT.lock" ]
    check "a log on NUL: the entry added" lines "$d/LIST.TXT" "bob: out" "alice: back"
    check "a log on NUL: no lock beside it, the other files' locks alone" listing "$d" \
        '.LIST.NEW.lock|.LIST.TXT.lock|.ROLLOVER.DAT.lock|.ROLLOVER.DAT.owner|DEVICE.TXT|ELSEWHERE.TXT|JOB.TXT|LIST.TXT|ROLLOVER.DAT|'
    group ""
    rm -rf "$top"
}

status=0
for build in windows:64 windows-i686:32; do
    b=build/${build%%:*}
    echo "== end-to-end table against rollover.exe, ${build#*:}-bit"
    e2e=0
    build/test/tests/e2e_test --windows "$b/rollover.exe" "$b/tests/rollover-clock.exe" >"$b/e2e.log" 2>&1 || e2e=$?
    cat "$b/e2e.log"
    if [ "$e2e" -ne 0 ]; then
        status=1
        rerun_traced "$b/e2e.log" build/test/tests/e2e_test --windows --emulator "sh $root/tests/traced.sh wine" \
            "$b/rollover.exe" "$b/tests/rollover-clock.exe"
    fi
done
for bits in 64 32; do
    b=build/windows
    [ $bits = 64 ] || b=build/windows-i686
    echo "== rollover-record.exe, $bits-bit, run directly"
    (set +e && record_cases "$root/$b/tests/rollover-record-clock.exe" && summary) || status=1
done
echo "== DAILY.BAT under wine cmd"
sh tests/daily_bat_test.sh examples/DAILY.BAT build/windows/tests/rollover-record-clock.exe || status=1
wineserver -k || true
exit $status

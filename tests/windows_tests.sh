#!/bin/sh
# The Windows builds under wine: cross-builds rollover.exe for 64-bit and
# 32-bit Windows, runs the end-to-end table against each and the batch-file
# calling job against the 64-bit one, and packs the ZIP. Needs the Linux test
# build first (cmake --workflow --preset test), whose e2e_test drives the
# runs, and wine with its 32-bit part (wine32:i386); a table that fails has
# its failed tests run again with wine's file trace (rerun_traced, check.sh).
# Run from the source folder.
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
want = ["DAILY.BAT", "JOB.TXT", "LICENSE.txt", "rollover.exe", "rollover.txt"]
problems = [] if sorted(files) == want else ["holds %s, not %s" % (sorted(files), want)]
if b"Permission is hereby granted" not in files.get("LICENSE.txt", b""):
    problems.append("LICENSE.txt lacks the license text")
footer = files.get("rollover.txt", b"").rstrip().split(b"\r\n")[-1]
if not footer.startswith(b"rollover ") or b"Debian" in footer or b"Linux" in footer:
    problems.append("rollover.txt ends with %r" % footer)
print("%s: %s" % (sys.argv[1], "; ".join(problems) or "the license, the manual and the batch job"))
sys.exit(1 if problems else 0)
EOF
# Linked statically, each rollover.exe imports from the system's DLLs alone.
for build in windows:x86_64 windows-i686:i686; do
    exe=build/${build%%:*}/rollover.exe
    dlls=$("${build#*:}-w64-mingw32-objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort | tr '\n' ' ')
    if [ "$dlls" != "KERNEL32.DLL MSVCRT.DLL " ]; then
        echo "$exe imports $dlls, not KERNEL32.DLL and MSVCRT.DLL alone"
        exit 1
    fi
    echo "$exe imports $dlls"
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
echo "== DAILY.BAT under wine cmd"
sh tests/daily_bat_test.sh examples/DAILY.BAT build/windows/tests/rollover-clock.exe || status=1
wineserver -k || true
exit $status

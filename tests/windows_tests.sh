#!/bin/sh
# The Windows build under wine: cross-builds rollover.exe, runs the
# end-to-end table against it and the batch-file calling job, and packs the
# ZIP. Needs the Linux test build first (cmake --workflow --preset test),
# whose e2e_test drives the runs. Run from the source folder.
set -eu
cmake --workflow --preset windows >/dev/null
(cd build/windows && rm -f rollover-*.zip && cpack -G ZIP >/dev/null && ls rollover-*.zip)
x86_64-w64-mingw32-objdump -p build/windows/rollover.exe | sed -n 's/^\tDLL Name: /rollover.exe needs only: /p'

WINEPREFIX=$(pwd)/build/wine
WINEDEBUG=-all
# No Mono or Gecko: a console program needs neither, and their installers
# would ask on a screen there isn't.
WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
[ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
wineserver -w

status=0
echo "== end-to-end table against rollover.exe"
build/test/tests/e2e_test --windows build/windows/rollover.exe || status=1
echo "== DAILY.BAT under wine cmd"
sh tests/daily_bat_test.sh examples/DAILY.BAT build/windows/rollover.exe || status=1
wineserver -k || true
exit $status

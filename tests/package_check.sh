#!/bin/sh
# Builds the Debian package, installs it, runs the installed rollover from
# PATH on the example job, finds its manual page, and removes the package.
# Needs root (dpkg -i). Run from the source folder.
set -eu
cmake --workflow --preset release >/dev/null
(cd build/release && rm -f rollover_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/release/rollover_*.deb)
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Maintainer\|Section\):/  &/p'
dpkg -i "$deb" >/dev/null
trap 'dpkg -r rollover >/dev/null' EXIT

failed=0
check() { # what, command...
    what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=$((failed + 1)); fi
}
check "rollover on PATH is the package's" [ "$(command -v rollover)" = /usr/bin/rollover ]
work=$(mktemp -d)
cp /usr/share/doc/rollover/examples/job.txt /usr/share/doc/rollover/examples/list.txt "$work"
status=0
(cd "$work" && rollover job.txt) || status=$?
check "the example job runs: status 99" [ "$status" -eq 99 ]
check "its log begins with the entry name" [ "$(head -n 1 "$work/rollover.log" | tr -d '\r')" = backup ]
check "its new list ends with the entry text" [ "$(tail -n 1 "$work/list.new" | tr -d '\r')" = "backup  finished 02:10, 14 GiB" ]
rm -rf "$work"
check "man -w finds the page" [ "$(man -w rollover)" = /usr/share/man/man1/rollover.1.gz ]
check "the shell calling job is installed" [ -x /usr/share/doc/rollover/examples/daily.sh ]
trap - EXIT
dpkg -r rollover >/dev/null
check "the package is removed" [ ! -e /usr/bin/rollover ]
[ "$failed" -eq 0 ] && echo "package: all checks passed"
[ "$failed" -eq 0 ]

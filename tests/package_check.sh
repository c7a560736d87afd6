#!/bin/sh
# Builds the Debian package, installs it, runs the installed rollover from
# PATH on the example job, finds its manual page and copyright file, and
# removes the package. A rollover installed before is never removed or
# replaced: then, and when not run as root, the package is only unpacked
# into a temporary folder (dpkg-deb -x) and checked there.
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
    trap 'rm -rf "$work"' EXIT
else
    dpkg -i "$deb" >/dev/null
    trap 'dpkg -r rollover >/dev/null; rm -rf "$work"' EXIT
    rollover=rollover
fi

failed=0
check() { # what, command...
    what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=$((failed + 1)); fi
}
[ -n "$root" ] || check "rollover on PATH is the package's" [ "$(command -v rollover)" = /usr/bin/rollover ]
mkdir "$work/run"
cp "$root/usr/share/doc/rollover/examples/job.txt" "$root/usr/share/doc/rollover/examples/list.txt" "$work/run"
status=0
(cd "$work/run" && "$rollover" job.txt) || status=$?
check "the example job runs: status 99" [ "$status" -eq 99 ]
check "its log begins with the entry name" [ "$(head -n 1 "$work/run/rollover.log" | tr -d '\r')" = backup ]
check "its new list ends with the entry text" [ "$(tail -n 1 "$work/run/list.new" | tr -d '\r')" = "backup  finished 02:10, 14 GiB" ]
if [ -n "$root" ]; then
    # shellcheck disable=SC2016 # $1 is the inner shell's
    check "the manual page in the package reads" sh -c 'man -l -P cat "$1" | grep -q "^NAME"' _ "$root/usr/share/man/man1/rollover.1.gz"
else
    check "man -w finds the page" [ "$(man -w rollover)" = /usr/share/man/man1/rollover.1.gz ]
fi
check "the copyright file is machine-readable" grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$root/usr/share/doc/rollover/copyright"
check "the copyright file holds the license" grep -q '^License: Expat$' "$root/usr/share/doc/rollover/copyright"
check "the shell calling job is installed" [ -x "$root/usr/share/doc/rollover/examples/daily.sh" ]
if [ -z "$root" ]; then
    trap 'rm -rf "$work"' EXIT
    dpkg -r rollover >/dev/null
    check "the package is removed" [ ! -e /usr/bin/rollover ]
fi
[ "$failed" -eq 0 ] && echo "package: all checks passed"
[ "$failed" -eq 0 ]

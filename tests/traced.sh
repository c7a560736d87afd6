#!/bin/sh
# An emulator run with its tracing on, as e2e_test's launcher: the trace of
# each run goes to $TRACES/FOLDER.PID, FOLDER being the case's folder (the
# run's current one), so that a failed case's trace is found by the folder it
# kept. Its path goes into --emulator's words, so it holds no blank.
#   TRACES=DIR e2e_test --emulator 'sh .../traced.sh qemu-aarch64 -L SYSROOT' ...
#   TRACES=DIR e2e_test --windows --emulator 'sh .../traced.sh wine' ...
set -eu
case $1 in
wine)
    # Wine traces to its standard error, which then holds the tool's too.
    WINEDEBUG=warn+file exec "$@" 2>"$TRACES/${PWD##*/}.$$"
    ;;
*)
    QEMU_STRACE=1 QEMU_LOG_FILENAME="$TRACES/${PWD##*/}.%d" exec "$@"
    ;;
esac

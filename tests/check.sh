# shellcheck shell=sh
# Helpers for the shell tests, sourced: count checks and compare bytes.
passed=0
failed=0

crlf() { printf '%s\r\n' "$@"; }

check() { # what, command...
    check_what=$1
    shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $check_what"; fi
}

same() { # file, expected bytes (a printf format)
    # shellcheck disable=SC2059
    printf "$2" > expected && cmp -s "$1" expected
}

summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# A run of wine, started again when wine couldn't start its program at all:
# now and then, on a busy machine, its loader and then its start.exe fail
# for a program that starts at every other try, and its standard error
# (FILE) begins with what start.exe says. The program never ran, so it is
# started again, twice at most. The status is the last run's.
wine_tries() { # FILE, the command that runs wine...
    tries_err=$1
    shift
    tries=0
    while :; do
        if "$@"; then tries_ran=0; else tries_ran=$?; fi
        tries=$((tries + 1))
        [ "$tries" -lt 3 ] && head -n 1 "$tries_err" |
            grep -q '^Application could not be started, or no application associated with the specified file\.$' || return "$tries_ran"
        echo "wine couldn't start its program; started again"
    done
}

# After a failed run of an emulated end-to-end table, its output in LOG: its
# failed tests run again with the emulator's tracing on (tests/traced.sh in
# the command), so that a flake of the emulator can be told from a fault of
# the tool; for a case that fails again, the end of its trace.
rerun_traced() { # LOG, the command that runs the table traced...
    log=$1
    shift
    tests=$(sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' "$log" | paste -sd: -)
    [ -n "$tests" ] || return 0
    TRACES=$(dirname "$log")/traces
    rm -rf "$TRACES" && mkdir "$TRACES" && export TRACES
    if "$@" --gtest_filter="$tests" >"$TRACES/e2e.log" 2>&1; then
        echo "run again traced, $tests passed: the first failure was the emulator's"
        return 0
    fi
    echo "run again traced ($TRACES), $tests: these failed again"
    sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/    \1/p' "$TRACES/e2e.log"
    sed -n 's/^files kept in //p' "$TRACES/e2e.log" | while IFS= read -r kept; do
        # shellcheck disable=SC2012 # the newest trace of the case's folder
        trace=$(ls -t "$TRACES/${kept##*/}".* 2>/dev/null | head -n 1)
        [ -z "$trace" ] || { echo "--- the end of $trace, the trace of $kept:" && tail -n 100 "$trace"; }
    done
}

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

# The checks of the shell tests run under Wine: `. expect.sh`, then `expect NAME EXPECTED ACTUAL`
# for each, and `exit $((failures > 0))` at the end.
failures=0
expect() {  # expect NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    else
        printf 'ok   %s\n' "$1"
    fi
}

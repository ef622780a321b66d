#!/usr/bin/env bash
# dialmeter-ini.exe under Wine, called from Linux as scripts call it: its output is UTF-8 bytes
# that compare with Linux strings, its files are Windows-1251, its exit status as documented.
#   ini_tool_under_wine.sh DIALMETER_INI_EXE
set -uo pipefail
exe=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-ini-wine.XXXXXX")
trap 'rm -rf "$dir"' EXIT
failures=0

ini() { timeout 120 wine "$exe" "$@"; }

expect() {  # expect NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    else
        printf 'ok   %s\n' "$1"
    fi
}

# A program folder whose name needs the ANSI code page, a file in Windows-1251.
mkdir "$dir/Счётчик"
file="$dir/Счётчик/Data.ini"
printf '[general]\r\nsumma=12340\r\nName=\xcf\xf0\xe8\xe2\xe5\xf2\r\n' > "$file"

expect "get prints the value in UTF-8" "$(printf '12340\nx')" "$(ini get "$file" General Summa; echo x)"
expect "get converts from Windows-1251" "Привет" "$(ini get "$file" General Name)"
expect "get of a missing key" "Нет ключа" "$(ini get "$file" General Total)"
ini get "$file" General Total >/dev/null
expect "get exits 0" 0 $?

ini set "$file" General Name "Счёт"
expect "set exits 0" 0 $?
expect "set stores Windows-1251" "$(printf 'Name=\xd1\xf7\xb8\xf2\r')" "$(grep -a '^Name=' "$file")"
expect "set reads back" "Счёт" "$(ini get "$file" General Name)"

before=$(od -c "$file")
ini set "$file" General Summa "" 2>/dev/null
expect "set of an empty value exits 1" 1 $?
expect "set of an empty value stores nothing" "$before" "$(od -c "$file")"

ini get "$file" General >/dev/null 2>&1
expect "wrong usage exits 2" 2 $?

ini get "$dir/日本/Data.ini" General Summa >/dev/null 2>&1
expect "a name outside the code page exits 1" 1 $?

exit $((failures > 0))

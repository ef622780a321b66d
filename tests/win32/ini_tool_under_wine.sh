#!/usr/bin/env bash
# dialmeter-ini.exe under Wine, called from Linux as scripts call it: its output is UTF-8 bytes
# that compare with Linux strings, its files are in the ANSI code page, its exit status as
# documented. It runs in with-wine's Russian prefix (code page 1251) and in its English one
# (LANG=en_US.UTF-8, code page 1252), where the tool's own Russian texts still come out whole.
#   ini_tool_under_wine.sh DIALMETER_INI_EXE TARIFF_FIXTURES_FOLDER
set -uo pipefail
exe=$1
fixtures=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-ini-wine.XXXXXX")
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/expect.sh"
# The texts as written, in either Windows; the cases in Russian ask for it.
export LANGUAGE=C

ini() { timeout 120 wine "$exe" "$@"; }


# Names and words of the code page, and their bytes in it; the user's decimal separator.
case "${LANG:-}" in
    ru_RU*)
        code_page=Windows-1251 folder_name=Счётчик decimal=,
        word=Привет word_bytes='\xcf\xf0\xe8\xe2\xe5\xf2' other=Счёт other_bytes='\xd1\xf7\xb8\xf2' ;;
    *)
        code_page=Windows-1252 folder_name=Zähler decimal=.
        word=Grüße word_bytes='Gr\xfc\xdfe' other=Maß other_bytes='Ma\xdf' ;;
esac

# A program folder whose name needs the ANSI code page, a file in it.
mkdir "$dir/$folder_name"
file="$dir/$folder_name/Data.ini"
printf "[general]\\r\\nsumma=12340\\r\\nName=$word_bytes\\r\\n" > "$file"

expect "get prints the value in UTF-8" "$(printf '12340\nx')" "$(ini get "$file" General Summa; echo x)"
expect "get converts from $code_page" "$word" "$(ini get "$file" General Name)"
expect "get of a missing key" "Нет ключа" "$(ini get "$file" General Total 2>/dev/null)"
ini get "$file" General Summa >/dev/null
expect "get exits 0" 0 $?
ini get "$file" General Total >/dev/null 2>&1
expect "get of a missing key exits 1" 1 $?
expect "get of a missing file prints the default" "Нет ключа" "$(ini get "$dir/none.ini" General Summa 2>/dev/null)"
ini get "$dir/none.ini" General Summa >/dev/null 2>&1
expect "get of a missing file exits 2" 2 $?
expect "get of a missing file says so" "dialmeter-ini: $dir/none.ini: no such file" "$(ini get "$dir/none.ini" General Summa 2>&1 >/dev/null)"
ini get "$dir" General Summa >/dev/null 2>&1
expect "get of a folder exits 2" 2 $?
# kernel32 looks for a bare name in the Windows folder: the tool hands it the full name.
expect "get of a name relative to the current folder" "12340" "$(cd "$dir/$folder_name" && ini get Data.ini General Summa)"

ini set "$file" General Name "$other"
expect "set exits 0" 0 $?
expect "set stores $code_page" "$(printf "Name=$other_bytes\\r")" "$(grep -a '^Name=' "$file")"
expect "set reads back" "$other" "$(ini get "$file" General Name)"

before=$(od -c "$file")
ini set "$file" General Summa "" 2>/dev/null
expect "set of an empty value exits 1" 1 $?
expect "set of an empty value stores nothing" "$before" "$(od -c "$file")"

ini get "$file" General >/dev/null 2>&1
expect "wrong usage exits 2" 2 $?
ini --frobnicate >/dev/null 2>&1
expect "an unknown option exits 2" 2 $?
expect "help goes to standard output" "usage: dialmeter-ini get FILE SECTION KEY" "$(ini --help | head -1)"
expect "version" "dialmeter-ini $(sed -n '1s/^dialmeter (\([0-9.]*\)).*/\1/p' "$(dirname "$0")/../../debian/changelog")" "$(ini --version)"

ini get "$dir/日本/Data.ini" General Summa >/dev/null 2>&1
expect "a name outside the code page exits 2" 2 $?
ini set "$dir/日本/Data.ini" General Summa 5 >/dev/null 2>&1
expect "and a store there exits 1" 1 $?

before=$(od -c "$file")
expect "a value outside the code page is refused" \
    'dialmeter-ini: nothing stored: "日" (U+65E5) cannot be written in '"$code_page"', the file'"'"'s code page' \
    "$(ini set "$file" General Note 日本 2>&1)"
expect "and nothing is stored" "$before" "$(od -c "$file")"
ini set "$dir/nodir/x.ini" General Summa 5 >/dev/null 2>&1
expect "a store into a missing folder exits 1" 1 $?
message=$(ini set "$dir/nodir/x.ini" General Summa 5 2>&1)
case "$message" in
    *"there was no file, and none was made") expect "the failed store says why" ok ok ;;
    *) expect "the failed store says why" "...: REASON; there was no file, and none was made" "$message" ;;
esac

# Wine shows a file without write permission as read-only, root's too.
cp "$file" "$dir/read-only.ini"
chmod a-w "$dir/read-only.ini"
message=$(ini set "$dir/read-only.ini" General Summa 5 2>&1)
case "$message" in
    *": "?*"; the file is as it was") expect "a store into a read-only file says why" ok ok ;;
    *) expect "a store into a read-only file says why" "...: REASON; the file is as it was" "$message" ;;
esac
expect "and leaves it" "$(od -c "$file")" "$(od -c "$dir/read-only.ini")"

# check, tariff and tariff set on the fixtures of tests/tariff, read by kernel32. They are
# Windows-1251 files: under another code page those with Cyrillic in them read otherwise.
for ini_file in "$fixtures"/*.ini; do
    name=$(basename "$ini_file" .ini)
    if [ "$code_page" != Windows-1251 ] && LC_ALL=C grep -q '[^ -~[:space:]]' "$ini_file" &&
        ! [ -f "$fixtures/$name.win32.check" ]; then
        continue
    fi
    report="$fixtures/$name.check"
    [ -f "$fixtures/$name.win32.check" ] && report="$fixtures/$name.win32.check"
    actual=$(cd "$fixtures" && ini check "$name.ini"; echo "status $?")
    status=0
    grep -q '^0 errors' "$report" || status=1
    expect "check $name" "$(sed "s/Windows-1251/$code_page/" "$report"; echo "status $status")" "$actual"
done
cp "$fixtures/clean.ini" "$dir/Data.ini"
expect "tariff shows the rates in the user's forms" "$(printf '    8'; for _ in 1 2 3 4 5 6 7; do printf '     30%s00' "$decimal"; done)" \
    "$(ini tariff "$dir/Data.ini" | sed -n 12p)"
expect "tariff set takes the rate as the grid shows it" "20 rates set in $dir/Data.ini" \
    "$(ini tariff "$dir/Data.ini" set Pn-Pt 19-22 24 | tail -n 1 | tr -d '\r')"
expect "the rates read back through kernel32" "2400 3000" \
    "$(ini get "$dir/Data.ini" Stoimost Cht20 | tr -d '\r') $(ini get "$dir/Data.ini" Stoimost Cb20 | tr -d '\r')"
expect "every other line keeps its bytes" \
    "$(sed 's/^\(Pn\|Wt\|Sr\|Cht\|Pt\)\(19\|20\|21\|22\)=3000/\1\2=2400/' "$fixtures/clean.ini" | od -c)" \
    "$(od -c "$dir/Data.ini")"
before=$(od -c "$dir/Data.ini")
ini tariff "$dir/Data.ini" set Pn 8 3OOO >/dev/null 2>&1
expect "a bad rate exits 2" 2 $?
expect "and leaves the file" "$before" "$(od -c "$dir/Data.ini")"

# In Russian, asked for as a user of either Windows may (LANGUAGE=ru): the help, a usage error,
# a finding and the grid; the finding's "FILE:LINE: error:" as it is.
in_russian() { LANGUAGE=ru ini "$@"; }
expect "the help in Russian" "использование: dialmeter-ini get ФАЙЛ РАЗДЕЛ КЛЮЧ" \
    "$(in_russian --help | head -1 | tr -d '\r')"
expect "a usage error in Russian" \
    "$(printf 'dialmeter-ini: неизвестная команда put\nСправка: «dialmeter-ini --help»')" \
    "$(in_russian put 2>&1 | tr -d '\r')"
expect "a finding in Russian" 'letter_o.ini:17: error: Pn9 "3OOO" читается как 3' \
    "$(cd "$fixtures" && in_russian check letter_o.ini | head -1 | tr -d '\r')"
expect "the grid's days in Russian" "             Пн        Вт        Ср        Чт        Пт        Сб        Вс" \
    "$(in_russian tariff "$dir/Data.ini" | sed -n 3p | tr -d '\r')"

# Two stores at the same moment, each into another key: both land, both exit 0 (one waits
# for the other's lock; a replace that meets kernel32's reader waits for it too).
printf '[General]\r\nA=0\r\nB=0\r\n' > "$dir/race.ini"
lost=0
for trial in $(seq 1 20); do
    ini set "$dir/race.ini" General A "a$trial" & first=$!
    ini set "$dir/race.ini" General B "b$trial" & second=$!
    wait $first; a_status=$?
    wait $second; b_status=$?
    values="$(ini get "$dir/race.ini" General A) $(ini get "$dir/race.ini" General B)"
    if [ "$a_status $b_status $values" != "0 0 a$trial b$trial" ]; then
        lost=$((lost + 1))
        echo "trial $trial: exit $a_status $b_status, values $values"
    fi
done
expect "two stores at once lose nothing" 0 "$lost"

exit $((failures > 0))

#!/usr/bin/env bash
# The meter and every tool under Wine in a folder whose name the system's ANSI code page cannot
# write (Cyrillic under code page 1252, Greek under 1251): each refuses it up front in one line
# that names the file and says what to do, with its exit status, and writes nothing there.
#   code_page_under_wine.sh DIALMETER_EXE DIALMETER_INI_EXE DIALMETER_REPORT_EXE DIALMETER_SIM_EXE
set -uo pipefail
meter=$1
ini=$2
report=$3
sim=$4
. "$(dirname "$0")/expect.sh"
# The texts as written, in either Windows.
export LANGUAGE=C

case "${LANG:-}" in
    ru_RU*) code_page=Windows-1251 outside=Μετρητής ;;
    *) code_page=Windows-1252 outside=Счётчик ;;
esac
# In the prefix's C: drive, so that the Windows names the programs say are known here.
base=$(mktemp -d "$WINEPREFIX/drive_c/dialmeter-code-page.XXXXXX")
trap 'rm -rf "$base"' EXIT
win_base="C:\\$(basename "$base")"
folder="$base/$outside"
win_folder="$win_base\\$outside"
mkdir "$folder"
cp "$meter" "$folder/dialmeter.exe"
printf '[General]\r\nIntervalInet=100\r\nIntervalReDraw=100\r\nLogFile=1\r\nSumma=123456\r\n' \
    >"$folder/Data.ini"
printf '03.07.2007 14:05:09: \xc7\xe0\xef\xf3\xf1\xea \xef\xf0\xe8\xeb\xee\xe6\xe5\xed\xe8\xff\r\n' \
    >"$folder/LogFile.log"
printf 'start 2007-07-07 22:55:00\nrun 1\nclose\n' >"$base/scenario.txt"
before=$(cd "$folder" && ls -lA --time-style=full-iso . && od -c Data.ini LogFile.log)

why="its name cannot be written in $code_page, the system's code page, in which the meter and \
its tools name their files: move it to a folder named in that code page (Latin letters), or set \
Windows' language for non-Unicode programs to one that writes the name (Russian for Cyrillic)"

run() {  # run EXPECTED_STATUS EXPECTED_LINE NAME COMMAND...: one line on standard error
    local said status
    said=$(timeout 120 "${@:4}" 2>&1 >/dev/null)
    status=$?
    expect "$3: exit $1" "$1" "$status"
    expect "$3: one line" "$2" "$(printf '%s' "$said" | tr -d '\r')"
}

run 1 "dialmeter: the program's folder $win_folder: $why; the meter does not start" \
    "the meter" wine "$win_folder\\dialmeter.exe"
run 2 "dialmeter-ini: $win_folder\\Data.ini: $why" \
    "dialmeter-ini get" wine "$ini" get "$win_folder\\Data.ini" General Summa
run 1 "dialmeter-ini: $win_folder\\Data.ini: $why" \
    "dialmeter-ini set" wine "$ini" set "$win_folder\\Data.ini" General Summa 0
run 2 "dialmeter-ini: $win_folder\\Data.ini: $why" \
    "dialmeter-ini check" wine "$ini" check "$win_folder\\Data.ini"
# The log beside the tariff: its Data.ini is the one refused.
run 2 "dialmeter-report: $win_folder\\Data.ini: $why" \
    "dialmeter-report" wine "$report" "$win_folder\\LogFile.log"
run 1 "dialmeter-report: $win_folder\\page.html: $why" \
    "dialmeter-report --html" wine "$report" --html "$win_folder\\page.html" \
    --tariff "$win_base\\none.ini" "$win_base\\none.log"
# The replay keeps its files in the user's temporary folder, set here through cmd (Wine takes
# no TMP from Linux).
cp "$report" "$base/dialmeter-report.exe"
run 2 "dialmeter-report: $win_folder: $why" \
    "dialmeter-report --replay" wine cmd /c "set TMP=$win_folder&& set TEMP=$win_folder&& \
$win_base\dialmeter-report.exe --replay --tariff $win_base\none.ini $win_base\none.log"
run 2 "dialmeter-sim: $win_folder: $why" \
    "dialmeter-sim" wine "$sim" "$win_folder" "$win_base\\scenario.txt"

expect "nothing in the folder changed" "$before" \
    "$(cd "$folder" && ls -lA --time-style=full-iso . && od -c Data.ini LogFile.log)"

exit $((failures > 0))

#!/usr/bin/env bash
# dialmeter-report.exe under Wine on a log that the Windows meter itself wrote there: the real
# dialmeter.exe with the stand-in RasApi32.dll, a connection up and down, closed by taskkill.
# It runs in with-wine's Russian prefix and in its English one (code page 1252), where the log
# is Windows-1251 all the same and the report reads it so.
#   report_under_wine.sh DIALMETER_EXE RASAPI32_STUB_DLL DIALMETER_REPORT_EXE
set -uo pipefail
meter=$1
stub=$2
report=$3
dir=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-report-wine.XXXXXX")
meter_pid=""
cleanup() {
    [ -n "$meter_pid" ] && kill "$meter_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
. "$(dirname "$0")/expect.sh"
# The texts as written, in either Windows; the cases in Russian ask for it.
export LANGUAGE=C

log_text() { iconv -f CP1251 -t UTF-8 "$dir/meter/LogFile.log" 2>/dev/null; }
wait_logged() {  # wait_logged MESSAGE: until the log holds it, at most a minute
    for _ in $(seq 600); do
        log_text | grep -qF ": $1" && return 0
        sleep 0.1
    done
    echo "no \"$1\" in the log after a minute"
    return 1
}

mkdir "$dir/meter"
cp "$meter" "$dir/meter/dialmeter.exe"
cp "$stub" "$dir/meter/rasapi32.dll"
{
    printf '[General]\r\nIntervalInet=200\r\nIntervalReDraw=1000\r\nLogFile=1\r\nSumma=0\r\n\r\n[Stoimost]\r\n'
    for day in Pn Wt Sr Cht Pt Cb Ws; do
        for hour in $(seq 0 23); do printf '%s%s=360000\r\n' "$day" "$hour"; done
    done
} >"$dir/meter/Data.ini"
echo none >"$dir/meter/ras-state.txt"

(cd "$dir/meter" && WINEDLLOVERRIDES="mscoree,mshtml=;rasapi32=n" exec timeout 300 wine dialmeter.exe) &
meter_pid=$!
wait_logged "Загрузка завершена" || exit 1
echo connected >"$dir/meter/ras-state.txt"
wait_logged "Обнаружена связь с сетью" || exit 1
sleep 2
echo none >"$dir/meter/ras-state.txt"
wait_logged "Связь с сетью потерена" || exit 1
timeout 60 wine taskkill /im dialmeter.exe >/dev/null 2>&1
wait_logged "Завершение работы" || exit 1
wait "$meter_pid"
meter_pid=""

# "Завершение работы" in Windows-1251, whatever the system's code page.
grep -qa "$(printf ': \xc7\xe0\xe2\xe5\xf0\xf8\xe5\xed\xe8\xe5 \xf0\xe0\xe1\xee\xf2\xfb\r')" \
    "$dir/meter/LogFile.log"
expect "the log is Windows-1251 under ${LANG:-no LANG}" 0 $?
grep -qa '?' "$dir/meter/LogFile.log"
expect "and no line of it has a character lost" 1 $?

ini_before=$(od -c "$dir/meter/Data.ini")
log_before=$(od -c "$dir/meter/LogFile.log")
csv=$(timeout 120 wine "$report" --sessions --csv "$dir/meter/LogFile.log")
status=$?
expect "the report exits 0" 0 "$status"
expect "one header and one session" 2 "$(printf '%s' "$csv" | grep -c .)"
expect "the header" "start,end,seconds,cost,ended" "$(printf '%s' "$csv" | head -n 1 | tr -d '\r')"
expect "the session ended with its logged end" "ended" "$(printf '%s' "$csv" | sed -n 2p | tr -d '\r' | cut -d, -f5)"
seconds=$(printf '%s' "$csv" | sed -n 2p | cut -d, -f3)
[ "${seconds:-0}" -ge 1 ] && [ "${seconds:-0}" -le 30 ]
expect "the session lasted seconds (3600.00 an hour per second)" 0 $?

# Bare names, as the help writes them: kernel32 would look for night.ini in the Windows folder.
{
    printf '[Stoimost]\r\n'
    for day in Pn Wt Sr Cht Pt Cb Ws; do
        for hour in $(seq 0 23); do printf '%s%s=720000\r\n' "$day" "$hour"; done
    done
} >"$dir/meter/night.ini"
bare=$(cd "$dir/meter" && timeout 120 wine "$report" --sessions --csv --tariff night.ini LogFile.log 2>&1)
expect "a bare --tariff name is the file here: twice the cost, no rate missing" \
    "$(printf '%s' "$csv" | sed -n 2p | tr -d '\r' | LC_ALL=C awk -F, '{printf "%.2f", $4 * 2}')" \
    "$(printf '%s' "$bare" | sed -n 2p | tr -d '\r' | cut -d, -f4)"
printf '%s' "$bare" | grep -q "missing"
expect "no rates missing" 1 $?

cp "$report" "$dir/meter/dialmeter-report.exe"
text=$(cd / && timeout 120 wine "$dir/meter/dialmeter-report.exe" --replay)
status=$?
[ "$status" -le 1 ]
expect "the replay runs on the log beside the program (exit 0 or 1)" 0 $?
# The Windows meter under Wine on a loaded machine gets fewer ticks than its interval asks for,
# and a tick dropped is never made up: its figure may lie below the replay's, by more than the
# log's seconds leave open. Above it, never: two seconds' ticks at 1.00 a second, the found and
# the lost line each known to the second.
end=$(printf '%s\n' "$text" | tr -d '\r' | grep '^End:')
printf '%s\n' "$end"
# Each Summa in the user's number form, as the figures beside it.
replayed=$(printf '%s' "$end" | sed -n 's/.*(Summa \([0-9.,]*\)).*/\1/p' | tr , .)
logged=$(printf '%s' "$end" | sed -n "s/.*Data.ini's Summa \([0-9.,]*\).*/\1/p" | tr , .)
LC_ALL=C awk -v r="${replayed:-0}" -v l="${logged:-999999}" 'BEGIN { exit !(l <= r + 2000) }'
expect "the meter's Summa is not above the replay's and what the log leaves open" 0 $?
printf '%s' "$text" | grep -q "Replay by the meter's own core"
expect "the replay's heading" 0 $?
printf '%s' "$text" | grep -qE "^[0-9]+ sessions? in 1 run"
expect "one run" 0 $?

expect "the report left Data.ini as it was" "$ini_before" "$(od -c "$dir/meter/Data.ini")"
expect "the report left LogFile.log as it was" "$log_before" "$(od -c "$dir/meter/LogFile.log")"

timeout 120 wine "$report" --help | head -n 1 | tr -d '\r' | grep -q "^usage: dialmeter-report"
expect "--help" 0 $?
timeout 120 wine "$report" --weeks >/dev/null 2>&1
expect "an unknown option exits 2" 2 $?
timeout 120 wine "$report" "$dir/none.log" >/dev/null 2>&1
expect "a missing log exits 2" 2 $?

# In Russian, asked for as a user of either Windows may (LANGUAGE=ru): the help, a usage error
# and the report; its CSV the same bytes as in English.
in_russian() { LANGUAGE=ru timeout 120 wine "$report" "$@"; }
expect "the help in Russian" "использование: dialmeter-report [параметры] [ЖУРНАЛ]" \
    "$(in_russian --help | head -1 | tr -d '\r')"
expect "a usage error in Russian" \
    "$(printf 'dialmeter-report: неизвестный параметр «--weeks»\nСправка: «dialmeter-report --help»')" \
    "$(in_russian --weeks 2>&1 | tr -d '\r')"
in_russian "$dir/meter/LogFile.log" | tr -d '\r' | grep -qE "^1 сеанс за 1 запуск, "
expect "the report in Russian" 0 $?
expect "the CSV the same in Russian" "$csv" "$(in_russian --sessions --csv "$dir/meter/LogFile.log")"

exit $((failures > 0))

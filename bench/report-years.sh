#!/usr/bin/env bash
# dialmeter-report over long logs, each time beside a plain `wc -l` of the same file in the same
# run:
#   a ten-year log, 27 sessions a day (98,604 sessions, 204,000 lines), reported: goal under 1 s;
#   a year of daily two-hour sessions at IntervalReDraw 500, replayed by the meter's core
#   (5,256,000 ticks of ReDraw while online): goal under 5 s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
report="$build/dialmeter-report"
[ -x "$report" ] || { echo "report-years: $report is not built"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-report-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

tariff() {  # tariff INTERVAL_REDRAW
    printf '[General]\r\nIntervalInet=1000\r\nIntervalReDraw=%s\r\nLogFile=1\r\n\r\n[Stoimost]\r\n' "$1"
    for day in Pn Wt Sr Cht Pt Cb Ws; do
        for hour in $(seq 0 23); do
            if [ "$hour" -ge 8 ] && [ "$hour" -lt 18 ]; then rate=3000; else rate=1500; fi
            printf '%s%s=%s\r\n' "$day" "$hour" "$rate"
        done
    done
}

# Log lines dd.MM.yyyy H:mm:ss in Windows-1251 with CR LF, as the Russian meter writes them.
# log DAYS SESSIONS_A_DAY FIRST_HOUR MINUTES_ONLINE MINUTES_APART
log() {
    awk -v days="$1" -v per_day="$2" -v first="$3" -v online="$4" -v apart="$5" '
    function stamp(d, s) { return strftime("%d.%m.%Y", d * 86400 + 43200, 1) " " int(s / 3600) ":" sprintf("%02d:%02d", int(s / 60) % 60, s % 60) }
    BEGIN {
        base = 14610  # 2010-01-01 in days since 1970
        for (i = 0; i < days; i++) {
            d = base + i
            s = first * 3600 - 10
            printf "%s: Запуск приложения\r\n", stamp(d, s)
            printf "%s: Загрузка завершена\r\n", stamp(d, s)
            for (k = 0; k < per_day; k++) {
                on = first * 3600 + k * apart * 60
                printf "%s: Обнаружена связь с сетью\r\n", stamp(d, on)
                printf "%s: Связь с сетью потерена\r\n", stamp(d, on + online * 60)
            }
            printf "%s: Завершение работы\r\n", stamp(d, on + online * 60 + 10)
        }
    }' | iconv -f UTF-8 -t CP1251
}

timed() {  # timed LABEL COMMAND...: the wall time of the command, in seconds
    local start end
    start=$(date +%s.%N)
    "${@:2}" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v l="$1" 'BEGIN { printf "%s %.3f s\n", l, e - s }'
}

mkdir "$work/ten" "$work/year"
log 3652 27 8 20 30 >"$work/ten/LogFile.log"
tariff 500 >"$work/ten/Data.ini"
log 365 1 20 120 0 >"$work/year/LogFile.log"
tariff 500 >"$work/year/Data.ini"

sessions=$(grep -c $'\xce\xe1\xed\xe0\xf0\xf3\xe6\xe5\xed\xe0' "$work/ten/LogFile.log")
echo "ten years: $sessions sessions, $(wc -l <"$work/ten/LogFile.log") lines, $(du -h "$work/ten/LogFile.log" | cut -f1)"
forms=(--date-form dd.MM.yyyy --time-form H:mm:ss)
timed "  wc -l:                      " wc -l "$work/ten/LogFile.log"
timed "  dialmeter-report (default): " "$report" "${forms[@]}" "$work/ten/LogFile.log"
timed "  dialmeter-report --json:    " "$report" "${forms[@]}" --json "$work/ten/LogFile.log"
timed "  dialmeter-report --html:    " "$report" "${forms[@]}" --html "$work/ten/page.html" "$work/ten/LogFile.log"
echo "  goal: under 1 s for the report"

echo "a year of daily two-hour sessions, IntervalReDraw 500: $(wc -l <"$work/year/LogFile.log") lines"
timed "  wc -l:                      " wc -l "$work/year/LogFile.log"
timed "  dialmeter-report --replay:  " "$report" "${forms[@]}" --replay "$work/year/LogFile.log"
"$report" "${forms[@]}" --replay "$work/year/LogFile.log" | tail -n 2 | sed 's/^/  /'
echo "  goal: under 5 s for the replay"

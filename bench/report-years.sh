#!/usr/bin/env bash
# dialmeter-report over long logs, each time beside a plain `wc -l` of the same file in the same
# run:
#   a ten-year log, 27 sessions a day (98,604 sessions, 204,000 lines), reported: goal under 1 s;
#   a year of daily two-hour sessions at IntervalReDraw 500, replayed by the meter's core
#   (5,256,000 ticks of ReDraw while online), ten years of them, and one session a year long
#   (63,072,000 ticks), each replayed an hour's ticks at a time: goals under a second;
#   one session 7,600 years long (a clock set ahead that far and back) under a billing unit and
#   a holiday: priced a week at a time, its replay refused with the reason: goal at once;
#   a generated log of 1 GB (centuries of sessions every ten minutes, with a few lines that are
#   not the meter's), with the peak resident memory: goals under 10 s (20 s for the terminal's
#   --sessions, which reads the log twice), under 100 MB for the text report and --sessions and
#   under 150 MB for --json (which lists every session).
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

# big_log BYTES: whole days of 72 ten-minute sessions, one stray line a day, until the log holds
# BYTES; the messages are handed to awk in Windows-1251 and each date is made once a day.
big_log() {
    cp() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }
    awk -v bytes="$1" -v start="$(cp 'Запуск приложения')" -v ready="$(cp 'Загрузка завершена')" \
        -v found="$(cp 'Обнаружена связь с сетью')" -v lost="$(cp 'Связь с сетью потерена')" \
        -v end="$(cp 'Завершение работы')" '
    # dd.MM.yyyy of a day since 1970-01-01, for any year (strftime stops at 2038)
    function date_of(z,    era, doe, yoe, y, doy, mp, dd, m) {
        z += 719468
        era = int(z / 146097)
        doe = z - era * 146097
        yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
        y = yoe + era * 400
        doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
        mp = int((5 * doy + 2) / 153)
        dd = doy - int((153 * mp + 2) / 5) + 1
        m = mp < 10 ? mp + 3 : mp - 9
        return sprintf("%02d.%02d.%04d", dd, m, m <= 2 ? y + 1 : y)
    }
    BEGIN {
        for (d = 14610; written < bytes; d++) {
            date = date_of(d)
            day = date " 0:00:05: " start "\r\n" date " 0:00:05: " ready "\r\n"
            for (k = 0; k < 72; k++) {
                on = 300 + k * 1200
                off = on + 600
                day = day sprintf("%s %d:%02d:%02d: %s\r\n", date, int(on / 3600), int(on / 60) % 60, on % 60, found)
                day = day sprintf("%s %d:%02d:%02d: %s\r\n", date, int(off / 3600), int(off / 60) % 60, off % 60, lost)
            }
            day = day "a line of another program " d "\r\n" date " 23:59:50: " end "\r\n"
            printf "%s", day
            written += length(day)
        }
    }'
}

# measured LABEL COMMAND...: the wall time and the peak resident memory of the command
measured() {
    /usr/bin/time -f "$1 %e s, peak %M KB" "${@:2}" >/dev/null 2>"$work/time.txt" || true
    tail -n 1 "$work/time.txt" | awk '{ kb = $(NF - 1); sub(/[0-9]+ KB$/, sprintf("%.0f MB", kb / 1024)); print }'
}

timed() {  # timed LABEL COMMAND...: the wall time of the command, in seconds
    local start end
    start=$(date +%s.%N)
    "${@:2}" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v l="$1" 'BEGIN { printf "%s %.3f s\n", l, e - s }'
}

mkdir "$work/ten" "$work/year" "$work/evenings" "$work/long"
log 3652 27 8 20 30 >"$work/ten/LogFile.log"
tariff 500 >"$work/ten/Data.ini"
log 365 1 20 120 0 >"$work/year/LogFile.log"
tariff 500 >"$work/year/Data.ini"
log 3652 1 20 120 0 >"$work/evenings/LogFile.log"
tariff 500 >"$work/evenings/Data.ini"
# One session from 1 January 2010 to 1 January 2011.
printf '%s\r\n' '01.01.2010 0:00:00: Запуск приложения' '01.01.2010 0:00:01: Обнаружена связь с сетью' \
    '01.01.2011 0:00:01: Связь с сетью потерена' '01.01.2011 0:00:02: Завершение работы' |
    iconv -f UTF-8 -t CP1251 >"$work/long/LogFile.log"
tariff 500 >"$work/long/Data.ini"
mkdir "$work/ages"
LC_ALL=C sed 's/2011/9610/' "$work/long/LogFile.log" >"$work/ages/LogFile.log"
{
    tariff 500 | sed 's/^LogFile=1\r$/&\nBillingUnit=60\r/'
    printf '\r\n[Holidays]\r\n2500-01-01=Ws\r\n'
} >"$work/ages/Data.ini"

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
"$report" "${forms[@]}" --replay "$work/year/LogFile.log" | grep -E '^(End|The replay)' | sed 's/^/  /'
echo "ten years of daily two-hour sessions: $(wc -l <"$work/evenings/LogFile.log") lines"
timed "  wc -l:                      " wc -l "$work/evenings/LogFile.log"
timed "  dialmeter-report --replay:  " "$report" "${forms[@]}" --replay "$work/evenings/LogFile.log"
echo "a session a year long, IntervalReDraw 500 (63,072,000 ticks): $(wc -l <"$work/long/LogFile.log") lines"
timed "  dialmeter-report --replay:  " "$report" "${forms[@]}" --replay "$work/long/LogFile.log"
"$report" "${forms[@]}" --replay "$work/long/LogFile.log" | grep -E '^End' | sed 's/^/  /'
echo "  goal: under a second for each replay"
echo "a session 7,600 years long, BillingUnit 60, a holiday: $(wc -l <"$work/ages/LogFile.log") lines"
timed "  dialmeter-report --replay:  " "$report" "${forms[@]}" --replay "$work/ages/LogFile.log" || true
"$report" "${forms[@]}" --replay "$work/ages/LogFile.log" | grep -E 'online, cost|not run' | sed 's/^/  /' || true
echo "  goal: at once"

mkdir "$work/big"
big_log 1000000000 >"$work/big/LogFile.log"
tariff 500 >"$work/big/Data.ini"
echo "a generated log of $(du -h "$work/big/LogFile.log" | cut -f1): $(wc -l <"$work/big/LogFile.log") lines"
measured "  wc -l:                      " wc -l "$work/big/LogFile.log"
measured "  dialmeter-report (default): " "$report" "${forms[@]}" "$work/big/LogFile.log"
measured "  dialmeter-report --json:    " "$report" "${forms[@]}" --json "$work/big/LogFile.log"
measured "  dialmeter-report --csv:     " "$report" "${forms[@]}" --csv "$work/big/LogFile.log"
measured "  dialmeter-report --sessions:" "$report" "${forms[@]}" --sessions "$work/big/LogFile.log"
measured "  dialmeter-report --html:    " "$report" "${forms[@]}" --html "$work/big/page.html" "$work/big/LogFile.log"
echo "  goals: under 10 s (--sessions 20 s); peak under 100 MB for the text report and --sessions, under 150 MB for --json"

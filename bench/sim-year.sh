#!/usr/bin/env bash
# An online year in virtual time through dialmeter-sim: 365 days online at IntervalReDraw=500
# (63,072,000 ticks of ReDraw) with the connection watch at IntervalInet=1000 (31,536,000
# probes), a day, evening, night and weekend tariff, logging on. Prints the wall time, the
# figure at the end and the stored total. Goal: under 60 s.
#
# The program folder is in memory (/dev/shm) where the machine has one: the year's 105,120
# five-minute stores each replace Data.ini durably, and on a disk their flushes alone take
# minutes, which measures the disk rather than the meter.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
sim="$build/dialmeter-sim"
[ -x "$sim" ] || { echo "sim-year: $sim is not built"; exit 1; }

base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
folder=$(mktemp -d "$base/dialmeter-year-XXXXXX")
trap 'rm -rf "$folder"' EXIT

{
    printf '[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nLogFile=1\r\n\r\n[Stoimost]\r\n'
    for day in Pn Wt Sr Cht Pt Cb Ws; do
        for hour in $(seq 0 23); do
            if [ "$day" = Cb ] || [ "$day" = Ws ]; then
                rate=1500
            elif [ "$hour" -ge 8 ] && [ "$hour" -lt 18 ]; then
                rate=3000
            elif [ "$hour" -ge 18 ] && [ "$hour" -lt 23 ]; then
                rate=2000
            else
                rate=1000
            fi
            printf '%s%s=%s\r\n' "$day" "$hour" "$rate"
        done
    done
} >"$folder/Data.ini"
printf 'connections connected\nstart 2025-01-01 00:00:00\nrun 31536000\nclose\n' >"$folder/year.txt"

start=$(date +%s.%N)
last=$(LC_ALL=C "$sim" "$folder" "$folder/year.txt" | grep -F ' figure ' | tail -n 1)
end=$(date +%s.%N)
summa=$(grep -a '^Summa=' "$folder/Data.ini" | tr -d '\r')
awk -v s="$start" -v e="$end" 'BEGIN { printf "online year: %.1f s (goal: under 60 s)\n", e - s }'
echo "last figure: ${last#* * figure }, at ${last% figure *}"
echo "stored: $summa"

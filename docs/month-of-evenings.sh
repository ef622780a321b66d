#!/bin/sh
# The README's month of evenings: one run of the meter a day from 1 June to 5 July 2007 (none
# on 28 to 30 June) in dialmeter-sim, each online for an evening; on 14 June a reset answered
# Yes; on 5 July one answered No, and that run killed after the connection's end.
#   docs/month-of-evenings.sh [BUILD [FOLDER]]    (build and meter by default)
set -eu
build=${1:-build}
folder=${2:-meter}
mkdir -p "$folder"
rm -f "$folder/Data.ini" "$folder/LogFile.log"
{
    printf '[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nLogFile=1\r\nSumma=0\r\n\r\n'
    printf '[Stoimost]\r\n'
    for day in Pn Wt Sr Cht Pt Cb Ws; do
        hour=0
        while [ "$hour" -lt 24 ]; do
            case "$day:$hour" in
            Cb:* | Ws:*) rate=1500 ;;
            *:[0-7] | *:23) rate=1200 ;;
            *:1[89] | *:20) rate=3000 ;;
            *) rate=2000 ;;
            esac
            printf '%s%d=%d\r\n' "$day" "$hour" "$rate"
            hour=$((hour + 1))
        done
    done
} >"$folder/Data.ini"
n=0
for date in 2007-06-01 2007-06-02 2007-06-03 2007-06-04 2007-06-05 2007-06-06 2007-06-07 \
    2007-06-08 2007-06-09 2007-06-10 2007-06-11 2007-06-12 2007-06-13 2007-06-14 2007-06-15 \
    2007-06-16 2007-06-17 2007-06-18 2007-06-19 2007-06-20 2007-06-21 2007-06-22 2007-06-23 \
    2007-06-24 2007-06-25 2007-06-26 2007-06-27 2007-07-01 2007-07-02 2007-07-03 2007-07-04 \
    2007-07-05; do
    n=$((n + 1))
    # The start between 18:00 and 21:59, online between 40 minutes and 2:40, from the day's number.
    minutes=$((n * 47 % 240))
    start=$(printf '%02d:%02d:%02d' $((18 + minutes / 60)) $((minutes % 60)) $((n * 13 % 60)))
    online=$((2400 + n * 2741 % 7200))
    {
        echo "start $date $start"
        echo "run 7"
        echo "connections connected"
        if [ "$date" = 2007-06-14 ]; then
            echo "run $((online / 2))"
            echo "dblclick yes"
            echo "run $((online - online / 2))"
        else
            echo "run $online"
        fi
        if [ "$date" = 2007-07-05 ]; then
            echo "dblclick no"
            echo "run 60"
        fi
        echo "connections"
        echo "run 3"
        if [ "$date" != 2007-07-05 ]; then
            echo "close"
        fi
    } | LC_ALL=C "$build/dialmeter-sim" "$folder" - >/dev/null
done

#!/usr/bin/env bash
# Instructions of one online ReDraw tick with the rate cached, counted by callgrind inside
# Form::ReDraw_Timer and its callees: two runs of the tick driver, N1 and N2 ticks, and the
# difference divided by N2 - N1, so that start-up and the first tick's rate read drop out.
# At interval 1 no five-minute store falls in the runs; at interval 500 one falls every 600
# ticks and its share is included.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
driver="$build/bench-tools/tick_driver"
command -v valgrind >/dev/null || { echo "tick-instructions: valgrind is missing"; exit 0; }
[ -x "$driver" ] || { echo "tick-instructions: $driver is not built"; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
n1=20000
n2=60000

instructions() {  # TICKS INTERVAL
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
        --toggle-collect='dialmeter::Form::ReDraw_Timer()' "$driver" "$1" "$2" >/dev/null 2>&1
    awk '/^(summary|totals):/ { print $2; exit }' "$out/cg"
}

for interval in 1 500; do
    a=$(instructions $n1 $interval)
    b=$(instructions $n2 $interval)
    awk -v a="$a" -v b="$b" -v n=$((n2 - n1)) -v i="$interval" 'BEGIN {
        printf "ReDraw tick at interval %s: %.0f instructions%s\n", i, (b - a) / n,
               i == 500 ? " (the five-minute store every 600 ticks included)" : ""
    }'
done

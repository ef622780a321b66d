#!/usr/bin/env bash
# dialmeter-ini over a Data.ini with one line of 50 MB, beside a plain `wc -l` of the same
# file: get reads one key, check and tariff read the file once and answer every key from it.
# Goal: under 2 s for each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
ini="$build/dialmeter-ini"
[ -x "$ini" ] || { echo "ini-check: $ini is not built"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-ini-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The sample Data.ini with a comment of 50 MB after its [General] line.
{
    sed -n '1,/^\[General\]/p' data/Data.ini
    printf ';'
    head -c 52428800 /dev/zero | tr '\0' 'x'
    printf '\r\n'
    sed -n '/^\[General\]/,$p' data/Data.ini | tail -n +2
} >"$work/Data.ini"

timed() {  # timed LABEL COMMAND...: the wall time of the command, in seconds
    local start end
    start=$(date +%s.%N)
    "${@:2}" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v l="$1" 'BEGIN { printf "%s %.3f s\n", l, e - s }'
}

echo "a Data.ini with a line of 50 MB: $(du -h "$work/Data.ini" | cut -f1), $(wc -l <"$work/Data.ini") lines"
timed "  wc -l:         " wc -l "$work/Data.ini"
timed "  get:           " "$ini" get "$work/Data.ini" General IntervalInet
timed "  check:         " "$ini" check "$work/Data.ini"
timed "  tariff:        " "$ini" tariff "$work/Data.ini"
echo "  goal: under 2 s for each"

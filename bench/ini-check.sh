#!/usr/bin/env bash
# dialmeter-ini over large settings files, each time beside a plain `wc -l` of the same file:
#   a Data.ini with one line of 50 MB: get reads one key, check and tariff read the file once
#   and answer every key from it; goal under 2 s for each;
#   the sample Data.ini with 10^4, 10^5 and 10^6 holidays, and files of 1, 10 and 100 MB of
#   repeated rates, of sections and of keys the meter never reads (each one a finding), with
#   the peak resident memory: check and tariff grow with the file, not with its findings; goals
#   a few seconds for the largest, memory a small multiple of the file.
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

# measured LABEL COMMAND...: the wall time and the peak resident memory of the command
measured() {
    /usr/bin/time -f "$1 %e s, peak %M KB" "${@:2}" >/dev/null 2>"$work/time.txt" || true
    tail -n 1 "$work/time.txt" | awk '{ kb = $(NF - 1); sub(/[0-9]+ KB$/, sprintf("%.1f MB", kb / 1024)); print }'
}

echo "a Data.ini with a line of 50 MB: $(du -h "$work/Data.ini" | cut -f1), $(wc -l <"$work/Data.ini") lines"
timed "  wc -l:         " wc -l "$work/Data.ini"
timed "  get:           " "$ini" get "$work/Data.ini" General IntervalInet
timed "  check:         " "$ini" check "$work/Data.ini"
timed "  tariff:        " "$ini" tariff "$work/Data.ini"
echo "  goal: under 2 s for each"

# holidays N: the sample with N holidays on the days from 2000-01-01 on
holidays() {
    cat data/Data.ini
    printf '\r\n[Holidays]\r\n'
    awk -v n="$1" '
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
        return sprintf("%04d-%02d-%02d", m <= 2 ? y + 1 : y, m, dd)
    }
    BEGIN { for (i = 0; i < n; i++) printf "%s=Ws\r\n", date_of(10957 + i) }'
}

# filled KIND BYTES: the sample, then BYTES of lines in its [Stoimost]: repeated rates, sections,
# or keys the meter never reads
filled() {
    cat data/Data.ini
    awk -v kind="$1" -v bytes="$2" 'BEGIN {
        while (written < bytes) {
            if (kind == "rates") line = "Pn9=3000\r\n"
            else if (kind == "sections") line = sprintf("[s%d]\r\n", n++)
            else line = sprintf("x%d=1\r\n", n++)
            printf "%s", line
            written += length(line)
        }
    }'
}

for n in 10000 100000 1000000; do
    holidays "$n" >"$work/holidays.ini"
    echo "the sample with $n holidays: $(du -h "$work/holidays.ini" | cut -f1)"
    measured "  wc -l:         " wc -l "$work/holidays.ini"
    measured "  check:         " "$ini" check "$work/holidays.ini"
    measured "  tariff:        " "$ini" tariff "$work/holidays.ini"
done
for kind in rates sections keys; do
    for mb in 1 10 100; do
        filled "$kind" $((mb * 1000000)) >"$work/filled.ini"
        echo "the sample with $mb MB of $kind: $(wc -l <"$work/filled.ini") lines, $("$ini" check "$work/filled.ini" | tail -n 1)"
        measured "  wc -l:         " wc -l "$work/filled.ini"
        measured "  check:         " "$ini" check "$work/filled.ini"
        measured "  tariff:        " "$ini" tariff "$work/filled.ini"
    done
done
echo "  goals: a few seconds for 10^6 holidays and for 100 MB; memory a small multiple of the file"

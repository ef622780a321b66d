#!/usr/bin/env bash
# The README's tariff set up with dialmeter-ini alone, as a user would type it: every "$ build/"
# line of its block is run in a new folder and what it prints is compared with the lines under
# it; then dialmeter-sim charges a few connections at the tariff made, as the README says.
#   readme_tariff_test.sh README.md BUILD_DIR
set -euo pipefail
readme=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# The indented block after the paragraph that says it is set up with dialmeter-ini alone.
awk '
    /with `dialmeter-ini` alone/ { found = 1; next }
    found && /^    / { inblock = 1; print substr($0, 5); next }
    found && inblock && !/^$/ { exit }
' "$readme" >"$work/expected"
if ! grep -q '^\$ build/dialmeter-ini' "$work/expected"; then
    echo "readme_tariff_test: no block of dialmeter-ini commands found in $readme" >&2
    exit 1
fi

mkdir "$work/meter"
: >"$work/actual"
while IFS= read -r line; do
    case $line in
    '$ build/'*)
        echo "$line" >>"$work/actual"
        read -r -a words <<<"${line#\$ build/}"
        (cd "$work/meter" && "$build/${words[0]}" "${words[@]:1}") >>"$work/actual"
        ;;
    esac
done <"$work/expected"
if ! diff -u "$work/expected" "$work/actual"; then
    echo "readme_tariff_test: the README's lines print otherwise (above: - the README, + now)" >&2
    exit 1
fi

# One connection of SECONDS from the start given, in a copy of the folder: the last figure.
charge() {
    local start=$1 seconds=$2 folder
    folder=$(mktemp -d "$work/run.XXXXXX")
    cp "$work/meter/Data.ini" "$folder/"
    printf 'connections connected\nstart %s\nrun %s\nconnections\nrun 2\nclose\n' \
        "$start" "$seconds" | "$build/dialmeter-sim" "$folder" - | awk '$3 == "figure" { f = $4 } END { print f }'
}
failed=0
expect() {
    local what=$1 got=$2 want=$3
    if [ "$got" != "$want" ]; then
        echo "readme_tariff_test: $what costs $got, not $want" >&2
        failed=1
    fi
}
expect "61 s on a Monday morning" "$(charge '2027-01-04 10:00:00' 60.5)" 2.00
expect "30 s on a Sunday" "$(charge '2027-01-03 10:00:00' 30)" 1.20
expect "30 s on Christmas (a Thursday, charged as Sunday)" "$(charge '2027-01-07 10:00:00' 30)" 1.20
expect "30 s on a Thursday evening" "$(charge '2027-01-14 20:30:00' 30)" 1.20
expect "30 s on a Thursday morning" "$(charge '2027-01-14 10:00:00' 30)" 1.50
exit $failed

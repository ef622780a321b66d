#!/usr/bin/env bash
# dialmeter-sim.exe under Wine against the Linux dialmeter-sim: each scenario of sim-scenarios/
# (NAME.txt, run with NAME.ini as its Data.ini) in each locale below, the Windows user's
# regional settings set to the Linux locale's forms. Their events, LogFile.log and stored total
# must agree byte for byte. A Wine prefix of its own (build-win/sim-prefix), since the
# regional settings are the prefix user's.
#   sim_under_wine.sh LINUX_DIALMETER_SIM WINDOWS_DIALMETER_SIM_EXE
set -uo pipefail
linux_sim=$(realpath "$1")
windows_sim=$(realpath "$2")
scenarios=$(cd "$(dirname "$0")/sim-scenarios" && pwd)
if [ ! -x "$linux_sim" ]; then
    echo "sim_under_wine: $1: no Linux dialmeter-sim to compare with (make build)"
    exit 1
fi

export WINEPREFIX="$(dirname "$windows_sim")/sim-prefix"
export WINEARCH=win32 WINEDEBUG=-all
work=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-sim-wine.XXXXXX")
cleanup() {
    timeout 30 wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
if ! WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" timeout 180 wineboot -i \
    >/dev/null 2>&1; then
    echo "sim_under_wine: wineboot failed for $WINEPREFIX"
    exit 1
fi

# NAME, the Linux locale, Wine's locale, then the regional settings that make Wine's forms
# those of the Linux locale (Wine renews them from its locale when that changes).
locales=(
    "comma|ru_RU.UTF-8|ru_RU.UTF-8|sThousand=$(printf '\u202f')"
    "point|C|en_US.UTF-8|sDecimal=.|sThousand=|sShortDate=MM/dd/yy|sTimeFormat=HH:mm:ss"
    "comma_point_groups|de_DE.UTF-8|de_DE.UTF-8|sShortDate=dd.MM.yyyy|sTimeFormat=HH:mm:ss"
)

summa() { tr -d '\r' <"$1" | sed -n 's/^Summa=//p'; }

failures=0
for entry in "${locales[@]}"; do
    IFS="|" read -r -a fields <<<"$entry"
    name=${fields[0]} linux_locale=${fields[1]} wine_locale=${fields[2]}
    # Linux's C locale leaves the meter's texts as written; Wine's en_US is an English Windows,
    # which LANGUAGE=C asks for the same.
    language=""
    [ "$linux_locale" = C ] && language=C
    for setting in "${fields[@]:3}"; do
        LC_ALL=$wine_locale LANG=$wine_locale timeout 60 wine reg add \
            'HKCU\Control Panel\International' /v "${setting%%=*}" /d "${setting#*=}" /f \
            >/dev/null 2>&1
    done
    for scenario in "$scenarios"/*.txt; do
        case_name="$(basename "$scenario" .txt) in $name ($linux_locale)"
        dir="$work/$name-$(basename "$scenario" .txt)"
        mkdir -p "$dir/linux" "$dir/windows"
        cp "${scenario%.txt}.ini" "$dir/linux/Data.ini"
        cp "${scenario%.txt}.ini" "$dir/windows/Data.ini"
        cp "$scenario" "$dir/scenario.txt"
        (cd "$dir" && LC_ALL=$linux_locale "$linux_sim" linux scenario.txt >linux.out 2>&1)
        linux_status=$?
        (cd "$dir" && LANGUAGE=$language LC_ALL=$wine_locale LANG=$wine_locale timeout 120 wine "$windows_sim" \
            windows scenario.txt >windows.out 2>&1)
        windows_status=$?
        problems=()
        if [ "$linux_status" != 0 ] || [ "$windows_status" != 0 ]; then
            problems+=("exit status $linux_status on Linux, $windows_status on Windows")
        fi
        if ! cmp -s "$dir/linux.out" "$dir/windows.out"; then
            problems+=("events differ: $(diff "$dir/linux.out" "$dir/windows.out" | head -4 | tr '\n' ' ')")
        fi
        if ! cmp -s "$dir/linux/LogFile.log" "$dir/windows/LogFile.log"; then
            problems+=("LogFile.log differs")
        fi
        if [ "$(summa "$dir/linux/Data.ini")" != "$(summa "$dir/windows/Data.ini")" ]; then
            problems+=("Summa $(summa "$dir/linux/Data.ini") against $(summa "$dir/windows/Data.ini")")
        fi
        lines=$(wc -l <"$dir/linux.out")
        if [ "$lines" -lt 10 ]; then
            problems+=("only $lines events: $(head -3 "$dir/linux.out" | tr '\n' ' ')")
        fi
        if [ ${#problems[@]} -eq 0 ]; then
            printf 'ok   %s: %d events, Summa=%s\n' "$case_name" "$lines" "$(summa "$dir/linux/Data.ini")"
        else
            printf 'FAIL %s\n' "$case_name"
            printf '     %s\n' "${problems[@]}"
            failures=$((failures + 1))
        fi
    done
done
exit $((failures > 0))

#!/usr/bin/env bash
# The meter on a display of 144 dots per inch (150 %), in a Wine prefix of its own set so
# (build-win/dpi-prefix): its window is 1.5 times its 96-dpi size, and its figure is drawn at
# that DPI, pixel for pixel as GDI draws the label's font there, not a 96-dpi picture
# stretched. The screen's picture of it is kept in ARTEFACTS/meter-144dpi.png. (Wine, unlike
# Windows, stretches no program's window, whatever its manifest: that the manifest declares the
# meter aware of each monitor's DPI is read back from the program file, resources_test.cpp.)
#   dpi_under_wine.sh METER_EXE RASAPI32_STUB_DLL METER_PICTURE_EXE ARTEFACTS
set -uo pipefail
meter=$(realpath "$1")
stub=$(realpath "$2")
picture=$(realpath "$3")
artefacts=$4
programs_built=$(dirname "$meter")

export WINEPREFIX="$programs_built/dpi-prefix"
export WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="rasapi32=n;winemenubuilder.exe=d"
# The prefix goes with the test: it is 600 MB, and the next run makes it fresh anyway.
cleanup() {
    timeout 30 wineserver -k >/dev/null 2>&1
    rm -rf "$folder" "$WINEPREFIX"
}
folder=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-dpi.XXXXXX")
trap cleanup EXIT
. "$(dirname "$0")/fresh_prefix.sh"
fresh_prefix "$programs_built" dpi_under_wine || exit 1
# The display's DPI, as Windows' display settings store it; read when a program starts.
timeout 120 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
    >/dev/null 2>&1
timeout 60 wineserver -w

. "$(dirname "$0")/expect.sh"

# A tariff that charges nothing: the figure stays 12,34 while the picture is taken.
cp "$meter" "$folder/dialmeter.exe"
cp "$stub" "$folder/RasApi32.dll"
{
    printf '[General]\r\nIntervalInet=100\r\nIntervalReDraw=100\r\nSumma=12340\r\n\r\n[Stoimost]\r\n'
    for day in Pn Wt Sr Cht Pt Cb Ws; do
        for hour in $(seq 0 23); do printf '%s%d=0\r\n' "$day" "$hour"; done
    done
} >"$folder/Data.ini"
printf 'connected' >"$folder/ras-state.txt"
# The prefix's wineserver first, apart from the test's output: a wineserver that a program's
# start makes keeps that program's output open as long as it runs.
timeout 120 wineserver -p >/dev/null 2>&1
(cd "$folder" && exec timeout 300 wine dialmeter.exe >/dev/null 2>&1) &
meter_pid=$!

(cd "$folder" && timeout 120 wine "$picture" 'meter.bmp' >picture.txt 2>&1)
line=$(tr -d '\r' <"$folder/picture.txt")
echo "meter_picture: $line"
read -r _ dpi _ width height _ differing _ ink ink_96 <<<"$line"
expect "the window's DPI" 144 "$dpi"
# 1335 x 510 twips: 89 x 34 pixels at 96 dpi, 134 x 51 at 144.
expect "the window is 1.5 times its 96-dpi size" "134 51" "$width $height"
expect "the figure drawn at 144 dpi, pixel for pixel (pixels differing)" 0 "$differing"
# The ink of the figure grows with the font: 1.5 times, within the two pixels that the
# glyphs' hinting at each size may add or take.
if [ -n "$ink_96" ] && [ "$ink_96" -gt 0 ] &&
    [ $((ink * 2 - ink_96 * 3)) -ge -4 ] && [ $((ink * 2 - ink_96 * 3)) -le 4 ]; then
    expect "the figure 1.5 times as tall as at 96 dpi" ok ok
else
    expect "the figure 1.5 times as tall as at 96 dpi (ink ${ink:-?} against ${ink_96:-?})" ok no
fi
if [ -f "$folder/meter.bmp" ]; then
    mkdir -p "$artefacts"
    convert "$folder/meter.bmp" "$artefacts/meter-144dpi.png" 2>/dev/null ||
        cp "$folder/meter.bmp" "$artefacts/meter-144dpi.bmp"
fi

(cd "$folder" && timeout 60 wine taskkill /im dialmeter.exe >/dev/null 2>&1)
wait "$meter_pid"
exit $((failures > 0))

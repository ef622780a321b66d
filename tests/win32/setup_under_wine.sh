#!/usr/bin/env bash
# dialmeter-setup.exe under Wine, silent as an administrator's script runs it, in a fresh Wine
# prefix of its own (build-win/setup-prefix): the install, the installed meter, an upgrade over
# the running meter, and both ways of uninstalling. The meter charges beside the test-only
# RasApi32.dll, whose ras-state.txt the script changes.
#   setup_under_wine.sh SETUP_EXE RASAPI32_STUB_DLL VERSION SAMPLE_DATA_INI
set -uo pipefail
setup=$(realpath -m "$1")
stub=$(realpath "$2")
version=$3
sample=$(realpath "$4")
programs_built=$(dirname "$setup")
if [ ! -f "$setup" ]; then
    echo "setup_under_wine: $1: no setup to test (make windows-setup)"
    exit 1
fi

export WINEPREFIX="$programs_built/setup-prefix"
export WINEARCH=win32 WINEDEBUG=-all
# The stand-in RAS library for every program of the prefix, the meter restarted by the setup
# included; no menu entries on the host's own desktop.
export WINEDLLOVERRIDES="rasapi32=n;winemenubuilder.exe=d"
cleanup() { timeout 30 wineserver -k >/dev/null 2>&1; }
trap cleanup EXIT
. "$(dirname "$0")/fresh_prefix.sh"
fresh_prefix "$programs_built" setup_under_wine || exit 1

user=$(id -un)
win_folder="C:\\users\\$user\\AppData\\Local\\Programs\\dialmeter"
folder="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/dialmeter"
menu="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/dialmeter"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\dialmeter'

. "$(dirname "$0")/expect.sh"
check() {  # check NAME COMMAND...
    if "${@:2}"; then
        printf 'ok   %s\n' "$1"
    else
        printf 'FAIL %s\n' "$1"
        failures=$((failures + 1))
    fi
}
wait_for() {  # wait_for SECONDS COMMAND...: polls until COMMAND succeeds
    local tries=$(($1 * 5))
    for _ in $(seq "$tries"); do
        "${@:2}" && return 0
        sleep 0.2
    done
    return 1
}

win() { timeout 120 wine "$@"; }
reg_value() {  # reg_value KEY NAME: the value's data, or nothing
    win reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
log_lines() { iconv -f cp1251 -t utf-8 "$folder/LogFile.log" 2>/dev/null | tr -d '\r'; }
logged() { log_lines | grep -c ": $1\$"; }
logged_times() { [ "$(logged "$2")" = "$1" ]; }  # logged_times N MESSAGE
summa() { tr -d '\r' <"$folder/Data.ini" | sed -n 's/^Summa=//p'; }
# The command lines of this prefix's Windows processes: another user's meter, or another
# test's, may run beside them on the machine.
prefix_processes() {
    local pid
    for pid in $(pgrep -u "$(id -u)"); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null && echo
        fi
    done
}
# The meter's processes, by their Windows command line (not the ended ones).
meters() { prefix_processes | grep -c "^C:.*\\\\Programs\\\\dialmeter\\\\dialmeter\\.exe"; }
no_meter() { [ "$(meters)" -eq 0 ]; }
one_meter() { [ "$(meters)" -eq 1 ]; }
# An NSIS uninstaller run as the user runs it copies itself to %TEMP% and returns at once.
uninstaller_done() { ! prefix_processes | grep -q '[~]nsu'; }
unregistered() { [ -z "$(reg_value "$uninstall_key" DisplayName)" ]; }
greater() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 > b + 0) }'; }
is_file() { [ -f "$1" ]; }
no_path() { [ ! -e "$1" ]; }
same_bytes() { cmp -s "$1" "$2"; }

# The settings of the runs below: logging on, 0.01 each 100 ms tick.
meter_ini() {
    printf '[General]\r\nIntervalInet=100\r\nIntervalReDraw=100\r\nLogFile=1\r\nSumma=12340\r\n\r\n[Stoimost]\r\n'
    for day in Pn Wt Sr Cht Pt Cb Ws; do
        for hour in $(seq 0 23); do
            printf '%s%d=36000\r\n' "$day" "$hour"
        done
    done
}

echo "-- a silent install into a fresh prefix"
win "$setup" /S
expect "the setup exits 0" 0 $?
for program in dialmeter.exe dialmeter-ini.exe dialmeter-sim.exe dialmeter.txt dialmeter-files.txt \
    dialmeter-ini.txt dialmeter-report.txt dialmeter-sim.txt uninstall.exe; do
    check "installs $program" is_file "$folder/$program"
done
if [ -f "$programs_built/dialmeter-report.exe" ]; then
    check "installs dialmeter-report.exe" is_file "$folder/dialmeter-report.exe"
fi
check "the sample Data.ini where there was none" same_bytes "$sample" "$folder/Data.ini"
# The manuals as Notepad reads them: UTF-8 with its mark, CR LF, and what the programs do.
check "dialmeter.txt is UTF-8 text with a byte-order mark" \
    test "$(head -c 3 "$folder/dialmeter.txt" | od -An -tx1 | tr -d ' ')" = efbbbf
all_lines_crlf() { ! grep -qv $'\r$' "$1"; }
check "its lines end in CR LF" all_lines_crlf "$folder/dialmeter.txt"
for word in dialmeter-report.exe 'check FILE' 'tariff FILE' BillingUnit ConnectFee Limit '[Holidays]'; do
    check "the manuals tell $word" grep -qF -- "$word" "$folder"/dialmeter*.txt
done
expect "Start-menu folder: the meter, the manual, the uninstaller" 3 \
    "$(find "$menu" -name '*.lnk' 2>/dev/null | wc -l)"
check "Start-menu shortcut to the meter" is_file "$menu/dialmeter.lnk"
expect "start at logon under HKCU Run" "\"$win_folder\\dialmeter.exe\"" \
    "$(reg_value "$run_key" dialmeter)"
expect "uninstaller registered: name" dialmeter "$(reg_value "$uninstall_key" DisplayName)"
expect "uninstaller registered: version" "$version" "$(reg_value "$uninstall_key" DisplayVersion)"
check "uninstaller registered: publisher" test -n "$(reg_value "$uninstall_key" Publisher)"
expect "uninstaller registered: command" "\"$win_folder\\uninstall.exe\"" \
    "$(reg_value "$uninstall_key" UninstallString)"
size=$(reg_value "$uninstall_key" EstimatedSize)
check "uninstaller registered: size in KiB ($size)" greater "$((size))" 1000

echo "-- the installed meter, from its folder"
meter_ini >"$folder/Data.ini"
cp "$stub" "$folder/rasapi32.dll"
printf connected >"$folder/ras-state.txt"
(cd / && exec timeout 600 wine "$win_folder\\dialmeter.exe" >/dev/null 2>&1) &
check "it starts and logs in its folder" wait_for 120 logged_times 1 'Загрузка завершена'
check "it finds the connection" wait_for 120 logged_times 1 'Обнаружена связь с сетью'
sleep 1
printf none >"$folder/ras-state.txt"
check "it stores its total in its folder" wait_for 120 logged_times 1 'Связь с сетью потерена'
stored=$(summa)
check "the stored total grew ($stored)" greater "$stored" 12340
printf connected >"$folder/ras-state.txt"
check "it charges again" wait_for 120 logged_times 2 'Обнаружена связь с сетью'
sleep 1

echo "-- a silent upgrade over the running meter"
win "$setup" /S
expect "the setup exits 0" 0 $?
expect "the meter was closed as at the session's end" 1 "$(logged 'Завершение работы')"
closed=$(summa)
check "its last charge is in the stored total ($closed > $stored)" greater "$closed" "$stored"
check "the settings are the user's, not the sample" grep -q '^IntervalInet=100' "$folder/Data.ini"
check "the meter is started again" wait_for 120 logged_times 2 'Загрузка завершена'
sleep 1
# The closed meter may take a moment to end after its last store.
check "one meter runs" wait_for 120 one_meter
printf none >"$folder/ras-state.txt"
check "the next store" wait_for 120 logged_times 2 'Связь с сетью потерена'
check "continued from the total of the close ($(summa) > $closed)" greater "$(summa)" "$closed"
printf connected >"$folder/ras-state.txt"
wait_for 120 logged_times 4 'Обнаружена связь с сетью'

echo "-- a silent uninstall, with the meter running"
before_uninstall=$(summa)
win "$folder/uninstall.exe" /S
expect "the uninstaller exits 0" 0 $?
check "the uninstaller ends" wait_for 120 uninstaller_done
wait_for 120 unregistered
for program in dialmeter.exe dialmeter-ini.exe dialmeter-sim.exe dialmeter.txt dialmeter-files.txt \
    dialmeter-ini.txt dialmeter-report.txt dialmeter-sim.txt uninstall.exe; do
    check "removes $program" no_path "$folder/$program"
done
check "removes the Start-menu folder" no_path "$menu"
expect "removes the logon entry" "" "$(reg_value "$run_key" dialmeter)"
expect "removes its registration" "" "$(reg_value "$uninstall_key" DisplayName)"
check "keeps Data.ini" is_file "$folder/Data.ini"
check "keeps LogFile.log" is_file "$folder/LogFile.log"
expect "the meter was closed first" 2 "$(logged 'Завершение работы')"
check "and stored its total ($(summa) > $before_uninstall)" greater "$(summa)" "$before_uninstall"
# It logged its close and stored its total; its process ends a moment later.
check "no meter runs" wait_for 120 no_meter

echo "-- uninstall with removal of the settings and total"
rm -f "$folder/rasapi32.dll" "$folder/ras-state.txt"
win "$setup" /S
check "installs over the kept data" grep -q '^IntervalInet=100' "$folder/Data.ini"
win "$folder/uninstall.exe" /S /REMOVEDATA
check "the uninstaller ends" wait_for 120 uninstaller_done
wait_for 120 no_path "$folder"
check "removes Data.ini" no_path "$folder/Data.ini"
check "removes LogFile.log" no_path "$folder/LogFile.log"
check "removes the folder" no_path "$folder"

echo "-- a folder of the user's choice, no start at logon"
win "$setup" /S /NOAUTOSTART '/D=C:\Meters\dialmeter'
other="$WINEPREFIX/drive_c/Meters/dialmeter"
check "installs into /D" is_file "$other/dialmeter.exe"
check "with the sample Data.ini" same_bytes "$sample" "$other/Data.ini"
expect "no logon entry" "" "$(reg_value "$run_key" dialmeter)"
expect "registered with its folder" 'C:\Meters\dialmeter' \
    "$(reg_value "$uninstall_key" InstallLocation)"
win "$other/uninstall.exe" /S
check "the uninstaller ends" wait_for 120 uninstaller_done
check "removes the programs" no_path "$other/dialmeter.exe"

echo "-- a folder whose name the code page cannot write"
# An English Windows (code page 1252) has no Cyrillic: the meter would not start there, and a
# silent setup, with no page to choose another, installs nothing. (A /D with a blank in it
# reaches the setup quoted, which it does not take.)
LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 win "$setup" /S /NOAUTOSTART '/D=C:\Счётчик\dialmeter'
expect "the setup refuses it under code page 1252: exit 2" 2 $?
check "and installs nothing" no_path "$WINEPREFIX/drive_c/Счётчик"
expect "nor registers anything" "" "$(reg_value "$uninstall_key" DisplayName)"
win "$setup" /S /NOAUTOSTART '/D=C:\Счётчик\dialmeter'
check "under code page 1251 the same folder is installed into" \
    is_file "$WINEPREFIX/drive_c/Счётчик/dialmeter/dialmeter.exe"
win "$WINEPREFIX/drive_c/Счётчик/dialmeter/uninstall.exe" /S
check "the uninstaller ends" wait_for 120 uninstaller_done
check "removes the programs" no_path "$WINEPREFIX/drive_c/Счётчик/dialmeter/dialmeter.exe"

exit $((failures > 0))

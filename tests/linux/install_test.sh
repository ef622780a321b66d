#!/usr/bin/env bash
# cmake --install of the Linux build into a folder, as a user installs it: stripped programs,
# dialmeter-ini beside the meter, the sample Data.ini, the icon, the menu entry under
# XDG_DATA_HOME and the autostart entry under XDG_CONFIG_HOME, both valid desktop entries. HOME
# and the XDG folders are the test's own, so nothing is written into the real home. A second
# install keeps the user's Data.ini.
#   install_test.sh BUILD_DIR [prefix]
# The other cases:
#   install_test.sh BUILD_DIR relative    a relative --prefix, from another folder: everything
#                                         names the folder absolutely, and its uninstall works
#                                         from anywhere
#   install_test.sh BUILD_DIR home        without --prefix: the installing user's HOME decides,
#                                         not the configuring one's
#   install_test.sh BUILD_DIR xdg         without --prefix and with XDG_DATA_HOME: the folder
#                                         and the menu entry go there
#   install_test.sh BUILD_DIR uninstall   the folder's uninstall, run from another folder,
#                                         removes exactly what was installed, keeps Data.ini and
#                                         LogFile.log, and with --remove-data removes them and
#                                         the folder too
#   install_test.sh BUILD_DIR staged      under DESTDIR: every file staged once below it, the
#                                         entries and the uninstall naming the folder as
#                                         installed; and the system's own folders (/usr,
#                                         /opt) refused as a --prefix, saying what to do
#                                         instead, with nothing installed
#   install_test.sh BUILD_DIR manuals     the manual pages and completions of the install: man
#                                         opens them with the folder on PATH and with the
#                                         MANPATH the README gives, bash-completion and fish load
#                                         the completions by the command's name, and uninstall
#                                         removes them and the folders made for them
#   install_test.sh BUILD_DIR running     uninstall while the installed meter runs (on an X
#                                         server of the test's own): it ends the meter, which
#                                         stores its total, then removes; while a process that
#                                         holds the meter's lock does not end, it leaves
#                                         everything installed, and says which
set -uo pipefail
build=$(cd "$1" && pwd)
case=${2:-prefix}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-install.XXXXXX")
cleanup() {
    [ -n "${meter_pid-}" ] && kill -CONT "$meter_pid" 2>/dev/null && kill -KILL "$meter_pid" 2>/dev/null
    [ -n "${xvfb_pid-}" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
mkdir -p "$HOME" "$dir/elsewhere"
folder="$dir/meter"
failures=0

check() {  # check WHAT COMMAND...
    local what=$1
    shift
    if "$@"; then
        printf 'ok   %s\n' "$what"
    else
        printf 'FAIL %s\n' "$what"
        failures=$((failures + 1))
    fi
}

no_debug_information() {
    ! readelf -S --wide "$1" | grep -qE '\.(debug_[a-z]+|symtab) '
}
# What the folder holds, by name, in one line.
listing() { (cd "$1" && ls -A | tr '\n' ' '); }
valid_entry() { desktop-file-validate "$1" && test -z "$(desktop-file-validate "$1")"; }

if [ "$case" = home ] || [ "$case" = xdg ]; then
    if ! grep -q '^DIALMETER_PREFIX_DEFAULTED:INTERNAL=ON$' "$build/CMakeCache.txt"; then
        echo "skipped: this build was configured with CMAKE_INSTALL_PREFIX, which decides"
        exit 77
    fi
    unset XDG_CONFIG_HOME
    export HOME="$dir/another home"
    mkdir -p "$HOME"
    if [ "$case" = home ]; then
        unset XDG_DATA_HOME
        data_home="$HOME/.local/share"
    else
        export XDG_DATA_HOME="$dir/data home"
        data_home=$XDG_DATA_HOME
    fi
    output=$(cd "$dir/elsewhere" && cmake --install "$build" 2>&1)
    check "cmake --install without --prefix exits 0" test $? -eq 0
    folder="$data_home/dialmeter"
    check "the programs are in the data folder's dialmeter" \
        test -x "$folder/dialmeter" -a -x "$folder/dialmeter-ini" -a -f "$folder/Data.ini"
    check "the menu entry is in the data folder's applications" \
        grep -qxF "Exec=\"$folder/dialmeter\"" "$data_home/applications/dialmeter.desktop"
    entry="$HOME/.config/autostart/dialmeter.desktop"
    check "the autostart entry is in the installing HOME" test -f "$entry"
    check "the entry starts the meter there" grep -qxF "Exec=\"$folder/dialmeter\"" "$entry"
    check "nothing installed outside the installing HOME and the data folder" \
        bash -c '! grep "^-- Installing: " <<<"$1" | grep -vF -e "-- Installing: $2/" -e "-- Installing: $3/"' \
        _ "$output" "$HOME" "$data_home"
    exit $((failures > 0))
fi

if [ "$case" = staged ]; then
    stage="$dir/stage"
    for system_folder in /usr /opt; do
        output=$(DESTDIR="$stage" cmake --install "$build" --prefix "$system_folder" 2>&1)
        status=$?
        check "--prefix $system_folder is refused" test "$status" -ne 0
        check "saying why and what instead" \
            bash -c 'grep -qF -e "is a folder of the system" <<<"$1" && grep -qF "DIALMETER_INSTALL_LAYOUT=system" <<<"$1"' \
            _ "$output"
        check "and nothing installed" test -z "$(find "$stage" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" -type f 2>/dev/null)"
    done
    output=$(DESTDIR="$stage" cmake --install "$build" --prefix /opt/dialmeter 2>&1)
    check "a staged install exits 0" test $? -eq 0
    check "the programs are staged once below DESTDIR" \
        test -x "$stage/opt/dialmeter/dialmeter" -a -f "$stage/opt/dialmeter/Data.ini" \
        -a -x "$stage/opt/dialmeter/uninstall"
    check "nothing outside DESTDIR" test ! -e "$XDG_DATA_HOME" -a ! -e "$XDG_CONFIG_HOME"
    check "nothing below DESTDIR twice" test ! -e "$stage$stage"
    check "the manual pages staged with the programs" \
        test "$(find "$stage/opt/dialmeter/share/man" -type f | wc -l)" -eq "$(find "$build/man" -type f | wc -l)"
    entry="$stage$XDG_CONFIG_HOME/autostart/dialmeter.desktop"
    check "the entry names the installed meter, not the staged one" \
        grep -qxF 'Exec="/opt/dialmeter/dialmeter"' "$entry"
    check "and so does the uninstall" \
        bash -c 'grep -qxF "folder='"'"'/opt/dialmeter'"'"'" "$1" && ! grep -qF "$2" "$1"' \
        _ "$stage/opt/dialmeter/uninstall" "$stage"
    exit $((failures > 0))
fi

if [ "$case" = relative ]; then
    output=$(cd "$dir/elsewhere" && cmake --install "$build" --prefix "../meter folder" 2>&1)
    check "cmake --install with a relative --prefix exits 0" test $? -eq 0
    folder="$dir/meter folder"
    check "installed into the folder relative to where it ran" test -x "$folder/dialmeter"
    for entry in "$XDG_CONFIG_HOME/autostart/dialmeter.desktop" \
        "$XDG_DATA_HOME/applications/dialmeter.desktop"; do
        check "$(basename "$(dirname "$entry")"): Exec names the meter absolutely" \
            grep -qxF "Exec=\"$folder/dialmeter\"" "$entry"
        check "$(basename "$(dirname "$entry")"): Icon names the icon absolutely" \
            grep -qxF "Icon=$folder/dialmeter.svg" "$entry"
        check "$(basename "$(dirname "$entry")"): TryExec, so that a folder deleted by hand starts nothing" \
            grep -qxF "TryExec=$folder/dialmeter" "$entry"
        check "$(basename "$(dirname "$entry")"): a valid desktop entry" valid_entry "$entry"
    done
    check "no relative path in the entries" \
        bash -c '! grep -h "\.\./" "$@"' _ "$XDG_CONFIG_HOME/autostart/dialmeter.desktop" \
        "$XDG_DATA_HOME/applications/dialmeter.desktop"
    (cd / && "$folder/uninstall" >/dev/null)
    check "its uninstall, run from /, exits 0" test $? -eq 0
    check "and leaves only Data.ini" test "$(listing "$folder")" = "Data.ini "
    check "and the entries are gone" test ! -e "$XDG_CONFIG_HOME/autostart/dialmeter.desktop" \
        -a ! -e "$XDG_DATA_HOME/applications/dialmeter.desktop"
    exit $((failures > 0))
fi

if [ "$case" = uninstall ]; then
    folder="$dir/meter folder"
    cmake --install "$build" --prefix "$folder" >/dev/null 2>&1
    entry="$XDG_CONFIG_HOME/autostart/dialmeter.desktop"
    menu="$XDG_DATA_HOME/applications/dialmeter.desktop"
    check "installed, with an uninstall in the folder" test -x "$folder/uninstall" -a -f "$entry" -a -f "$menu"
    printf '[General]\r\nSumma=183.3333\r\n' >"$folder/Data.ini"
    printf '01.07.07 10:00:00: x\r\n' >"$folder/LogFile.log"
    # Files of the user's own beside the programs, and a program the install did not put there:
    # not its to remove.
    printf 'notes' >"$folder/notes.txt"
    cp "$folder/dialmeter-ini" "$folder/my-dialmeter-ini"
    # A menu entry of another program beside the meter's.
    printf '[Desktop Entry]\nType=Application\nName=x\nExec=x\n' >"$XDG_DATA_HOME/applications/x.desktop"
    cp "$folder/Data.ini" "$folder/LogFile.log" "$dir/"
    (cd "$dir/elsewhere" && "$folder/uninstall")
    check "uninstall from another folder exits 0" test $? -eq 0
    check "the programs, the icon and the uninstall are gone; the user's files stay" \
        test "$(listing "$folder")" = "Data.ini LogFile.log my-dialmeter-ini notes.txt "
    check "the autostart entry is gone" test ! -e "$entry"
    check "the menu entry is gone, another program's stays" \
        test ! -e "$menu" -a -f "$XDG_DATA_HOME/applications/x.desktop"
    check "Data.ini is kept as it was" cmp -s "$folder/Data.ini" "$dir/Data.ini"
    check "LogFile.log is kept as it was" cmp -s "$folder/LogFile.log" "$dir/LogFile.log"
    rm "$folder/notes.txt" "$folder/my-dialmeter-ini"
    cmake --install "$build" --prefix "$folder" >/dev/null 2>&1
    check "an install after it keeps the stored total" cmp -s "$folder/Data.ini" "$dir/Data.ini"
    # A store leaves its lock beside Data.ini; removing the data takes it too.
    "$folder/dialmeter-ini" set "$folder/Data.ini" General LogFile 1 >/dev/null
    check "a store leaves its lock beside Data.ini" test -e "$folder/.Data.ini.lock"
    (cd "$dir/elsewhere" && "$folder/uninstall" --remove-data >/dev/null)
    check "uninstall --remove-data exits 0" test $? -eq 0
    check "uninstall --remove-data removes the folder" test ! -e "$folder"
    exit $((failures > 0))
fi

if [ "$case" = manuals ]; then
    cmake --install "$build" --prefix "$folder" >/dev/null 2>&1
    check "installed" test -x "$folder/dialmeter-report"
    if ! command -v man >/dev/null; then
        echo "skipped: man is missing (scripts/install-deps test installs man-db)"
        exit 77
    fi
    page="$folder/share/man/man1/dialmeter-report.1"
    check "man finds the page in the folder on PATH" \
        test "$(PATH="$folder:$PATH" man -w dialmeter-report)" = "$page"
    check "man finds it with MANPATH set to the folder's share/man and a colon" \
        test "$(MANPATH="$folder/share/man:" man -w dialmeter-report)" = "$page"
    check "the system's pages stay found with that MANPATH" \
        bash -c 'MANPATH="$1/share/man:" man -w man >/dev/null' _ "$folder"
    opened=$(MANPATH="$folder/share/man:" MANWIDTH=80 MANPAGER=cat man dialmeter-report 2>&1)
    check "man dialmeter-report opens the page" \
        grep -q "dialmeter-report - the meter's log as costs" <<<"$opened"
    for name in dialmeter.1 dialmeter.5 dialmeter-ini.1 dialmeter-sim.1; do
        check "man finds $name" test "$(MANPATH="$folder/share/man:" man -w "${name##*.}" \
            "${name%.*}")" = "$folder/share/man/man${name##*.}/$name"
    done
    if [ -x "$folder/dialmeter-wayland" ]; then
        opened=$(MANPATH="$folder/share/man:" MANWIDTH=80 MANPAGER=cat man dialmeter-wayland 2>&1)
        check "man dialmeter-wayland opens the meter's page, which names it" \
            grep -q "dialmeter, dialmeter-wayland, dialmeter-demo - the charge" <<<"$opened"
    fi
    if [ -f /usr/share/bash-completion/bash_completion ]; then
        # As an interactive bash loads it: bash-completion's loader finds the user's own
        # completion by the command's name, the first time that command is completed.
        completed=$(PATH="$folder:$PATH" bash --norc -c '
            source /usr/share/bash-completion/bash_completion
            __load_completion dialmeter-ini || exit 1
            COMP_WORDS=(dialmeter-ini tariff Data.ini set "")
            COMP_CWORD=4
            $(complete -p dialmeter-ini | sed "s/.* -F \([^ ]*\) .*/\1/") dialmeter-ini "" set
            echo "${COMPREPLY[*]}"')
        check "bash-completion loads the user's dialmeter-ini completion: day codes" \
            grep -q "^Pn Wt Sr Cht Pt Cb Ws all" <<<"$completed"
    else
        echo "bash-completion is missing (scripts/install-deps test installs it): not tried in bash"
    fi
    if command -v fish >/dev/null; then
        completed=$(PATH="$folder:$PATH" fish -c 'complete -C"dialmeter-report --rep"')
        check "fish loads the user's dialmeter-report completion" grep -q "^--replay" <<<"$completed"
    else
        echo "fish is missing (scripts/install-deps test installs it): not tried in fish"
    fi
    (cd "$dir/elsewhere" && "$folder/uninstall" >/dev/null)
    check "uninstall removes the pages, the completions and the folders made for them" \
        test "$(listing "$folder")" = "Data.ini " -a -z "$(find "$XDG_DATA_HOME" -type f)"
    exit $((failures > 0))
fi

if [ "$case" = running ]; then
    if ! command -v Xvfb >/dev/null; then
        echo "skipped: Xvfb is missing (scripts/install-deps test installs it)"
        exit 77
    fi
    display_file="$dir/display"
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 600); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$display_file")"
    cmake --install "$build" --prefix "$folder" >/dev/null 2>&1
    printf '[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nLogFile=1\r\nSumma=12340\r\n' \
        >"$folder/Data.ini"
    # The log's lines, from the meter's Windows-1251.
    logged() { iconv -f CP1251 -t UTF-8 "$folder/LogFile.log" 2>/dev/null | grep -q "$1"; }
    start_meter() {
        "$folder/dialmeter" 2>>"$dir/meter.err" &
        meter_pid=$!
        # Up once its lock names it (it takes the lock before anything else).
        for _ in $(seq 300); do
            [ "$(tr -cd 0-9 <"$folder/.dialmeter.lock" 2>/dev/null)" = "$meter_pid" ] && logged 'Загрузка завершена' && return 0
            sleep 0.1
        done
        return 1
    }

    # A meter that does not end (a stand-in holding the folder's lock as the meter does, its
    # number written in, deaf to SIGTERM): uninstall waits for it in vain, then removes nothing.
    python3 -c '
import fcntl, os, signal, sys, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
lock = open(sys.argv[1], "a+")
fcntl.flock(lock, fcntl.LOCK_EX)
lock.truncate(0)
lock.write("%d\n" % os.getpid())
lock.flush()
open(sys.argv[2], "w").close()
time.sleep(600)
' "$folder/.dialmeter.lock" "$dir/held" &
    meter_pid=$!
    for _ in $(seq 300); do
        [ -e "$dir/held" ] && break
        sleep 0.1
    done
    output=$(cd "$dir/elsewhere" && "$folder/uninstall" 2>&1)
    status=$?
    printf '%s\n' "$output"
    check "uninstall refuses while the meter does not end (exit 1)" test "$status" -eq 1
    check "and says which process, from which folder" \
        grep -qF "the meter running from $folder (process $meter_pid" <<<"$output"
    check "and removes nothing" test -x "$folder/dialmeter" -a -x "$folder/uninstall" \
        -a -f "$XDG_CONFIG_HOME/autostart/dialmeter.desktop"
    kill -KILL "$meter_pid"
    wait "$meter_pid" 2>/dev/null
    check "the installed meter runs" start_meter
    output=$(cd "$dir/elsewhere" && "$folder/uninstall" 2>&1)
    status=$?
    printf '%s\n' "$output"
    check "uninstall while the meter runs exits 0" test "$status" -eq 0
    check "it says it ended the meter" \
        grep -qxF "Ended: the meter running from $folder (process $meter_pid); it stored its total" <<<"$output"
    check "the meter is gone" bash -c '! kill -0 "$1" 2>/dev/null || grep -q "^State:.*Z" "/proc/$1/status"' _ "$meter_pid"
    check "it logged its shut-down" logged 'Завершение работы'
    check "and stored its total" grep -q '^Summa=12340' "$folder/Data.ini"
    check "Data.ini (with its stores' lock) and LogFile.log stay, nothing else" \
        test "$(listing "$folder")" = ".Data.ini.lock Data.ini LogFile.log "
    wait "$meter_pid" 2>/dev/null
    meter_pid=""
    exit $((failures > 0))
fi

output=$(cmake --install "$build" --prefix "$folder" 2>&1)
status=$?
printf '%s\n' "$output"
check "cmake --install exits 0" test "$status" -eq 0
check "no ./ in the installed paths" bash -c '! grep -q "/\./" <<<"$1"' _ "$output"
check "the folder holds the programs, the icon, Data.ini and share (the manuals)" \
    test "$(listing "$folder" | sed 's/dialmeter-report //; s/dialmeter-wayland //')" = "Data.ini dialmeter dialmeter-ini dialmeter-sim dialmeter.svg share uninstall "
if [ -x "$build/dialmeter-wayland" ]; then
    check "dialmeter-wayland beside the meter" test -x "$folder/dialmeter-wayland"
fi
for program in "$folder"/dialmeter "$folder"/dialmeter-*; do
    name=$(basename "$program")
    check "$name is executable" test -x "$program"
    check "$name is stripped" no_debug_information "$program"
    "$program" --version >/dev/null 2>&1
    check "$name still runs once stripped" test $? -lt 126
done
check "dialmeter --version" test "$("$folder/dialmeter" --version | cut -d' ' -f1)" = dialmeter
check "the sample Data.ini is installed" cmp -s "$folder/Data.ini" "$here/../../data/Data.ini"
check "the icon is installed" cmp -s "$folder/dialmeter.svg" "$here/../../packaging/icons/dialmeter.svg"
entry="$XDG_CONFIG_HOME/autostart/dialmeter.desktop"
check "the autostart entry is under XDG_CONFIG_HOME" test -f "$entry"
check "the entry starts the installed meter" grep -qxF "Exec=\"$folder/dialmeter\"" "$entry"
check "the autostart entry is valid" valid_entry "$entry"
menu="$XDG_DATA_HOME/applications/dialmeter.desktop"
check "the menu entry is under XDG_DATA_HOME" grep -qxF "Exec=\"$folder/dialmeter\"" "$menu"
check "the menu entry is valid" valid_entry "$menu"
check "nothing written into HOME" test -z "$(ls -A "$HOME")"

printf '[General]\r\nSumma=183.3333\r\n' >"$folder/Data.ini"
cmake --install "$build" --prefix "$folder" >/dev/null 2>&1
check "a second install keeps the user's Data.ini" \
    test "$(cat "$folder/Data.ini")" = "$(printf '[General]\r\nSumma=183.3333\r\n')"
check "a second install leaves the programs stripped" no_debug_information "$folder/dialmeter"

exit $((failures > 0))

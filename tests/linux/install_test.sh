#!/usr/bin/env bash
# cmake --install of the Linux build into an empty folder, as a user installs it: stripped
# programs, dialmeter-ini beside the meter, the sample Data.ini, and the autostart entry under
# XDG_CONFIG_HOME. HOME and XDG_CONFIG_HOME are folders of the test's own, so nothing is written
# into the real home. A second install keeps the user's Data.ini.
#   install_test.sh BUILD_DIR [prefix]
# The other cases:
#   install_test.sh BUILD_DIR home        without --prefix: the installing user's HOME decides,
#                                         not the configuring one's
#   install_test.sh BUILD_DIR uninstall   the folder's uninstall removes the programs and the
#                                         autostart entry, keeps Data.ini and LogFile.log, and
#                                         with --remove-data removes them and the folder too
set -uo pipefail
build=$1
case=${2:-prefix}
dir=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-install.XXXXXX")
trap 'rm -rf "$dir"' EXIT
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config"
mkdir -p "$HOME"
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

if [ "$case" = home ]; then
    if ! grep -q '^DIALMETER_PREFIX_DEFAULTED:INTERNAL=ON$' "$build/CMakeCache.txt"; then
        echo "skipped: this build was configured with CMAKE_INSTALL_PREFIX, which decides"
        exit 77
    fi
    unset XDG_CONFIG_HOME
    export HOME="$dir/another home"
    mkdir -p "$HOME"
    output=$(cmake --install "$build" 2>&1)
    check "cmake --install without --prefix exits 0" test $? -eq 0
    folder="$HOME/.local/share/dialmeter"
    check "the programs are in the installing HOME's ~/.local/share/dialmeter" \
        test -x "$folder/dialmeter" -a -x "$folder/dialmeter-ini" -a -f "$folder/Data.ini"
    entry="$HOME/.config/autostart/dialmeter.desktop"
    check "the autostart entry is in the installing HOME" test -f "$entry"
    check "the entry starts the meter there" grep -qxF "Exec=\"$folder/dialmeter\"" "$entry"
    check "nothing installed outside the installing HOME" \
        bash -c '! grep "^-- Installing: " <<<"$1" | grep -vF -- "-- Installing: $2/"' _ "$output" "$HOME"
    exit $((failures > 0))
fi

if [ "$case" = uninstall ]; then
    folder="$dir/meter folder"
    cmake --install "$build" --prefix "$folder" >/dev/null 2>&1
    entry="$XDG_CONFIG_HOME/autostart/dialmeter.desktop"
    check "installed, with an uninstall in the folder" test -x "$folder/uninstall" -a -f "$entry"
    printf '[General]\r\nSumma=183.3333\r\n' >"$folder/Data.ini"
    printf '01.07.07 10:00:00: x\r\n' >"$folder/LogFile.log"
    cp "$folder/Data.ini" "$folder/LogFile.log" "$dir/"
    "$folder/uninstall"
    check "uninstall exits 0" test $? -eq 0
    check "the programs and the uninstall are gone" \
        test "$(cd "$folder" && ls | tr '\n' ' ')" = "Data.ini LogFile.log "
    check "the autostart entry is gone" test ! -e "$entry"
    check "Data.ini is kept as it was" cmp -s "$folder/Data.ini" "$dir/Data.ini"
    check "LogFile.log is kept as it was" cmp -s "$folder/LogFile.log" "$dir/LogFile.log"
    cmake --install "$build" --prefix "$folder" >/dev/null 2>&1
    check "an install after it keeps the stored total" cmp -s "$folder/Data.ini" "$dir/Data.ini"
    # A store leaves its lock beside Data.ini; removing the data takes it too.
    "$folder/dialmeter-ini" set "$folder/Data.ini" General LogFile 1 >/dev/null
    check "a store leaves its lock beside Data.ini" test -e "$folder/.Data.ini.lock"
    "$folder/uninstall" --remove-data >/dev/null
    check "uninstall --remove-data exits 0" test $? -eq 0
    check "uninstall --remove-data removes the folder" test ! -e "$folder"
    exit $((failures > 0))
fi

output=$(cmake --install "$build" --prefix "$folder" 2>&1)
status=$?
printf '%s\n' "$output"
check "cmake --install exits 0" test "$status" -eq 0
check "no ./ in the installed paths" bash -c '! grep -q "/\./" <<<"$1"' _ "$output"
check "the folder holds the programs and Data.ini" \
    test "$(cd "$folder" && ls | grep -v '^dialmeter-report$\|^dialmeter-wayland$' | tr '\n' ' ')" = "Data.ini dialmeter dialmeter-ini uninstall "
if [ -x "$build/dialmeter-wayland" ]; then
    check "dialmeter-wayland beside the meter" test -x "$folder/dialmeter-wayland"
fi
for program in "$folder"/dialmeter*; do
    name=$(basename "$program")
    check "$name is executable" test -x "$program"
    check "$name is stripped" no_debug_information "$program"
    "$program" --version >/dev/null 2>&1
    check "$name still runs once stripped" test $? -lt 126
done
check "dialmeter --version" test "$("$folder/dialmeter" --version | cut -d' ' -f1)" = dialmeter
check "the sample Data.ini is installed" cmp -s "$folder/Data.ini" "$(dirname "$0")/../../data/Data.ini"
entry="$XDG_CONFIG_HOME/autostart/dialmeter.desktop"
check "the autostart entry is under XDG_CONFIG_HOME" test -f "$entry"
check "the entry starts the installed meter" grep -qxF "Exec=\"$folder/dialmeter\"" "$entry"
check "nothing written into HOME" test -z "$(ls -A "$HOME")"

printf '[General]\r\nSumma=183.3333\r\n' >"$folder/Data.ini"
cmake --install "$build" --prefix "$folder" >/dev/null 2>&1
check "a second install keeps the user's Data.ini" \
    test "$(cat "$folder/Data.ini")" = "$(printf '[General]\r\nSumma=183.3333\r\n')"
check "a second install leaves the programs stripped" no_debug_information "$folder/dialmeter"

exit $((failures > 0))

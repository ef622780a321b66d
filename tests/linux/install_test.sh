#!/usr/bin/env bash
# cmake --install of the Linux build into an empty folder, as a user installs it: stripped
# programs, dialmeter-ini beside the meter, the sample Data.ini, and the autostart entry under
# XDG_CONFIG_HOME. HOME and XDG_CONFIG_HOME are folders of the test's own, so nothing is written
# into the real home. A second install keeps the user's Data.ini.
#   install_test.sh BUILD_DIR
set -uo pipefail
build=$1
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

output=$(cmake --install "$build" --prefix "$folder" 2>&1)
status=$?
printf '%s\n' "$output"
check "cmake --install exits 0" test "$status" -eq 0
check "no ./ in the installed paths" bash -c '! grep -q "/\./" <<<"$1"' _ "$output"
check "the folder holds the programs and Data.ini" \
    test "$(cd "$folder" && ls | grep -v '^dialmeter-report$\|^dialmeter-wayland$' | tr '\n' ' ')" = "Data.ini dialmeter dialmeter-ini "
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

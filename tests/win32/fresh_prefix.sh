# A Wine prefix of a test's own, made fresh at $WINEPREFIX: a copy of the pristine prefix that
# tests/win32/with-wine boots before the tests (BUILD_DIR/setup-prefix.booted), else one booted
# here. `. fresh_prefix.sh`, then `fresh_prefix BUILD_DIR TEST_NAME || exit 1`.
fresh_prefix() {  # fresh_prefix BUILD_DIR TEST_NAME
    timeout 30 wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
    if [ -f "$1/setup-prefix.booted/system.reg" ]; then
        cp -a "$1/setup-prefix.booted" "$WINEPREFIX"
    elif ! WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" timeout 600 wineboot -i \
        >/dev/null 2>&1; then
        echo "$2: wineboot failed for $WINEPREFIX"
        return 1
    fi
    timeout 60 wineserver -w
}

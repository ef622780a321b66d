#!/usr/bin/env bash
# `make demo`'s folder (make demo-folder, with DEMO_DIR a folder of the test's own): the demo's
# two programs and its own copy of the sample Data.ini, a changed Data.ini kept by the next
# `make demo`; then the demo itself, run there on an X server of the test's own, keeps its total
# and log in that folder and writes nothing beside the real meter in the build folder.
#   demo_folder_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/dialmeter-demo.XXXXXX")
demo="$dir/demo"
xvfb_pid=""
meter_pid=""
cleanup() {
    [ -n "$meter_pid" ] && kill "$meter_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
failures=0
check() {  # check WHAT COMMAND...
    if "${@:2}"; then
        printf 'ok   %s\n' "$1"
    else
        printf 'FAIL %s\n' "$1"
        failures=$((failures + 1))
    fi
}
# What the real meter's folder holds, to see that the demo does not touch it.
real_files() { for f in Data.ini LogFile.log; do [ -f "$build/$f" ] && md5sum "$build/$f"; done; }
real_before=$(real_files)

make_demo_folder() { make -s -C "$source_dir" demo-folder DEMO_DIR="$demo" BUILD_DIR="$build"; }
make_demo_folder
check "make demo-folder exits 0" test $? -eq 0
check "the demo's programs are in its folder" test -x "$demo/dialmeter-demo"
if [ -x "$build/dialmeter-demo-wayland" ]; then
    check "the Wayland demo beside it" test -x "$demo/dialmeter-demo-wayland"
fi
check "the folder has its own copy of the sample Data.ini" \
    cmp -s "$demo/Data.ini" "$source_dir/data/Data.ini"
{
    printf '[General]\r\nIntervalInet=100\r\nIntervalReDraw=100\r\nLogFile=1\r\nSumma=5000\r\n'
    printf '[Stoimost]\r\n'
    for day in Pn Wt Sr Cht Pt Cb Ws; do
        for hour in $(seq 0 23); do printf '%s%s=360000\r\n' "$day" "$hour"; done
    done
} >"$demo/Data.ini"
make_demo_folder
check "the next make demo keeps the demo's Data.ini" grep -q "Summa=5000" "$demo/Data.ini"

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is missing (scripts/install-deps test installs it): the demo was not started"
    exit $((failures > 0))
fi
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
wait_for() {  # wait_for SECONDS COMMAND...: polls until COMMAND succeeds
    for _ in $(seq $(($1 * 10))); do
        "${@:2}" && return 0
        sleep 0.1
    done
    return 1
}
check "Xvfb starts" wait_for 60 test -s "$dir/display"
log_has() { iconv -f cp1251 -t utf-8 "$demo/LogFile.log" 2>/dev/null | grep -qF ": $1"; }
# From another folder, as the autostart entry starts a meter.
(cd / && DISPLAY=":$(head -n1 "$dir/display")" DIALMETER_DISPLAY=x11 \
    exec "$demo/dialmeter-demo" >"$dir/output.txt" 2>&1) &
meter_pid=$!
check "the demo logs its connection in its own folder" wait_for 120 log_has "Обнаружена связь с сетью"
kill -TERM "$meter_pid"
wait "$meter_pid"
check "the demo ends with 0 on SIGTERM" test $? -eq 0
meter_pid=""
check "the demo stores its total in its own Data.ini" \
    bash -c '! grep -q "Summa=5000\r\?$" "$1" && grep -q "^Summa=" "$1"' _ "$demo/Data.ini"
check "the demo logged its end" log_has "Завершение работы"
check "nothing of the real meter's folder changed" test "$(real_files)" = "$real_before"
[ "$failures" -eq 0 ] || cat "$dir/output.txt"
exit $((failures > 0))

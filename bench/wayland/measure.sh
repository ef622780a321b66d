#!/usr/bin/env bash
# The Wayland meter's running costs on sway headless (pixman), measured as bench/linux.sh
# measures the X11 one: prints "name value" lines for it to show beside the X11 figures.
# `dialmeter-demo` is started, as on a desktop, and hands over to `dialmeter-demo-wayland`.
# sway refuses root and the meter runs as sway's user, so as root this makes (once) the
# unprivileged user the tests use, dialmeter-test; not as root it runs as the caller.
# The floor (bench-tools/bench_floor) runs beside the meter over the same seconds, online and
# offline, for the figures to be compared with the X11 meter's by their floors.
# Usage: measure.sh BUILD_DIR ONLINE_SECONDS OFFLINE_SECONDS FLOOR
set -euo pipefail
build=$1
online_seconds=$2
offline_seconds=$3
floor=$4

for tool in sway swaybg grim; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped $tool is missing (scripts/install-deps installs it)"
        exit 0
    fi
done
if [ ! -x "$build/dialmeter-demo-wayland" ]; then
    echo "skipped $build/dialmeter-demo-wayland is missing (libwayland-dev, libxkbcommon-dev)"
    exit 0
fi

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    id dialmeter-test >/dev/null 2>&1 ||
        useradd --system --no-create-home --shell /usr/sbin/nologin dialmeter-test
    as_user=(setpriv --reuid=dialmeter-test --regid=dialmeter-test --clear-groups)
fi

work=$(mktemp -d)
chmod 0755 "$work"
mkdir -m 0700 "$work/runtime"
mkdir "$work/program"
cp "$build/dialmeter-demo" "$build/dialmeter-demo-wayland" "$build/dialmeter" \
    "$build/dialmeter-wayland" data/Data.ini "$work/program/"
cat >"$work/runtime/config" <<'CONFIG'
output HEADLESS-1 mode 800x600 position 0 0 bg #0000ff solid_color
default_border none
xwayland disable
CONFIG
if [ "$(id -u)" -eq 0 ]; then
    chown -R dialmeter-test: "$work/runtime" "$work/program"
fi
# Written out: pages of a copy not yet written back count as the process's dirty ones.
sync "$work/program/"*
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

session=(env -i PATH=/usr/bin:/bin HOME="$work/runtime" XDG_RUNTIME_DIR="$work/runtime")
"${as_user[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/runtime/config" >/dev/null 2>&1 &
pids+=($!)
socket=""
for _ in $(seq 200); do
    socket=$(cd "$work/runtime" && ls wayland-? 2>/dev/null | head -n1 || true)
    [ -n "$socket" ] && break
    sleep 0.05
done
if [ -z "$socket" ]; then
    echo "skipped sway did not start"
    exit 0
fi
client=("${as_user[@]}" "${session[@]}" WAYLAND_DISPLAY="$socket")

# The label's face at the meter's lower right corner: 200/255 of grey 192 over the blue.
pixel() { "${client[@]}" grim -g "85,30 1x1" -t ppm - 2>/dev/null | tail -c 3 | od -An -tu1; }
# Within 3 of (r, g, b).
pixel_is() {
    pixel | awk -v r="$1" -v g="$2" -v b="$3" 'function d(x, y) { return x > y ? x - y : y - x }
        NF == 3 { ok = d($1, r) <= 3 && d($2, g) <= 3 && d($3, b) <= 3 } END { exit ok ? 0 : 1 }'
}
visible() { pixel_is 150 150 205; }
background() { pixel_is 0 0 255; }
for _ in $(seq 200); do
    background && break
    sleep 0.05
done

now_ns() { date +%s%N; }
# Every thread of the process: GTK runs threads of its own beside the event thread.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { print sum }'; }
switches() {
    cat /proc/"$1"/task/*/status | awk '$1 == "voluntary_ctxt_switches:" { sum += $2 } END { print sum }'
}
field() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
private_kb() {
    awk '$1 == "Private_Dirty:" { d = $2 } $1 == "Private_Clean:" { c = $2 } END { print d "+" c }' \
        "/proc/$1/smaps_rollup"
}
stop() {
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Unlike bench/linux.sh, the meter runs where the scheduler puts it: each change of the figure
# is answered by the compositor, and the meter woken by that answer on a core of its own, away
# from the compositor's, pays for it in cold caches, as no desktop has it.
best_ms=""
for _ in 1 2 3 4 5; do
    start=$(now_ns)
    (cd / && exec "${client[@]}" "$work/program/dialmeter-demo") >/dev/null 2>&1 &
    pid=$!
    until visible; do :; done
    ms=$(( ($(now_ns) - start) / 1000000 ))
    stop "$pid"
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then
        best_ms=$ms
    fi
    until background; do sleep 0.01; done
done

(cd / && exec "${client[@]}" "$work/program/dialmeter-demo") >/dev/null 2>&1 &
pid=$!
"$floor" >/dev/null &
floor_pid=$!
pids+=("$floor_pid")
until visible; do sleep 0.01; done
sleep 2
cpu0=$(cpu_ns "$pid")
sw0=$(switches "$pid")
fcpu0=$(cpu_ns "$floor_pid")
sleep "$online_seconds"
cpu1=$(cpu_ns "$pid")
sw1=$(switches "$pid")
fcpu1=$(cpu_ns "$floor_pid")
echo "program $(basename "$(readlink /proc/"$pid"/exe)")"
echo "online_rss_kb $(field "$pid" VmRSS)"
echo "online_hwm_kb $(field "$pid" VmHWM)"
echo "online_private_kb $(private_kb "$pid")"
stop "$pid"
stop "$floor_pid"

netns=()
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    netns=(unshare --net)
fi
(cd / && exec "${netns[@]}" "${client[@]}" "$work/program/dialmeter") >/dev/null 2>&1 &
pid=$!
"${netns[@]}" "$floor" >/dev/null &
floor_pid=$!
pids+=("$floor_pid")
sleep 2
sw2=$(switches "$pid")
cpu2=$(cpu_ns "$pid")
fcpu2=$(cpu_ns "$floor_pid")
sleep "$offline_seconds"
sw3=$(switches "$pid")
cpu3=$(cpu_ns "$pid")
fcpu3=$(cpu_ns "$floor_pid")
echo "offline_rss_kb $(field "$pid" VmRSS)"
stop "$pid"
stop "$floor_pid"

echo "ready_ms $best_ms"
echo "online_cpu_ns $((cpu1 - cpu0))"
echo "online_wakeups $((sw1 - sw0))"
echo "offline_cpu_ns $((cpu3 - cpu2))"
echo "offline_wakeups $((sw3 - sw2))"
echo "floor_online_cpu_ns $((fcpu1 - fcpu0))"
echo "floor_offline_cpu_ns $((fcpu3 - fcpu2))"

#!/usr/bin/env bash
# The Wayland meter's running costs on sway headless (pixman), each beside the Wayland floor
# (bench-tools/wayland_floor: wayland-client, a layer-shell overlay, two shared-memory buffers,
# the figure drawn with cairo when its text changes, one rtnetlink dump a second on a kept
# socket) over the same seconds: CPU per hour and wakeups online with the figure redrawn every
# 100 and every 500 ms, private and resident memory, and the start to the first frame (the
# first buffer committed to a surface, from WAYLAND_DEBUG's requests; the median of 11 starts).
# Both run where the scheduler puts them, as on a desktop: each change of the figure is answered
# by the compositor, and a client woken by that answer on a core away from the compositor's
# pays for it in cold caches, as no desktop has it. Prints "name value" lines for bench/linux.sh.
# `dialmeter-demo` is started, as on a desktop, and hands over to `dialmeter-demo-wayland`; its
# Data.ini charges 36.00 an hour at every hour, and the floor's figure grows at that rate.
# sway refuses root and the meter runs as sway's user, so as root this makes (once) the
# unprivileged user the tests use, dialmeter-test; not as root it runs as the caller.
# Usage: measure.sh BUILD_DIR ONLINE_SECONDS
set -euo pipefail
build=$1
online_seconds=$2
tools=$(realpath "$build/bench-tools")

for tool in sway swaybg; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped $tool is missing (scripts/install-deps installs it)"
        exit 0
    fi
done
for program in dialmeter-demo-wayland bench-tools/wayland_floor bench-tools/ready_time; do
    if [ ! -x "$build/$program" ]; then
        echo "skipped $build/$program is missing (libwayland-dev, libxkbcommon-dev, libcairo2-dev)"
        exit 0
    fi
done

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    id dialmeter-test >/dev/null 2>&1 ||
        useradd --system --no-create-home --shell /usr/sbin/nologin dialmeter-test
    as_user=(setpriv --reuid=dialmeter-test --regid=dialmeter-test --clear-groups)
fi

work=$(mktemp -d)
chmod 0755 "$work"
mkdir -m 0700 "$work/runtime"
mkdir "$work/program" "$work/tools"
cp "$build/dialmeter-demo" "$build/dialmeter-demo-wayland" "$work/program/"
cp "$tools/wayland_floor" "$tools/ready_time" "$work/tools/"
# 36.00 an hour at every hour: the figure changes once a second.
settings() {  # REDRAW_MS
    printf '[General]\r\nIntervalInet=1000\r\nIntervalReDraw=%s\r\nLogFile=0\r\n[Stoimost]\r\n' "$1"
    for day in Pn Wt Sr Cht Pt Cb Ws; do
        for hour in $(seq 0 23); do printf '%s%s=3600\r\n' "$day" "$hour"; done
    done
}
cat >"$work/runtime/config" <<'CONFIG'
output HEADLESS-1 mode 800x600 position 0 0 bg #0000ff solid_color
default_border none
xwayland disable
CONFIG
settings 500 >"$work/program/Data.ini"
if [ "$(id -u)" -eq 0 ]; then
    chown -R dialmeter-test: "$work/runtime" "$work/program" "$work/tools"
fi
# Written out: pages of a copy not yet written back count as the process's dirty ones.
sync "$work/program/"* "$work/tools/"*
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
sleep 1

# Every thread of the process.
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

# The median of 11 starts to the first frame, the floor's and the meter's in turn.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
floor_starts=()
meter_starts=()
for _ in $(seq 11); do
    floor_starts+=("$(cd / && "${client[@]}" "$work/tools/ready_time" --commit \
        "$work/tools/wayland_floor" 500 3600 | awk '{ print $1 }')")
    meter_starts+=("$(cd / && "${client[@]}" "$work/tools/ready_time" --commit \
        "$work/program/dialmeter-demo" | awk '{ print $1 }')")
done
echo "floor_ready_ms $(printf '%s\n' "${floor_starts[@]}" | median)"
echo "ready_ms $(printf '%s\n' "${meter_starts[@]}" | median)"

for redraw in 100 500; do
    settings "$redraw" >"$work/program/Data.ini"
    (cd / && exec "${client[@]}" "$work/program/dialmeter-demo") >/dev/null 2>&1 &
    pid=$!
    (cd / && exec "${client[@]}" "$work/tools/wayland_floor" "$redraw" 3600) >/dev/null 2>&1 &
    floor_pid=$!
    pids+=("$pid" "$floor_pid")
    sleep 3
    cpu0=$(cpu_ns "$pid") sw0=$(switches "$pid") fcpu0=$(cpu_ns "$floor_pid") fsw0=$(switches "$floor_pid")
    sleep "$online_seconds"
    echo "cpu_ns_$redraw $(($(cpu_ns "$pid") - cpu0))"
    echo "wakeups_$redraw $(($(switches "$pid") - sw0))"
    echo "floor_cpu_ns_$redraw $(($(cpu_ns "$floor_pid") - fcpu0))"
    echo "floor_wakeups_$redraw $(($(switches "$floor_pid") - fsw0))"
    echo "program $(basename "$(readlink /proc/"$pid"/exe)")"
    echo "rss_kb_$redraw $(field "$pid" VmRSS)"
    echo "private_kb_$redraw $(private_kb "$pid")"
    echo "floor_rss_kb_$redraw $(field "$floor_pid" VmRSS)"
    echo "floor_private_kb_$redraw $(private_kb "$floor_pid")"
    stop "$pid"
    stop "$floor_pid"
done

#!/usr/bin/env bash
# The Linux meter's running costs on a real X desktop (Xvfb, openbox, picom) with the sample
# Data.ini (IntervalInet=1000, IntervalReDraw=500), side by side in one run with the floor
# (bench-tools/bench_floor: two timerfds in a poll loop, one rtnetlink dump a second on a socket
# kept for the whole run, nothing drawn): CPU time per hour online and offline, time from start
# to a ready window, private memory and resident memory, wakeups per second. The Wayland
# meter's figures follow, measured on sway headless in the same run beside a floor of their own
# that draws (bench/wayland/measure.sh).
# Online is dialmeter-demo (its connection up from the start); offline is the real meter with
# no PPP interface, in an empty network namespace where one can be made; the floor runs beside
# each, in the same namespace, over the same seconds.
# Goals: X11 CPU at most 1.6 times the floor online and 1.15 times offline; a ready window
# within 30 ms of the floor's first wakeup; X11 private memory at most 1 MiB; 2 wakeups a second
# (Inet's ticks fall on every other ReDraw tick), none extra. Wayland: private dirty memory at
# most 1.5 MiB, the first frame within 25 ms (median), CPU at most 1.15 times its floor's with
# the figure redrawn every 100 and every 500 ms, and the floor's wakeups.
# BUILD_DIR (default build), ONLINE_SECONDS (default 60), OFFLINE_SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
online_seconds=${ONLINE_SECONDS:-60}
offline_seconds=${OFFLINE_SECONDS:-60}

for tool in Xvfb openbox picom xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "linux.sh: $tool is missing (scripts/install-deps installs it); skipped"
        exit 0
    fi
done
for program in dialmeter dialmeter-demo bench-tools/bench_floor bench-tools/ready_time; do
    if [ ! -x "$build/$program" ]; then
        echo "linux.sh: $build/$program is missing; build first (make)" >&2
        exit 1
    fi
done
floor=$(realpath "$build/bench-tools/bench_floor")
ready_time=$(realpath "$build/bench-tools/ready_time")
if [ -z "$(fc-list 'Noto Sans' family)" ]; then
    echo "linux.sh: the Noto fonts are missing (scripts/install-deps installs them): the start" \
        "time is measured with the fonts there are"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A desktop of our own: Xvfb tells the display number it found free.
Xvfb -displayfd 3 -screen 0 800x600x24 -dpi 96 -br -nolisten tcp 3>"$work/display" \
    >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
export DISPLAY=":$(head -n1 "$work/display")"
HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    timeout 2 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done
picom --backend xrender --config /dev/null >/dev/null 2>&1 &
pids+=($!)
# openbox names itself before it takes windows on, and picom needs a moment to redirect them.
sleep 1

mkdir "$work/program"
cp "$build/dialmeter" "$build/dialmeter-demo" data/Data.ini "$work/program/"
# Written out, so that the programs' pages are clean in the page cache: pages of a copy not yet
# written back count as the process's dirty ones.
sync "$work/program/dialmeter" "$work/program/dialmeter-demo"

field() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
switches() { field "$1" voluntary_ctxt_switches; }
# Pages of the process's own, in KiB: what it adds to the desktop beyond the shared libraries
# and fontconfig's shared cache. The dirty ones (heap, stack, data) are the goal's; the clean
# ones are pages of files no other process maps (the meter's own code, its font), which the
# kernel may drop and read again: both, as "dirty+clean".
private_kb() {
    awk '$1 == "Private_Dirty:" { d = $2 } $1 == "Private_Clean:" { c = $2 } END { print d "+" c }' \
        "/proc/$1/smaps_rollup"
}
visible() { timeout 2 xdotool search --onlyvisible --classname '^dialmeter$' >/dev/null 2>&1; }

stop() {
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The best of five starts: the floor to its first line (timers armed, first dump read), the demo
# (online from the start) to its window viewable, the window manager's frame included.
best_of_five() {
    local best="" ms
    for _ in 1 2 3 4 5; do
        ms=$(cd / && "$ready_time" "$@" | awk '{ print $1 }')
        if [ -z "$best" ] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$ms
        fi
    done
    echo "$best"
}
floor_ready_ms=$(best_of_five --line "$floor")
ready_ms=$(best_of_five --window dialmeter "$work/program/dialmeter-demo")

# Measures the two processes over the same seconds: "cpu_ns wakeups" of each, then the meter's
# resident and private KiB and the floor's.
measure() {  # METER_PID FLOOR_PID SECONDS
    sleep 2
    local c0 s0 f0 g0
    c0=$(cpu_ns "$1") s0=$(switches "$1") f0=$(cpu_ns "$2") g0=$(switches "$2")
    sleep "$3"
    echo "$(($(cpu_ns "$1") - c0)) $(($(switches "$1") - s0)) $(($(cpu_ns "$2") - f0))" \
        "$(($(switches "$2") - g0)) $(field "$1" VmRSS) $(private_kb "$1") $(field "$2" VmRSS)" \
        "$(private_kb "$2")"
}

# The meter and its floor share one core (the last this process may use), so that both wake
# from the same idle states at the same clock: on cores of their own, the two figures of one
# run differed by a quarter on this machine's idle cores alone.
pin=()
if command -v taskset >/dev/null; then
    pin=(taskset -c "$(taskset -cp $$ | awk -F'[ ,-]' '{ print $NF }')")
fi

# Online: the demo counting, the floor beside it.
(cd / && exec "${pin[@]}" "$work/program/dialmeter-demo") >/dev/null 2>&1 &
pid=$!
"${pin[@]}" "$floor" >/dev/null &
floor_pid=$!
until visible; do sleep 0.01; done
read -r on_cpu on_wake fon_cpu fon_wake on_rss on_private fon_rss fon_private \
    < <(measure "$pid" "$floor_pid" "$online_seconds")
stop "$pid"
stop "$floor_pid"

# Offline: the real meter with no PPP interface, the floor in a namespace like the meter's.
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    offline_note="in empty network namespaces"
    netns=(unshare --net)
else
    offline_note="in this machine's network namespace"
    netns=()
fi
(cd / && exec "${pin[@]}" "${netns[@]}" "$work/program/dialmeter") >/dev/null 2>&1 &
pid=$!
"${pin[@]}" "${netns[@]}" "$floor" >/dev/null &
floor_pid=$!
read -r off_cpu off_wake foff_cpu foff_wake off_rss off_private _ _ \
    < <(measure "$pid" "$floor_pid" "$offline_seconds")
stop "$pid"
stop "$floor_pid"

# The Wayland meter in the same run, on sway headless (bench/wayland/measure.sh).
wayland=$(bash bench/wayland/measure.sh "$build" "$online_seconds" 2>&1 || true)
w() { awk -v key="$1" '$1 == key { print $2 }' <<<"$wayland"; }

awk -v ready="$ready_ms" -v fready="$floor_ready_ms" -v secs="$online_seconds" \
    -v offsecs="$offline_seconds" -v note="$offline_note" \
    -v cpu="$on_cpu" -v won="$on_wake" -v fcpu="$fon_cpu" -v fwon="$fon_wake" \
    -v offcpu="$off_cpu" -v woff="$off_wake" -v foffcpu="$foff_cpu" -v fwoff="$foff_wake" \
    -v rss="$on_rss" -v private="$on_private" -v offrss="$off_rss" -v offprivate="$off_private" \
    -v frss="$fon_rss" -v fprivate="$fon_private" \
    -v wskip="$(awk '$1 == "skipped" { $1 = ""; print }' <<<"$wayland")" \
    -v wready="$(w ready_ms)" -v wfready="$(w floor_ready_ms)" \
    -v wcpu100="$(w cpu_ns_100)" -v wfcpu100="$(w floor_cpu_ns_100)" \
    -v wcpu500="$(w cpu_ns_500)" -v wfcpu500="$(w floor_cpu_ns_500)" \
    -v wwake100="$(w wakeups_100)" -v wfwake100="$(w floor_wakeups_100)" \
    -v wwake500="$(w wakeups_500)" -v wfwake500="$(w floor_wakeups_500)" \
    -v wrss="$(w rss_kb_500)" -v wprivate="$(w private_kb_500)" \
    -v wfrss="$(w floor_rss_kb_500)" -v wfprivate="$(w floor_private_kb_500)" '
function mib(dirty_clean, parts) {
    split(dirty_clean, parts, "+")
    return sprintf("%.2f+%.2f MiB", parts[1] / 1024, parts[2] / 1024)
}
BEGIN {
    hour = 3600 / 1e9
    printf "%-28s %-14s %-14s %-10s %s\n", "", "floor", "X11 (FLTK)", "X11/floor", "goal"
    printf "%-28s %-14s %-14s %-10s %s\n", "CPU per online hour:", sprintf("%.3f s", fcpu * hour / secs),
        sprintf("%.3f s", cpu * hour / secs), sprintf("%.2fx", cpu / fcpu), "<= 1.6x the floor"
    printf "%-28s %-14s %-14s %-10s %s\n", "CPU per offline hour:", sprintf("%.3f s", foffcpu * hour / offsecs),
        sprintf("%.3f s", offcpu * hour / offsecs), sprintf("%.2fx", offcpu / foffcpu), "<= 1.15x the floor"
    printf "%-28s %-14s %-14s %-10s %s\n", "start to a ready window:", sprintf("%.1f ms", fready),
        sprintf("%.1f ms", ready), sprintf("+%.1f ms", ready - fready), "<= +30 ms (best of 5)"
    printf "%-28s %-14s %-14s %-10s %s\n", "private memory online:", mib(fprivate), mib(private), "",
        "<= 1 MiB dirty"
    printf "%-28s %-14s %-14s\n", "private memory offline:", "", mib(offprivate)
    printf "%-28s %-14s %-14s\n", "resident memory online:", sprintf("%.1f MiB", frss / 1024), sprintf("%.1f MiB", rss / 1024)
    printf "%-28s %-14s %-14s\n", "resident memory offline:", "", sprintf("%.1f MiB", offrss / 1024)
    printf "%-28s %-14s %-14s %-10s %s\n", "wakeups online:", sprintf("%.2f /s", fwon / secs),
        sprintf("%.2f /s", won / secs), "", "2 /s (the ticks)"
    printf "%-28s %-14s %-14s %-10s %s\n", "wakeups offline:", sprintf("%.2f /s", fwoff / offsecs),
        sprintf("%.2f /s", woff / offsecs), "", "2 /s"
    printf "(private memory as dirty+clean; offline %s, online in this machine'\''s; %d s online, %d s offline)\n", note, secs, offsecs
    printf "(wakeups as counted in the window: one tick more or less, %.3f /s, is where its edges fall)\n", 1 / offsecs
    if (wready == "") {
        printf "\nWayland meter: not measured:%s\n", (wskip != "" ? wskip : " see bench/wayland/measure.sh")
        exit
    }
    printf "\n%-28s %-14s %-14s %-10s %s\n", "", "Wl floor", "Wayland", "Wl/floor", "goal"
    printf "%-28s %-14s %-14s %-10s %s\n", "CPU per hour, figure 100 ms:", sprintf("%.3f s", wfcpu100 * hour / secs),
        sprintf("%.3f s", wcpu100 * hour / secs), sprintf("%.2fx", wcpu100 / wfcpu100), "<= 1.15x the floor"
    printf "%-28s %-14s %-14s %-10s %s\n", "CPU per hour, figure 500 ms:", sprintf("%.3f s", wfcpu500 * hour / secs),
        sprintf("%.3f s", wcpu500 * hour / secs), sprintf("%.2fx", wcpu500 / wfcpu500), "<= 1.15x the floor"
    printf "%-28s %-14s %-14s %-10s %s\n", "start to the first frame:", sprintf("%.1f ms", wfready),
        sprintf("%.1f ms", wready), sprintf("+%.1f ms", wready - wfready), "<= 25 ms (median of 11)"
    printf "%-28s %-14s %-14s %-10s %s\n", "private memory online:", mib(wfprivate), mib(wprivate), "", "<= 1.5 MiB dirty"
    printf "%-28s %-14s %-14s\n", "resident memory online:", sprintf("%.1f MiB", wfrss / 1024), sprintf("%.1f MiB", wrss / 1024)
    printf "%-28s %-14s %-14s %-10s %s\n", "wakeups, figure 100 ms:", sprintf("%.2f /s", wfwake100 / secs),
        sprintf("%.2f /s", wwake100 / secs), "", "as the floor (all threads)"
    printf "%-28s %-14s %-14s %-10s %s\n", "wakeups, figure 500 ms:", sprintf("%.2f /s", wfwake500 / secs),
        sprintf("%.2f /s", wwake500 / secs), "", "as the floor"
}'

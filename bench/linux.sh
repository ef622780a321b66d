#!/usr/bin/env bash
# The Linux meter's running costs on a real X desktop (Xvfb, openbox, picom) with the sample
# Data.ini (IntervalInet=1000, IntervalReDraw=500): resident memory, time from start to a ready
# window, CPU time per online hour, wakeups per second offline and online.
# The Wayland meter's figures follow in a second table, measured on sway headless in the same
# run (bench/wayland/measure.sh); the goals are the X11 meter's.
# Goals: at most 10 MiB resident, at most 100 ms to a ready window, at most 0.5 s of CPU per
# online hour, no wakeups beyond the timers' own ticks (2 a second: Inet's ticks fall on every
# other ReDraw tick).
# BUILD_DIR (default build), ONLINE_SECONDS (default 60), OFFLINE_SECONDS (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
online_seconds=${ONLINE_SECONDS:-60}
offline_seconds=${OFFLINE_SECONDS:-20}

for tool in Xvfb openbox picom xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "linux.sh: $tool is missing (scripts/install-deps installs it); skipped"
        exit 0
    fi
done
for program in dialmeter dialmeter-demo; do
    if [ ! -x "$build/$program" ]; then
        echo "linux.sh: $build/$program is missing; build first (make)" >&2
        exit 1
    fi
done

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

now_ns() { date +%s%N; }
field() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
switches() { field "$1" voluntary_ctxt_switches; }
visible() { timeout 2 xdotool search --onlyvisible --classname '^dialmeter$' >/dev/null 2>&1; }

stop() {
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Time to a ready window: from the start of the demo (online from the start) to its mapped
# window, the best of five starts.
best_ms=""
for _ in 1 2 3 4 5; do
    start=$(now_ns)
    (cd / && exec "$work/program/dialmeter-demo") >/dev/null 2>&1 &
    pid=$!
    until visible; do
        sleep 0.001
    done
    ms=$(( ($(now_ns) - start) / 1000000 ))
    stop "$pid"
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then
        best_ms=$ms
    fi
done

# Online: the demo counting for a while.
(cd / && exec "$work/program/dialmeter-demo") >/dev/null 2>&1 &
pid=$!
until visible; do sleep 0.01; done
sleep 2
cpu0=$(cpu_ns "$pid")
sw0=$(switches "$pid")
sleep "$online_seconds"
cpu1=$(cpu_ns "$pid")
sw1=$(switches "$pid")
online_rss=$(field "$pid" VmRSS)
online_hwm=$(field "$pid" VmHWM)
stop "$pid"

# Offline: the real meter, with no PPP interface (in an empty network namespace where we may
# make one).
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    offline_note="in an empty network namespace"
    (cd / && exec unshare --net "$work/program/dialmeter") >/dev/null 2>&1 &
else
    offline_note="in this machine's network namespace"
    (cd / && exec "$work/program/dialmeter") >/dev/null 2>&1 &
fi
pid=$!
sleep 2
sw2=$(switches "$pid")
cpu2=$(cpu_ns "$pid")
sleep "$offline_seconds"
sw3=$(switches "$pid")
cpu3=$(cpu_ns "$pid")
offline_rss=$(field "$pid" VmRSS)
stop "$pid"

# The Wayland meter in the same run, on sway headless (bench/wayland/measure.sh).
wayland=$(bash bench/wayland/measure.sh "$build" "$online_seconds" "$offline_seconds" 2>&1 || true)
w() { awk -v key="$1" '$1 == key { print $2 }' <<<"$wayland"; }

awk -v ready="$best_ms" -v cpu=$((cpu1 - cpu0)) -v secs="$online_seconds" \
    -v won=$((sw1 - sw0)) -v woff=$((sw3 - sw2)) -v offsecs="$offline_seconds" \
    -v offcpu=$((cpu3 - cpu2)) -v rss="$online_rss" -v hwm="$online_hwm" \
    -v offrss="$offline_rss" -v note="$offline_note" \
    -v wskip="$(awk '$1 == "skipped" { $1 = ""; print }' <<<"$wayland")" \
    -v wready="$(w ready_ms)" -v wcpu="$(w online_cpu_ns)" -v wwon="$(w online_wakeups)" \
    -v wwoff="$(w offline_wakeups)" -v woffcpu="$(w offline_cpu_ns)" -v wrss="$(w online_rss_kb)" \
    -v whwm="$(w online_hwm_kb)" -v woffrss="$(w offline_rss_kb)" 'BEGIN {
    per_hour = cpu / 1e9 / secs * 3600
    printf "resident memory online:   %.1f MiB (peak %.1f MiB), offline %.1f MiB   goal <= 10 MiB\n", rss / 1024, hwm / 1024, offrss / 1024
    printf "start to a ready window:  %d ms (best of 5)                       goal <= 100 ms\n", ready
    printf "CPU per online hour:      %.3f s (measured over %d s)              goal <= 0.5 s\n", per_hour, secs
    printf "wakeups online:           %.2f /s                                  goal 2 /s (the ticks)\n", won / secs
    printf "wakeups offline:          %.2f /s (%s)   goal 2 /s\n", woff / offsecs, note
    printf "CPU per offline hour:     %.3f s\n", offcpu / 1e9 / offsecs * 3600
    if (wready == "") {
        printf "\nWayland meter: not measured:%s\n", (wskip != "" ? wskip : " see bench/wayland/measure.sh")
        exit
    }
    printf "\n%-26s %-22s %s\n", "", "X11 (FLTK, Xvfb)", "Wayland (GTK 3, sway headless)"
    printf "%-26s %-22s %s\n", "resident memory online:", sprintf("%.1f MiB", rss / 1024), sprintf("%.1f MiB (peak %.1f MiB)", wrss / 1024, whwm / 1024)
    printf "%-26s %-22s %s\n", "resident memory offline:", sprintf("%.1f MiB", offrss / 1024), sprintf("%.1f MiB", woffrss / 1024)
    printf "%-26s %-22s %s\n", "start to a ready window:", sprintf("%d ms", ready), sprintf("%d ms (to the pixels, by grim)", wready)
    printf "%-26s %-22s %s\n", "CPU per online hour:", sprintf("%.3f s", per_hour), sprintf("%.3f s (all threads)", wcpu / 1e9 / secs * 3600)
    printf "%-26s %-22s %s\n", "CPU per offline hour:", sprintf("%.3f s", offcpu / 1e9 / offsecs * 3600), sprintf("%.3f s", woffcpu / 1e9 / offsecs * 3600)
    printf "%-26s %-22s %s\n", "wakeups online:", sprintf("%.2f /s", won / secs), sprintf("%.2f /s (all threads)", wwon / secs)
    printf "%-26s %-22s %s\n", "wakeups offline:", sprintf("%.2f /s", woff / offsecs), sprintf("%.2f /s", wwoff / offsecs)
}'

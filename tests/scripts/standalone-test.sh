#!/usr/bin/env bash
# The standalone program on a machine without a sound card: its window with the
# editor appears on the X server within a few seconds, and SIGTERM makes it
# quit as when its window is closed (exit status 0, the plug-in's state saved).
# Usage: standalone-test.sh PROGRAM   (with DISPLAY set and a window manager running)
set -euo pipefail
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME=$home "$program" >"$home/output" 2>&1 &
pid=$!

# The top-level window holds the 375 by 400 editor under a title bar, and
# keeps that size once it has it: a window that a race with the window manager
# shrinks to a sliver may hold the size for a moment first.
fits() {
    local size
    size=$(grep -o '[0-9]*x[0-9]*+' <<<"$1" | head -n1 | tr -d '+')
    [[ -n "$size" ]] && ((${size%x*} >= 375 && ${size#*x} >= 400))
}
find_window() {
    xwininfo -root -tree | grep '"Korvale ZizozeVizuzu"' | head -n1 || true
}

window=""
for _ in $(seq 1 100); do
    window=$(find_window)
    [[ -n "$window" ]] && fits "$window" && break
    sleep 0.1
done
if [[ -n "$window" ]] && fits "$window"; then
    sleep 1
    window=$(find_window)
fi
echo "window: ${window:-none}"
if [[ -z "$window" ]] || ! fits "$window"; then
    echo "no window that holds the editor appeared and kept its size within 11 s"
    cat "$home/output"
    kill -KILL "$pid"
    exit 1
fi

kill -TERM "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "still running 10 s after SIGTERM"
    kill -KILL "$pid"
    exit 1
fi

status=0
wait "$pid" || status=$?
((status == 0)) || { echo "exit status $status after SIGTERM"; cat "$home/output"; exit 1; }
grep -q '"filterState"' "$home/.config/Korvale ZizozeVizuzu.settings" || { echo "the plug-in's state was not saved on the way out"; exit 1; }

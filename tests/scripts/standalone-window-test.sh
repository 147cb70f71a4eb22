#!/usr/bin/env bash
# The standalone program's window opens at its size every time: started again
# and again, each time in a new X server whose openbox is still starting up,
# with every core kept busy, its window reaches the editor's size and keeps it
# (standalone-test.sh checks each start). Before JUCE's X11 code was mended,
# about one start in ten left a 2 by 28 sliver at the screen's corner.
# Starts run a few at a time, each on its own X server: they load the machine
# further rather than less, and the test takes a fraction of the time.
# Usage: standalone-window-test.sh PROGRAM [STARTS] [AT ONCE]
set -euo pipefail
program=$(realpath "$1")
starts=${2:-20}
at_once=${3:-4}
here=$(cd "$(dirname "$0")" && pwd)
window_manager="$here/../../scripts/with-window-manager.sh"
outputs=$(mktemp -d)

load=()
trap 'kill "${load[@]}" 2>/dev/null || true; rm -rf "$outputs"' EXIT
for _ in $(seq 1 "$(nproc)"); do
    yes >/dev/null &
    load+=($!)
done

for first in $(seq 1 "$at_once" "$starts"); do
    running=()
    for start in $(seq "$first" "$((first + at_once - 1))"); do
        ((start <= starts)) || break
        xvfb-run --auto-servernum --error-file="$outputs/$start" "$window_manager" "$here/standalone-test.sh" "$program" \
            >>"$outputs/$start" 2>&1 &
        running+=("$start:$!")
    done
    # Every start of the round ends by itself (standalone-test.sh has its time limits).
    failed=0
    for job in "${running[@]}"; do
        if ! wait "${job#*:}"; then
            echo "start ${job%%:*} of $starts:"
            cat "$outputs/${job%%:*}"
            failed=1
        fi
    done
    ((failed == 0)) || exit 1
done
echo "$starts starts, $at_once at a time, each window at its size"

#!/usr/bin/env bash
# The standalone program's window opens at its size every time: started again
# and again, each time in a new X server whose openbox is still starting up,
# with every core kept busy, its window reaches the editor's size and keeps it
# (standalone-test.sh checks each start). Before JUCE's X11 code was mended,
# about one start in ten left a 2 by 28 sliver at the screen's corner.
# Usage: standalone-window-test.sh PROGRAM [STARTS]
set -euo pipefail
program=$(realpath "$1")
starts=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
window_manager="$here/../../scripts/with-window-manager.sh"

load=()
trap 'kill "${load[@]}" 2>/dev/null || true' EXIT
for _ in $(seq 1 "$(nproc)"); do
    yes >/dev/null &
    load+=($!)
done

for start in $(seq 1 "$starts"); do
    if ! output=$(xvfb-run --auto-servernum "$window_manager" "$here/standalone-test.sh" "$program" 2>&1); then
        echo "start $start of $starts:"
        echo "$output"
        exit 1
    fi
done
echo "$starts starts, each window at its size"

#!/usr/bin/env bash
# Runs a command with openbox managing the current X display: JUCE's X11 code
# expects a window manager when a plug-in window is shown.
set -euo pipefail

openbox --sm-disable >/dev/null 2>&1 &
window_manager=$!
trap 'kill "$window_manager" 2>/dev/null || true' EXIT
sleep 0.5

"$@"

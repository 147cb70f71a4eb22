#!/usr/bin/env bash
# Runs every test against the build made by scripts/setup.sh. The editor tests
# need an X display: they get a virtual one (Xvfb) with a small window manager.
set -euo pipefail
cd "$(dirname "$0")/.."

exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    scripts/with-window-manager.sh \
    ctest --test-dir build --output-on-failure --parallel "$(nproc)"

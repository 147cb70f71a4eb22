#!/usr/bin/env bash
# Debian's lilv tools accept the LV2 bundle: lv2ls lists its URI and lv2info
# describes it as an instrument, without a warning or an error.
# Usage: lv2-bundle-test.sh BUNDLE_FOLDER URI
set -euo pipefail
bundle=$(realpath "$1")
uri=$2
# The LV2 specifications' own bundles (Debian's lv2-dev) define the plug-in classes.
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"

lv2ls | grep -qxF "$uri" || { echo "lv2ls does not list $uri"; lv2ls; exit 1; }

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
description=$(lv2info "$uri" 2>"$errors")

if [[ -s "$errors" ]]; then
    echo "lv2info complained:"
    cat "$errors"
    exit 1
fi

for expected in "Name: *Korvale ZizozeVizuzu" "Class: *Instrument" "Author: *Korvale" "Symbol: *audio_out_1" "Symbol: *audio_out_2"; do
    grep -q "$expected" <<<"$description" || { echo "lv2info does not say '$expected':"; echo "$description"; exit 1; }
done

#!/usr/bin/env bash
# Debian's lilv tools accept the LV2 bundle: lv2ls lists its URI and lv2info
# describes it as an instrument, without a warning or an error; lv2_validate
# (lv2-dev's check against the LV2 specifications, with sord) finds neither an
# error nor a warning in its Turtle.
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

# lv2_validate splits its arguments at blanks, and the bundle's name has one:
# it is given the files' names from within the bundle, and must not skip them.
validation=$(cd "$bundle" && lv2_validate ./*.ttl 2>&1) || { echo "lv2_validate failed:"; echo "$validation"; exit 1; }
if grep -qiE '^(error|warning)|^Skipping file \./' <<<"$validation"; then
    echo "lv2_validate complained:"
    echo "$validation"
    exit 1
fi

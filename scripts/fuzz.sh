#!/usr/bin/env bash
# Fuzzes the state restore, the sample loader, the audio path and the MIDI reading for a while
# each (60 s by default), one after the other, starting from the committed seed
# corpus. New inputs go to build-fuzz/corpus-*; crashes are written to the
# current folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-variant.sh
seconds=${1:-60}

build_fuzzers
for fuzzer in state:FuzzStateInformation sample:FuzzSampleFile audio:FuzzAudioPath midi:FuzzMidiScore; do
    corpus="build-fuzz/corpus-${fuzzer%%:*}"
    mkdir -p "$corpus"
    "build-fuzz/tests/fuzz/${fuzzer#*:}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        "$corpus" "tests/fuzz/corpus/${fuzzer%%:*}"
done

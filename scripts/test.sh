#!/usr/bin/env bash
# Runs every test against the build made by scripts/setup.sh, then:
#  - as root (in CI), scripts/setup.sh again as a throwaway normal user,
#  - the unit and stress tests again under AddressSanitizer and
#    UndefinedBehaviorSanitizer, and the fuzzers' seed corpus as a regression
#    test, from one clang build,
#  - the stress tests under ThreadSanitizer, from a second clang build.
# Each variant builds only what it runs, in its own folder, in the background
# while the tests before it run. The editor tests need an X display: they get a
# virtual one (Xvfb) with a small window manager. Each stage's wall time is
# printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-variant.sh
source scripts/stages.sh

stages=0
# First, while the compiler cache holds only what the set-up compiled: the
# throwaway user starts with a copy of it.
if ((EUID == 0)); then
    stage "set-up as a throwaway user" tests/scripts/setup-as-user-test.sh .
    stages=$((stages + 1))
fi

run_fuzz_corpus() {
    build-asan/tests/fuzz/FuzzStateInformation -runs=0 -timeout=10 tests/fuzz/corpus/state
    build-asan/tests/fuzz/FuzzSampleFile -runs=0 -timeout=10 tests/fuzz/corpus/sample
    build-asan/tests/fuzz/FuzzAudioPath -runs=0 -timeout=10 tests/fuzz/corpus/audio
    build-asan/tests/fuzz/FuzzMidiScore -runs=0 -timeout=10 tests/fuzz/corpus/midi
}

# The unit tests run in two halves at once, one per core, each with a display of its own.
run_sanitized_unit_tests() {
    local shard failed=0 pids=() logs
    logs=$(mktemp -d)
    for shard in 0 1; do
        GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard \
            xvfb-run --auto-servernum scripts/with-window-manager.sh build-asan/tests/korvale_unit_tests >"$logs/$shard" 2>&1 &
        pids+=($!)
    done
    for shard in 0 1; do
        wait "${pids[$shard]}" || failed=1
        cat "$logs/$shard"
    done
    rm -rf "$logs"
    return "$failed"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
stage_alongside "ASan/UBSan build" build_sanitized "korvale_unit_tests korvale_stress_tests $fuzzers"
stage "ctest" xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    scripts/with-window-manager.sh \
    ctest --test-dir build --output-on-failure --parallel "$(nproc)"
stages=$((stages + 1))
finish_stage "ASan/UBSan build"

stage_alongside "TSan build" build_thread_sanitized korvale_stress_tests
stage "ASan/UBSan korvale_unit_tests" run_sanitized_unit_tests
stage "ASan/UBSan korvale_stress_tests" xvfb-run --auto-servernum scripts/with-window-manager.sh build-asan/tests/korvale_stress_tests
stage "ASan/UBSan fuzz corpus" run_fuzz_corpus

finish_stage "TSan build"
stage "TSan korvale_stress_tests" env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    xvfb-run --auto-servernum build-tsan/tests/korvale_stress_tests
trap - EXIT
print_stage_times
echo "stages: $((stages + 3)) passed, 0 failed"

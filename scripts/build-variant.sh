# Shared by the set-up, test and fuzz scripts: configures a build folder, and
# builds one variant of the project (sanitizers, fuzzers) in its own folder,
# building only what it needs.

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/korvale-ccache}"
export CCACHE_BASEDIR="$PWD"
# Sanitizer builds carry debug information; without this their cache entries would be tied to the folder.
export CCACHE_NOHASHDIR=1
# The cache takes the precompiled headers, and the files compiled with them, only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# configure FOLDER [CMAKE ARGUMENTS...]
configure() {
    local folder=$1 juce
    shift
    juce=$(scripts/fetch-juce.sh)
    # JUCE's helper tools keep a build of their own that cannot follow the tree to another place.
    if [[ -f "$folder/CMakeCache.txt" ]] && ! grep -qxF "KORVALE_JUCE_DIR:PATH=$juce" "$folder/CMakeCache.txt"; then
        rm -rf "$folder"
    fi
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALE_JUCE_DIR="$juce" "$@"
}

# The main build's JUCE helper tool: a variant uses it rather than compiling its own.
main_juceaide="$PWD/build/juceaide/juceaide"

# build_variant FOLDER TARGET [CMAKE ARGUMENTS...]
build_variant() {
    local folder=$1 target=$2
    shift 2
    if [[ -x "$main_juceaide" ]]; then
        set -- -DJUCE_JUCEAIDE_PATH="$main_juceaide" "$@"
    fi
    configure "$folder" -DKORVALE_BUILD_HOST_TEST=OFF -DKORVALE_BUILD_BENCHMARKS=OFF -DKORVALE_FORMATS=VST3 "$@" >/dev/null
    # shellcheck disable=SC2086 # several targets may be given, separated by blanks
    cmake --build "$folder" --target $target --parallel "$(nproc)"
}

# build_with_sanitizers FOLDER TARGETS SANITIZERS [CMAKE ARGUMENTS...]
# Sanitizer builds use clang, and are there for their checks: -O1, as the
# sanitizers advise, compiles JUCE far faster than the release build's -O3
# (which JUCE adds to the Release configuration only).
build_with_sanitizers() {
    local folder=$1 targets=$2 sanitizers=$3
    shift 3
    CC=clang CXX=clang++ build_variant "$folder" "$targets" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
        -DKORVALE_SANITIZERS="$sanitizers" "$@"
}

# The build with AddressSanitizer and UndefinedBehaviorSanitizer, in one folder
# for the unit tests and the fuzzers' seed corpus: JUCE is compiled once for both.
# Replaying a corpus needs no coverage counters, which take a third longer to compile.
fuzzers="FuzzStateInformation FuzzSampleFile FuzzAudioPath FuzzMidiScore"

build_sanitized() { # build_sanitized TARGETS
    build_with_sanitizers build-asan "$1" address,undefined -DKORVALE_BUILD_FUZZERS=ON
}

# clang compiles JUCE's modules under ThreadSanitizer a third faster than gcc.
build_thread_sanitized() { # build_thread_sanitized TARGETS
    build_with_sanitizers build-tsan "$1" thread
}

# Fuzzing itself follows the coverage counters, in a folder of its own.
build_fuzzers() {
    build_with_sanitizers build-fuzz "$fuzzers" address,undefined,fuzzer-no-link -DKORVALE_BUILD_FUZZERS=ON
}

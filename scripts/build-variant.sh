# Shared by the test and fuzz scripts: configures and builds one variant of the
# project (sanitizers, fuzzers) in its own folder, building only what it needs.

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/korvale-ccache}"
export CCACHE_BASEDIR="$PWD"
# Sanitizer builds carry debug information; without this their cache entries would be tied to the folder.
export CCACHE_NOHASHDIR=1

# build_variant FOLDER TARGET [CMAKE ARGUMENTS...]
build_variant() {
    local folder=$1 target=$2
    shift 2
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALE_JUCE_DIR="$(scripts/fetch-juce.sh)" \
        -DKORVALE_BUILD_HOST_TEST=OFF -DKORVALE_BUILD_BENCHMARKS=OFF "$@" >/dev/null
    # shellcheck disable=SC2086 # several targets may be given, separated by blanks
    cmake --build "$folder" --target $target --parallel "$(nproc)"
}

build_fuzzers() {
    CC=clang CXX=clang++ build_variant build-fuzz "FuzzStateInformation FuzzSampleFile FuzzAudioPath" \
        -DKORVALE_BUILD_TESTS=OFF -DKORVALE_BUILD_FUZZERS=ON -DKORVALE_SANITIZERS=address,undefined,fuzzer-no-link
}

#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a built plug-in: installs the
# Debian packages the build and the tests need, fetches JUCE, configures and
# builds everything (plug-in bundle, tests, benchmarks) into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache dpkg-dev patch
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libxcomposite-dev libxrender-dev
    libasound2-dev
    zlib1g-dev libjpeg-dev libpng-dev libflac-dev libogg-dev libvorbis-dev
    libgtest-dev libbenchmark-dev
    fonts-liberation xvfb xauth openbox lame
    clang libclang-rt-14-dev
    locales libjack-jackd2-dev lilv-utils lv2-dev x11-utils desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests save states under a locale whose decimal separator is a comma.
locale -a | grep -qi '^de_DE\.utf-\?8$' || localedef -i de_DE -f UTF-8 de_DE.UTF-8

JUCE_DIR=$(scripts/fetch-juce.sh)

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/korvale-ccache}"
# Paths inside the clone are hashed relative to it, so every clone shares the cache.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALE_JUCE_DIR="$JUCE_DIR"
cmake --build build --parallel "$(nproc)"

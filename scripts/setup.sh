#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a built plug-in: installs the
# Debian packages the build and the tests need, fetches JUCE, configures and
# builds everything (VST3 and LV2 bundles, standalone program, tests,
# benchmarks) into ./build. Run it as yourself: it asks for sudo only to
# install missing packages, and everything it builds belongs to you.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh

as_root() {
    if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache dpkg-dev patch
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libxcomposite-dev libxrender-dev libxtst-dev
    libasound2-dev
    zlib1g-dev libjpeg-dev libpng-dev libflac-dev libogg-dev libvorbis-dev
    libgtest-dev libbenchmark-dev libhwy-dev
    fonts-liberation xvfb xauth openbox lame
    clang libclang-rt-14-dev lld
    locales libjack-jackd2-dev lilv-utils lv2-dev sordi x11-utils desktop-file-utils
    jackd2 python3 liblo-dev python3-liblo x11-apps netpbm
    sox flac groff-base
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
install_missing() {
    echo "Installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
if ((${#missing[@]})); then
    stage "Debian packages" install_missing
fi

# The tests save states under a locale whose decimal separator is a comma.
locale -a | grep -qi '^de_DE\.utf-\?8$' || as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8

source scripts/build-variant.sh
# Downloading JUCE is a stage of its own: on a cold run its time is the network's.
stage "fetch JUCE" scripts/fetch-juce.sh >/dev/null
stage "configure" configure build
stage "build" cmake --build build --parallel "$(nproc)"
# The Debian package, for `sudo apt install ./build/korvale-zizozevizuzu_1.0.0_amd64.deb`.
stage "Debian package" bash -c 'cd build && cpack -G DEB >/dev/null'

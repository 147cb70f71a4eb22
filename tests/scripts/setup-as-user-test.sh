#!/usr/bin/env bash
# scripts/setup.sh as a musician runs it: as a normal user, in a clone of their
# own, with the packages already installed. It must not ask for sudo, must build
# every format, and everything it leaves in the clone and in the user's home
# must belong to the user.
# Run as root: a throwaway account is made for it and removed afterwards. The
# account starts with a copy of root's compiler cache, as a musician who has
# built before would, so that only what differs is compiled again.
# Usage: setup-as-user-test.sh REPOSITORY
set -euo pipefail
repository=$(realpath "$1")
user=korvale-setup-test

userdel --remove "$user" 2>/dev/null || true
useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
outside=$(mktemp -d)
chmod 755 "$outside"
trap 'userdel --remove "$user" 2>/dev/null || true; rm -rf "$outside"' EXIT

git clone --quiet "$repository" "$home/clone"
if [[ -d "${CCACHE_DIR:-$HOME/.cache/korvale-ccache}" ]]; then
    mkdir -p "$home/.cache"
    cp -a "${CCACHE_DIR:-$HOME/.cache/korvale-ccache}" "$home/.cache/korvale-ccache"
fi
chown -R "$user:" "$home"

# A sudo that only reports being asked: with every package there, nothing may need it.
printf '#!/bin/sh\necho "setup.sh asked for sudo: $*" >&2\nexit 1\n' >"$outside/sudo"
chmod 755 "$outside/sudo"

runuser -u "$user" -- env -i HOME="$home" USER="$user" LANG=C.UTF-8 PATH="$outside:/usr/local/bin:/usr/bin:/bin" \
    bash -c 'cd "$HOME/clone" && scripts/setup.sh' >"$outside/setup.log" 2>&1 || { tail -n 40 "$outside/setup.log"; exit 1; }

artefacts="$home/clone/build/KorvaleZizozeVizuzu_artefacts/Release"
for built in "VST3/Korvale ZizozeVizuzu.vst3/Contents/x86_64-linux/Korvale ZizozeVizuzu.so" \
             "LV2/Korvale ZizozeVizuzu.lv2/manifest.ttl" "Standalone/Korvale ZizozeVizuzu"; do
    [[ -e "$artefacts/$built" ]] || { echo "not built: $built"; exit 1; }
done

foreign=$(find "$home" ! -user "$user" | head -n 20)
[[ -z "$foreign" ]] || { echo "files not owned by $user:"; echo "$foreign"; exit 1; }
echo "setup.sh as $user: built every format, asked for no sudo, left only $user's files"

#!/usr/bin/env bash
# Fetches Debian's JUCE 8.0.6 source package (suite trixie) and unpacks it with
# Debian's patches applied. The tree is cached outside the tracked files and
# reused when present. Prints the path of the unpacked tree on stdout.
set -euo pipefail

JUCE_VERSION="8.0.6+ds-2"
CACHE_DIR="${JUCE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvale-juce}"
TREE="$CACHE_DIR/juce-${JUCE_VERSION%%+*}"

if [[ -f "$TREE/CMakeLists.txt" && -f "$TREE/.unpacked-ok" ]]; then
    echo "$TREE"
    exit 0
fi

# Derive the mirror from this machine's own apt sources, so nothing here names a host.
mirror_uri() {
    local uri=""
    if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
        uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i !~ /security/) { print $i; exit } }' \
              /etc/apt/sources.list.d/*.sources | head -n1)
    fi
    if [[ -z "$uri" && -f /etc/apt/sources.list ]]; then
        uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
              /etc/apt/sources.list | head -n1)
    fi
    [[ -n "$uri" ]] || { echo "no Debian mirror found in the apt sources" >&2; exit 1; }
    echo "${uri%/}"
}

MIRROR=$(mirror_uri)
APT_DIR="$CACHE_DIR/apt"
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/archives/partial" "$CACHE_DIR/src"

# A private apt configuration that only knows trixie's sources: the system's
# own lists and preferences stay untouched.
cat >"$APT_DIR/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $MIRROR trixie main
SOURCES

APT_OPTS=(
    -o "Dir::Etc::SourceList=$APT_DIR/sources.list"
    -o "Dir::Etc::SourceParts=-"
    -o "Dir::State::Lists=$APT_DIR/lists"
    -o "Dir::Cache::Archives=$APT_DIR/archives"
    -o "Dir::Cache=$APT_DIR"
    -o "APT::Sandbox::User=root"
)

apt-get "${APT_OPTS[@]}" update >&2
rm -rf "$CACHE_DIR/src"/*
(cd "$CACHE_DIR/src" && apt-get "${APT_OPTS[@]}" source --download-only "juce=$JUCE_VERSION" >&2)

rm -rf "$TREE"
dpkg-source -x "$CACHE_DIR/src"/juce_"${JUCE_VERSION}".dsc "$TREE" >&2
touch "$TREE/.unpacked-ok"
echo "$TREE"

#!/usr/bin/env bash
# Fetches Debian's JUCE 8.0.6 source package (suite trixie) and unpacks it with
# Debian's patches applied into the clone's .cache folder (ignored by git), then
# applies our own fixes from juce-patches/. The downloaded package is kept in
# the user's cache and reused by every clone; the tree inside the clone gives
# every clone the same relative paths, so their compiler cache entries are
# shared, between users too. Prints the path of the tree on stdout.
set -euo pipefail

JUCE_VERSION="8.0.6+ds-2"
CACHE_DIR="${JUCE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvale-juce}"
SCRIPTS="$(cd "$(dirname "$0")" && pwd)"
TREE="$(dirname "$SCRIPTS")/.cache/juce-${JUCE_VERSION%%+*}"
PATCH_DIR="$SCRIPTS/juce-patches"

# Each fix is applied once and stamped in the tree; a fix that is already in
# place (a stamp lost with an interrupted run) is only stamped.
apply_patches() {
    local fix stamp
    for fix in "$PATCH_DIR"/*.patch; do
        stamp="$TREE/.applied-$(basename "$fix" .patch)"
        [[ -f "$stamp" ]] && continue
        if patch -d "$TREE" -p1 --forward --dry-run --silent <"$fix" >/dev/null; then
            patch -d "$TREE" -p1 --forward --silent <"$fix" >&2
        elif ! patch -d "$TREE" -p1 --reverse --dry-run --silent <"$fix" >/dev/null; then
            echo "cannot apply $fix to $TREE" >&2
            exit 1
        fi
        touch "$stamp"
    done
}

if [[ -f "$TREE/CMakeLists.txt" && -f "$TREE/.unpacked-ok" ]]; then
    apply_patches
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

DSC="$CACHE_DIR/src/juce_${JUCE_VERSION}.dsc"

if [[ ! -f "$DSC" ]]; then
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
fi

rm -rf "$TREE"
mkdir -p "$(dirname "$TREE")"
# A download cut short is fetched again next time.
dpkg-source -x "$DSC" "$TREE" >&2 || { rm -rf "$CACHE_DIR/src"; exit 1; }
touch "$TREE/.unpacked-ok"
apply_patches
echo "$TREE"

#!/usr/bin/env bash
# scripts/install.sh into a temporary home: the bundles load in the host test
# from there, the renderer passes its command-line tests there, the menu entry
# is valid, a second install replaces the first, and the uninstall leaves the
# home as it was, another plug-in included.
# Usage: install-test.sh SOURCE_FOLDER HOST_TEST
set -euo pipefail
source_folder=$(realpath "$1")
host_test=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Another plug-in the user had already installed.
mkdir -p "$home/.vst3/Other.vst3"
before=$(cd "$home" && find . | sort)

install() { env -u XDG_DATA_HOME HOME="$home" "$source_folder/scripts/install.sh" "$@" >/dev/null; }
install
install

for path in ".vst3/Korvale ZizozeVizuzu.vst3/Contents/x86_64-linux/Korvale ZizozeVizuzu.so" \
            ".lv2/Korvale ZizozeVizuzu.lv2/manifest.ttl" \
            ".local/share/icons/hicolor/scalable/apps/korvale-zizozevizuzu.svg" \
            ".local/share/man/man1/korvale-zizozevizuzu.1.gz" ".local/share/man/man1/korvale-zizozevizuzu-render.1.gz"; do
    [[ -f "$home/$path" ]] || { echo "not installed: $path"; exit 1; }
done
for program in korvale-zizozevizuzu korvale-zizozevizuzu-render; do
    [[ -x "$home/.local/bin/$program" ]] || { echo "$program is not installed"; exit 1; }
done
# The installed renderer passes its command-line tests from there.
python3 "$source_folder/tests/scripts/render-test.py" "$home/.local/bin/korvale-zizozevizuzu-render"
desktop-file-validate "$home/.local/share/applications/korvale-zizozevizuzu.desktop"
grep -qxF "Exec=\"$home/.local/bin/korvale-zizozevizuzu\"" "$home/.local/share/applications/korvale-zizozevizuzu.desktop"

KORVALE_VST3_BUNDLE="$home/.vst3/Korvale ZizozeVizuzu.vst3" KORVALE_LV2_BUNDLE="$home/.lv2/Korvale ZizozeVizuzu.lv2" \
    "$host_test" --gtest_brief=1 --gtest_filter='*DescribesItself*:*PlaysAtTheNotesPitch*'

install --uninstall
after=$(cd "$home" && find . | sort)
[[ "$after" == "$before" ]] || { echo "the uninstall left the home changed:"; diff <(echo "$before") <(echo "$after"); exit 1; }

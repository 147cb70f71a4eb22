#!/usr/bin/env bash
# The Debian package: built with CPack, its control fields and file list checked
# with dpkg-deb, then unpacked into a scratch folder whose VST3 and LV2 bundles
# the host test loads, whose renderer passes its command-line tests, and whose
# menu entry, manual pages and LV2 bundle Debian's tools accept.
# Usage: package-test.sh BUILD_FOLDER HOST_TEST LV2_URI
set -euo pipefail
build=$(realpath "$1")
host_test=$2
uri=$3
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/out" >/dev/null)
package=$(ls "$scratch"/out/*.deb)
[[ "$(basename "$package")" == korvale-zizozevizuzu_1.0.0_*.deb ]] || { echo "unexpected package name $package"; exit 1; }

field() { dpkg-deb -f "$package" "$1"; }
[[ "$(field Package)" == korvale-zizozevizuzu ]]
[[ "$(field Version)" == 1.0.0 ]]
[[ "$(field Section)" == sound ]]
[[ "$(field Maintainer)" =~ ^Korvale\ \<.+@.+\>$ ]]
[[ -n "$(field Description)" ]]
for library in libc6 libstdc++6 libasound2 libfreetype6 libflac12; do
    [[ "$(field Depends)" == *"$library "* ]] || { echo "Depends lacks $library: $(field Depends)"; exit 1; }
done

listing=$(dpkg-deb -c "$package")
for path in "./usr/lib/vst3/Korvale ZizozeVizuzu.vst3/Contents/x86_64-linux/Korvale ZizozeVizuzu.so" \
            "./usr/lib/lv2/Korvale ZizozeVizuzu.lv2/manifest.ttl" \
            "./usr/lib/lv2/Korvale ZizozeVizuzu.lv2/dsp.ttl" \
            "./usr/bin/korvale-zizozevizuzu" \
            "./usr/bin/korvale-zizozevizuzu-render" \
            "./usr/share/man/man1/korvale-zizozevizuzu.1.gz" \
            "./usr/share/man/man1/korvale-zizozevizuzu-render.1.gz" \
            "./usr/share/applications/korvale-zizozevizuzu.desktop" \
            "./usr/share/icons/hicolor/scalable/apps/korvale-zizozevizuzu.svg"; do
    grep -qF " $path" <<<"$listing" || { echo "the package lacks $path"; echo "$listing"; exit 1; }
done
if grep -v ' root/root ' <<<"$listing"; then echo "files not owned by root"; exit 1; fi

dpkg-deb -x "$package" "$scratch/root"
desktop-file-validate "$scratch/root/usr/share/applications/korvale-zizozevizuzu.desktop"
# Session managers list the programs that say they speak NSM, and start them by this name.
for line in X-NSM-Capable=true X-NSM-Exec=korvale-zizozevizuzu; do
    grep -qxF "$line" "$scratch/root/usr/share/applications/korvale-zizozevizuzu.desktop" || { echo "the menu entry lacks $line"; exit 1; }
done
"$here/lv2-bundle-test.sh" "$scratch/root/usr/lib/lv2/Korvale ZizozeVizuzu.lv2" "$uri"
# The manual pages are well-formed roff, and the packaged renderer passes its command-line tests.
for page in korvale-zizozevizuzu korvale-zizozevizuzu-render; do
    warnings=$(zcat "$scratch/root/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
    [[ -z "$warnings" ]] || { echo "$page.1: $warnings"; exit 1; }
done
python3 "$here/render-test.py" "$scratch/root/usr/bin/korvale-zizozevizuzu-render"

# On an X server of its own: a test clicks and types in the plug-in's window.
KORVALE_VST3_BUNDLE="$scratch/root/usr/lib/vst3/Korvale ZizozeVizuzu.vst3" \
KORVALE_LV2_BUNDLE="$scratch/root/usr/lib/lv2/Korvale ZizozeVizuzu.lv2" \
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$here/../../scripts/with-window-manager.sh" \
    "$host_test" --gtest_brief=1 --gtest_filter='-*Editor*:*EightMegabyte*'

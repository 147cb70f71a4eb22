#!/usr/bin/env bash
# Installs the plug-in for the current user from what scripts/setup.sh built
# (it builds nothing itself, and needs no root):
#   ~/.vst3/Korvale ZizozeVizuzu.vst3            the VST3 bundle
#   ~/.lv2/Korvale ZizozeVizuzu.lv2              the LV2 bundle
#   ~/.local/bin/korvale-zizozevizuzu            the standalone program
#   ~/.local/bin/korvale-zizozevizuzu-render     the command-line renderer
#   ~/.local/share/man/man1                      the two programs' manual pages
#   ~/.local/share/applications, .../icons       its menu entry and icon
# `scripts/install.sh --uninstall` removes exactly what the install put there,
# with the folders it had to make, from the record the install keeps.
set -euo pipefail
cd "$(dirname "$0")/.."

name="Korvale ZizozeVizuzu"
command=korvale-zizozevizuzu
renderer=korvale-zizozevizuzu-render
artefacts=build/KorvaleZizozeVizuzu_artefacts/Release
data=${XDG_DATA_HOME:-$HOME/.local/share}
record="$data/$command/installed"

# The record: one line per folder made ("folder PATH") or item put ("item PATH"), in order.
made=()

make_folder() {
    [[ -d "$1" ]] && return
    make_folder "$(dirname "$1")"
    mkdir "$1"
    made+=("folder $1")
}

put() { # put SOURCE DESTINATION
    make_folder "$(dirname "$2")"
    cp -R "$1" "$2"
    made+=("item $2")
}

uninstall() {
    [[ -f "$record" ]] || return 0
    local entries line
    mapfile -t entries <"$record"
    rm -f "$record"

    for ((i = ${#entries[@]} - 1; i >= 0; --i)); do
        line=${entries[i]}
        case "$line" in
            "item "*) rm -rf -- "${line#item }" ;;
            "folder "*) rmdir --ignore-fail-on-non-empty -- "${line#folder }" 2>/dev/null || true ;;
        esac
    done
}

if [[ "${1:-}" == "--uninstall" ]]; then
    uninstall
    echo "$name removed"
    exit 0
fi

for built in "$artefacts/VST3/$name.vst3" "$artefacts/LV2/$name.lv2/manifest.ttl" "$artefacts/Standalone/$name" \
             "build/$renderer" "build/man/$command.1.gz" "build/man/$renderer.1.gz"; do
    [[ -e "$built" ]] || { echo "$built is missing: run scripts/setup.sh first" >&2; exit 1; }
done

# A second install replaces the first one whole.
uninstall

put "$artefacts/VST3/$name.vst3" "$HOME/.vst3/$name.vst3"
put "$artefacts/LV2/$name.lv2" "$HOME/.lv2/$name.lv2"
put "$artefacts/Standalone/$name" "$HOME/.local/bin/$command"
put "build/$renderer" "$HOME/.local/bin/$renderer"
for page in "$command.1.gz" "$renderer.1.gz"; do
    put "build/man/$page" "$data/man/man1/$page"
done
put resources/$command.svg "$data/icons/hicolor/scalable/apps/$command.svg"

# ~/.local/bin is not on every user's PATH: the menu entry names the program by its full path.
make_folder "$data/applications"
sed "s|^Exec=.*|Exec=\"$HOME/.local/bin/$command\"|" resources/$command.desktop >"$data/applications/$command.desktop"
made+=("item $data/applications/$command.desktop")

make_folder "$(dirname "$record")"
printf '%s\n' "${made[@]}" >"$record"

cat <<EOF
$name installed for $(id -un):
  VST3:       $HOME/.vst3/$name.vst3
  LV2:        $HOME/.lv2/$name.lv2
  standalone: $HOME/.local/bin/$command (and in the desktop's menu)
  renderer:   $HOME/.local/bin/$renderer (man $renderer)
Rescan plug-ins in the host. To remove it: scripts/install.sh --uninstall
EOF

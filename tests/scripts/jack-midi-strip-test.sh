#!/usr/bin/env bash
# The standalone program's strip shows what plays: a note that a JACK MIDI
# sequencer holds lights its key in the window's key map (near-white pixels
# where key 60 lies), and the key is dark again once the note has ended.
# With a second argument, the window with the lit note is saved there as a PNG.
# Usage: jack-midi-strip-test.sh PROGRAM [PICTURE]   (with DISPLAY set and a window manager running;
# no other instance of the program may show a window on that display)
set -euo pipefail
program=$1
picture=${2:-}
scripts=$(cd "$(dirname "$0")" && pwd)
source "$scripts/jack-program.sh"
check="$scripts/jack-midi-check.py"

# The top-level window that holds the editor: at least 375 by 400 (a window that
# a race with the window manager shrinks may show for a moment first).
find_window() {
    local line size
    line=$(xwininfo -root -tree | grep '"Korvale ZizozeVizuzu"' | head -n1 || true)
    size=$(grep -o '[0-9]*x[0-9]*+' <<<"$line" | head -n1 | tr -d '+')
    [[ -n "$size" ]] && ((${size%x*} >= 375 && ${size#*x} >= 400)) && awk '{print $1}' <<<"$line"
}

# The window's contents as a binary PPM file; the window is looked up again
# should it have been replaced.
shoot() {
    local _
    for _ in 1 2 3; do
        xwd -silent -id "$window" 2>/dev/null | xwdtopnm 2>/dev/null >"$1" && [[ -s "$1" ]] && return 0
        sleep 0.5
        window=$(find_window) || true
    done
    fail "the window could not be read"
}

# How many near-white pixels the key map holds (the bottom 16 rows of the
# window), and where they lie across it: "count first last".
lit_keys() {
    python3 - "$1" <<'PYTHON'
import sys
data = open(sys.argv[1], "rb").read()
fields, offset = [], 0
while len(fields) < 4:
    while data[offset:offset + 1].isspace():
        offset += 1
    end = offset
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[offset:end])
    offset = end
offset += 1
width, height = int(fields[1]), int(fields[2])
columns = [x for y in range(height - 16, height) for x in range(width)
           if min(data[offset + 3 * (y * width + x) + c] for c in range(3)) >= 0xf0]
print(len(columns), min(columns, default=-1), max(columns, default=-1), width)
PYTHON
}

start_jack_server "korvale-jack-strip-$$"
# A sample of 3 s: the held note sounds, and its key stays lit, for as long as it is held.
python3 "$check" settings "$home" 3
HOME=$home "$program" >"$home/output" 2>&1 &
pids+=($!)

midi_in=$(wait_for_port ":midi_in") || fail "the program has no JACK MIDI input port after 20 s"
window=""
for _ in $(seq 1 100); do
    window=$(find_window) && break
    sleep 0.1
done
[[ -n "$window" ]] || fail "no window that holds the editor after 10 s"
sleep 1
window=$(find_window) || fail "the window lost its size"

shoot "$home/before.ppm"
read -r count _ _ width < <(lit_keys "$home/before.ppm")
((count == 0)) || fail "a key is lit before any note: $count pixels"

# Note 60 held for 2 s of every 4 s; the loop starts before it is connected, so the
# window is watched until the key lights, and then until it goes dark.
jack_midiseq sequencer 192000 0 60 96000 >"$home/sequencer" 2>&1 &
pids+=($!)
sequencer=$(wait_for_port "^sequencer:out") || fail "jack_midiseq has no port after 20 s"
jack_connect "$sequencer" "$midi_in"

count=0
for _ in $(seq 1 40); do
    shoot "$home/lit.ppm"
    read -r count first last width < <(lit_keys "$home/lit.ppm")
    ((count == 0)) || break
    sleep 0.2
done
((count > 0)) || fail "no key lit within 8 s of a note held 2 s in every 4 s"
echo "lit: $count pixels from x $first to $last of $width"

# Key 60 sits at 60.5/128 of the map, which spans the window less 8 pixels each side.
middle=$(( (first + last) / 2 ))
expected=$(( 8 + (width - 16) * 121 / 256 ))
((middle >= expected - 3 && middle <= expected + 3)) || fail "the lit key lies at x $middle, key 60 at $expected"
[[ -z "$picture" ]] || pnmtopng "$home/lit.ppm" >"$picture"

for _ in $(seq 1 40); do
    shoot "$home/after.ppm"
    read -r count _ _ _ < <(lit_keys "$home/after.ppm")
    ((count > 0)) || break
    sleep 0.2
done
((count == 0)) || fail "the key stayed lit for 8 s of a note held 2 s in every 4 s"
echo "the program's strip lit key 60 while JACK MIDI held it, and darkened it after"

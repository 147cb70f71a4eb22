#!/usr/bin/env bash
# The standalone program on a JACK server (the dummy driver, on a private server
# name) has a MIDI input port "midi_in": a JACK MIDI sequencer connected to it
# plays the program's notes at their pitch, each at its own frame, and without
# notes the program is silent.
# Usage: jack-midi-test.sh PROGRAM   (with DISPLAY set and a window manager running)
set -euo pipefail
program=$1
scripts=$(cd "$(dirname "$0")" && pwd)
source "$scripts/jack-program.sh"
check="$scripts/jack-midi-check.py"

start_jack_server "korvale-jack-midi-$$"

# The program's settings choose the JACK device and list a 440 Hz sine as its
# only sample, so note 60 sounds at 440 Hz.
python3 "$check" settings "$home"
HOME=$home "$program" >"$home/output" 2>&1 &
pids+=($!)

midi_in=$(wait_for_port ":midi_in") || fail "the program has no JACK MIDI input port after 20 s"
client=${midi_in%:midi_in}
echo "the program's MIDI input: $midi_in"
outputs=("$client:out_1" "$client:out_2")

jack_rec -f "$home/silence.wav" -d 1 -b 16 "${outputs[@]}" >/dev/null
python3 "$check" silence "$home/silence.wav" || fail "the program sounds without notes"

# A loop of 24000 frames (0.5 s): note 60 from its start, note 67 from its
# middle. 24000 is no multiple of JACK's period, so only notes placed at their
# own frames come again after exactly a loop; notes moved to the start of their
# period would be whole periods apart.
loop=24000
jack_midiseq sequencer "$loop" 0 60 6000 12000 67 6000 >"$home/sequencer" 2>&1 &
pids+=($!)
sequencer=$(wait_for_port "^sequencer:out") || fail "jack_midiseq has no port after 20 s"
jack_connect "$sequencer" "$midi_in"

jack_rec -f "$home/notes.wav" -d 4 -b 16 "${outputs[@]}" >/dev/null
python3 "$check" notes "$home/notes.wav" "$loop" "$jack_server_period" 60 67 || fail "the notes did not sound as sent"
echo "the program played JACK MIDI at the notes' pitches and frames"

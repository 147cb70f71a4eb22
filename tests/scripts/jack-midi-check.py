#!/usr/bin/env python3
"""Fixture and measurements for jack-midi-test.sh.

  jack-midi-check.py settings HOME [SECONDS]
                                     writes a 440 Hz sine sample (0.15 s, or as long as
                                     given) and the standalone program's settings: JACK
                                     output to "system", that sample as the plug-in's only file
  jack-midi-check.py silence WAV     the recording holds no sound
  jack-midi-check.py notes WAV LOOP PERIOD NOTE...
                                     the recording holds each of the MIDI notes, at its
                                     pitch, again and again exactly LOOP frames apart
                                     (give or take whole JACK periods of PERIOD frames)
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 48000
SAMPLE_PITCH = 440.0  # the sample's pitch, played unchanged by its root note 60
SILENT = 1e-3  # -60 dBFS
# The sample is short, so every note ends by itself (higher ones sooner): a
# note-off lost under load cannot hold a note over the next one.
NOTE_FRAMES = RATE * 3 // 20
PITCH_TOLERANCE = 0.01  # a semitone is 6 %

# Parameters that take chance and shaping out of the notes: every note plays at
# its exact pitch from the sample's start, at full level from its first sample,
# with full sustain and a 1 ms release.
STATE_PARAMETERS = {
    "attack": 0.0, "sustain": 1.0, "release": 0.0, "rndpitch": 0.0, "rnddecay": 0.0,
    "vel2vol": 0.0, "vel2offs": 0.0, "vel2prob": 0.0, "probabl": 1.0,
}


def write_sine(path, length=NOTE_FRAMES, level=0.25):
    frames = b"".join(struct.pack("<h", round(32767 * level * math.sin(2 * math.pi * SAMPLE_PITCH * i / RATE)))
                      for i in range(length))
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def xml_attribute(value):
    return value.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")


def juce_base64(data):
    """MemoryBlock::toBase64Encoding: the size, a dot, then 6-bit groups from the
    least significant bit up, in JUCE's own alphabet."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))


def plugin_state(sample):
    attributes = dict(STATE_PARAMETERS, filenames=str(sample))
    text = '<?xml version="1.0" encoding="UTF-8"?> <settings ' + " ".join(
        f'{name}="{xml_attribute(str(value))}"' for name, value in attributes.items()) + "/>"
    xml = text.encode("utf-8")
    return struct.pack("<II", 0x21324356, len(xml)) + xml + b"\0"


def write_settings(home, seconds=None):
    home = Path(home)
    sample = home / "sine-440.wav"
    write_sine(sample, NOTE_FRAMES if seconds is None else round(RATE * seconds))
    config = home / ".config"
    config.mkdir(parents=True, exist_ok=True)
    setup = ('<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""'
             ' audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>')
    (config / "Korvale ZizozeVizuzu.settings").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
        f'  <VALUE name="audioSetup">\n    {setup}\n  </VALUE>\n'
        f'  <VALUE name="filterState" val="{juce_base64(plugin_state(sample))}"/>\n'
        '</PROPERTIES>\n')


def read_left(path):
    with wave.open(str(path), "rb") as recording:
        channels, width = recording.getnchannels(), recording.getsampwidth()
        assert width == 2, f"{path}: expected 16-bit samples, got {8 * width}-bit"
        raw = recording.readframes(recording.getnframes())
    samples = struct.unpack(f"<{len(raw) // 2}h", raw)
    return [s / 32768 for s in samples[::channels]]


def check_silence(path):
    samples = read_left(path)
    peak = max(map(abs, samples), default=0.0)
    print(f"{path}: {len(samples)} frames, peak {peak:.6f}")
    return len(samples) > RATE // 2 and peak < SILENT


def onsets(samples, quiet_before=2000):
    """Frames where sound starts after at least quiet_before silent frames (not
    counting a sound that runs from the recording's start)."""
    found, quiet = [], 0
    for i, s in enumerate(samples):
        if abs(s) >= SILENT:
            if quiet >= quiet_before:
                found.append(i)
            quiet = 0
        else:
            quiet += 1
    return found


def pitch(samples):
    """Frequency from the median time between rising zero crossings (placed between
    frames), so that a period JACK skipped under load spoils one cycle, not all."""
    rising = [i + s0 / (s0 - s1) for i, (s0, s1) in enumerate(zip(samples, samples[1:])) if s0 < 0 <= s1]
    cycles = sorted(b - a for a, b in zip(rising, rising[1:]))
    return RATE / cycles[len(cycles) // 2] if cycles else 0.0


def check_notes(path, loop, period, notes):
    samples = read_left(path)
    expected = {note: SAMPLE_PITCH * 2 ** ((note - 60) / 12) for note in notes}
    heard = {note: [] for note in notes}
    ok = True
    for start in onsets(samples):
        sound = samples[start + 100:start + NOTE_FRAMES // 2]
        if len(sound) < NOTE_FRAMES // 2 - 100:
            continue  # cut by the recording's end
        frequency = pitch(sound)
        note = min(notes, key=lambda n: abs(frequency / expected[n] - 1))
        if abs(frequency / expected[note] - 1) > PITCH_TOLERANCE:
            print(f"the sound from frame {start} is at {frequency:.1f} Hz, no note's pitch")
            ok = False
        else:
            heard[note].append(start)
    for note, starts in heard.items():
        print(f"note {note} ({expected[note]:.1f} Hz) starts at frames {starts}")
        if len(starts) < 3:
            print(f"note {note} sounded {len(starts)} times, expected one in every loop of {loop} frames")
            ok = False
        # The same note starts at the same point of its sound, so it comes again
        # exactly a loop later when it reaches the plug-in at its frame. Under load
        # JACK may skip whole periods of the source or the recorder, never part of
        # one, so every start keeps its place in the period counted from the loop;
        # only a skip that cuts off a note's very start moves that one start.
        # Notes placed anywhere else in their period take every place in turn.
        places, loops = [], 0
        for previous, start in zip([starts[0]] + starts, starts):
            loops += round((start - previous) / loop)
            places.append((start - loops * loop) % period)
        kept = max(places.count(place) for place in places) if places else 0
        if kept < max(3, math.ceil(0.75 * len(places))):
            print(f"note {note} kept its place in the period {kept} times of {len(places)}: {places}")
            ok = False
    return ok


def main(argv):
    command = argv[1]
    if command == "settings":
        write_settings(argv[2], float(argv[3]) if len(argv) > 3 else None)
        return 0
    if command == "silence":
        return 0 if check_silence(argv[2]) else 1
    if command == "notes":
        return 0 if check_notes(argv[2], int(argv[3]), int(argv[4]), [int(n) for n in argv[5:]]) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

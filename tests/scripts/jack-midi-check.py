#!/usr/bin/env python3
"""Fixture and measurements for jack-midi-test.sh.

  jack-midi-check.py settings HOME   writes a 440 Hz sine sample and the standalone
                                     program's settings: JACK output to "system",
                                     that sample as the plug-in's only file
  jack-midi-check.py silence WAV     the recording holds no sound
  jack-midi-check.py notes WAV PERIOD NOTE...
                                     the recording holds notes starting exactly PERIOD
                                     frames apart, cycling through the given MIDI notes
                                     (their order in the loop), each at its pitch
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 48000
SAMPLE_PITCH = 440.0  # the sample's pitch, played unchanged by its root note 60
SILENT = 1e-3  # -60 dBFS
PITCH_TOLERANCE = 0.01  # a semitone is 6 %

# Parameters that take chance and shaping out of the notes: every note plays at
# its exact pitch from the sample's start, with a 1 ms attack, full sustain and a
# 1 ms release.
STATE_PARAMETERS = {
    "attack": 0.0, "sustain": 1.0, "release": 0.0, "rndpitch": 0.0, "rnddecay": 0.0,
    "vel2vol": 0.0, "vel2offs": 0.0, "vel2prob": 0.0, "probabl": 1.0,
}


def write_sine(path, seconds=2.0, level=0.25):
    frames = b"".join(struct.pack("<h", round(32767 * level * math.sin(2 * math.pi * SAMPLE_PITCH * i / RATE)))
                      for i in range(int(seconds * RATE)))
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


def write_settings(home):
    home = Path(home)
    sample = home / "sine-440.wav"
    write_sine(sample)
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
    """Frequency from the first and last rising zero crossings, between frames."""
    rising = [i + s0 / (s0 - s1) for i, (s0, s1) in enumerate(zip(samples, samples[1:])) if s0 < 0 <= s1]
    return (len(rising) - 1) * RATE / (rising[-1] - rising[0]) if len(rising) > 2 else 0.0


def check_notes(path, period, notes):
    samples = read_left(path)
    starts = onsets(samples)
    # The last note may be cut by the recording's end.
    starts = [s for s in starts if s + period // len(notes) // 2 < len(samples)]
    print(f"{path}: notes start at frames {starts}")
    ok = len(starts) >= 2 * len(notes)
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    step = period // len(notes)
    for gap in gaps:
        if abs(gap - step) > 32:
            print(f"notes {gap} frames apart, expected {step}")
            ok = False
    # Notes of the same pitch start at the same point of their sound, so they are
    # exactly one loop apart when each reaches the plug-in at its frame.
    for a, b in zip(starts, starts[len(notes):]):
        if b - a != period:
            print(f"the same note again after {b - a} frames, expected exactly {period}")
            ok = False
    measured = []
    for start in starts:
        measured.append(pitch(samples[start + 200:start + step // 2]))
    print("pitches (Hz):", " ".join(f"{f:.1f}" for f in measured))
    expected = [SAMPLE_PITCH * 2 ** ((n - 60) / 12) for n in notes]
    # The recording starts somewhere in the loop: find which note came first.
    phase = min(range(len(notes)), key=lambda k: abs(measured[0] - expected[k]) if measured else 0)
    for i, frequency in enumerate(measured):
        want = expected[(phase + i) % len(notes)]
        if abs(frequency / want - 1) > PITCH_TOLERANCE:
            print(f"note {i} sounds at {frequency:.1f} Hz, expected {want:.1f} Hz")
            ok = False
    return ok


def main(argv):
    command = argv[1]
    if command == "settings":
        write_settings(argv[2])
        return 0
    if command == "silence":
        return 0 if check_silence(argv[2]) else 1
    if command == "notes":
        return 0 if check_notes(argv[2], int(argv[3]), [int(n) for n in argv[4:]]) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

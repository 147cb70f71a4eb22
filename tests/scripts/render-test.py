#!/usr/bin/env python3
"""The command-line renderer, run as a user runs it (no display): its usage errors
and exit codes, a render of a small MIDI file checked for pitch, timing and length,
seeds, block sizes, both kinds of state file, the ways several files meet the keys,
WAV and FLAC read back with sox and flac, and damaged MIDI files.
Usage: render-test.py RENDERER"""
import math
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

from midi_files import note_off, note_on, smf, tempo, track

RENDERER = os.path.realpath(sys.argv[1])
RATE = 48000
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# ---- Files the tests play ----------------------------------------------------
def write_sine(path, frequency, seconds, rate=RATE):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(20000 * math.sin(2 * math.pi * frequency * i / rate)))
                               for i in range(int(seconds * rate))))


def state_xml(attributes):
    return '<?xml version="1.0" encoding="UTF-8"?> <settings ' + " ".join(
        f'{k}="{v}"' for k, v in attributes.items()) + "/>"


def state_block(text):
    data = text.encode()
    return struct.pack("<II", 0x21324356, len(data)) + data + b"\0"


# ---- Running the program and reading its files -------------------------------
def render(*arguments, timeout=120):
    result = subprocess.run([RENDERER, *arguments], capture_output=True, text=True, env=ENV, timeout=timeout)
    check(result.returncode >= 0, f"{arguments} crashed with signal {-result.returncode}: {result.stderr}")
    return result


def samples(path):
    """The interleaved stereo samples of an audio file, as floats, through sox."""
    raw = subprocess.run(["sox", path, "-t", "f32", "-e", "floating-point", "-"], capture_output=True, check=True).stdout
    values = struct.unpack(f"<{len(raw) // 4}f", raw)
    return values[0::2], values[1::2]


def soxi(option, path):
    return subprocess.run(["soxi", option, path], capture_output=True, text=True, check=True).stdout.strip()


def first_sound(channel, threshold=1e-4, start=0):
    return next((i for i in range(start, len(channel)) if abs(channel[i]) > threshold), None)


def frequency(channel, start, end):
    """From the rising zero crossings between two frames, interpolated."""
    crossings = [i - channel[i] / (channel[i + 1] - channel[i]) for i in range(start, end - 1)
                 if channel[i] <= 0.0 < channel[i + 1]]
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def files_in(folder):
    return sorted(os.listdir(folder))


work = tempfile.mkdtemp()
os.chdir(work)
write_sine("tone440.wav", 440.0, 4.0)

# Tempo 120 for two beats, then 60: note 60 at 0.5 s to 1.0 s, note 72 at 2.0 s to 3.0 s.
phrase = smf([
    track([(0, tempo(500000)), (960, tempo(1000000))]),
    track([(480, note_on(60)), (480, note_off(60)), (480, note_on(72)), (480, note_off(72))]),
])
open("phrase.mid", "wb").write(phrase)
plain = ["--set", "rnddecay=0", "--set", "vel2offs=0", "--set", "sustain=1", "--set", "attack=0", "--set", "release=10 ms"]

# ---- Usage errors and exit codes ----------------------------------------------
usage_cases = [
    ([], 2, "--midi is missing"),
    (["--midi", "phrase.mid"], 2, "--out is missing"),
    (["--bogus"], 2, "unknown option --bogus"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--rate"], 2, "--rate needs a value"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--rate", "12"], 2, "--rate"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--block", "0"], 2, "--block"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--bits", "20"], 2, "--bits"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--seed", "1.5"], 2, "--seed"),
    (["--midi", "phrase.mid", "--out", "o.flac", "--bits", "32"], 2, "FLAC"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--state", "s.xml", "tone440.wav"], 2, "not both"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--set", "loudness=1"], 2, "no parameter has the ID loudness"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--set", "volume=loud"], 2, "cannot read \"loud\""),
    (["--midi", "phrase.mid", "--out", "o.wav", "--set", "attack=2"], 2, "from 0 to 1"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--set", "volume"], 2, "ID=VALUE"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--keys", "roundrobin"], 2, "--keys takes spread, turn, random or velocity, not roundrobin"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--keys"], 2, "--keys needs a value"),
    (["--midi", "absent.mid", "--out", "o.wav"], 3, "absent.mid: "),
    (["--midi", "tone440.wav", "--out", "o.wav"], 3, "tone440.wav: not a Standard MIDI File"),
    (["--midi", ".", "--out", "o.wav"], 3, ".: is a folder"),
    (["--midi", "phrase.mid", "--out", "no/such/folder/o.wav"], 3, "o.wav: its folder does not exist"),
    (["--midi", "phrase.mid", "--out", "."], 3, ".: is a folder"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--state", "absent.state"], 3, "absent.state: no such file"),
    (["--midi", "phrase.mid", "--out", "o.wav", "--state", "tone440.wav"], 3, "tone440.wav: not a Korvale ZizozeVizuzu state"),
]
before = files_in(work)
for arguments, code, message in usage_cases:
    result = render(*arguments)
    check(result.returncode == code, f"{arguments}: exit {result.returncode}, not {code}")
    check(message in result.stderr, f"{arguments}: {message!r} not in {result.stderr!r}")
    check(("usage:" in result.stderr) == (code == 2), f"{arguments}: the usage is shown exactly for usage errors")
check(files_in(work) == before, f"failed runs left files: {set(files_in(work)) - set(before)}")

helped = render("--help")
check(helped.returncode == 0 and "--midi" in helped.stdout and "--seed" in helped.stdout and "--keys" in helped.stdout,
      "--help prints the usage")

# ---- A render: pitch, timing and length ---------------------------------------
result = render("--midi", "phrase.mid", "--out", "phrase.wav", *plain, "tone440.wav")
check(result.returncode == 0, f"the phrase renders: {result.stderr}")
check(result.stderr.startswith("phrase.wav: ") and "2 notes played, 0 skipped by probability" in result.stderr
      and "dBFS" in result.stderr and "real time" in result.stderr, f"one summary line: {result.stderr!r}")
check(soxi("-c", "phrase.wav") == "2" and soxi("-r", "phrase.wav") == "48000" and soxi("-e", "phrase.wav") == "Floating Point PCM",
      "32-bit float stereo WAV at 48 kHz by default")
left, right = samples("phrase.wav")
onset = first_sound(left)
check(onset is not None and abs(onset - 24000) <= 2, f"the first note starts at 0.5 s (frame {onset})")
second = first_sound(left, start=int(1.5 * RATE))
check(second is not None and abs(second - 96000) <= 2, f"the second note starts after the tempo change, at 2.0 s (frame {second})")
check(abs(frequency(left, 26000, 46000) - 440.0) < 0.5, "note 60 plays the sample at its pitch")
check(abs(frequency(left, 98000, 140000) - 880.0) < 1.0, "note 72 plays it an octave up")
check(left == right, "the centred voices are the same on both sides")
length = len(left) / RATE
check(3.0 < length < 3.2, f"the render ends with the last release (length {length:.3f} s)")
check(all(abs(v) < 1e-3 for v in left[int(1.2 * RATE):int(1.9 * RATE)]), "silence between the notes once the first release ended")

quiet = render("--midi", "phrase.mid", "--out", "quiet.wav", "--quiet", *plain, "tone440.wav")
check(quiet.returncode == 0 and quiet.stderr == "", f"--quiet prints nothing: {quiet.stderr!r}")

rated = render("--midi", "phrase.mid", "--out", "rated.wav", "--rate", "44100", "--quiet", *plain, "tone440.wav")
check(rated.returncode == 0 and soxi("-r", "rated.wav") == "44100", "--rate sets the file's rate")
check(abs(first_sound(samples("rated.wav")[0]) - 22050) <= 2, "events sit at their frames at another rate")

missing = render("--midi", "phrase.mid", "--out", "missing.wav", "--quiet", *plain, "tone440.wav", "absent.wav")
check(missing.returncode == 0 and "warning: " in missing.stderr and "absent.wav" in missing.stderr,
      f"an unreadable sample is a warning: {missing.stderr!r}")

# ---- Block sizes and seeds ------------------------------------------------------
# Chords, and notes a few frames apart (closer than the synthesiser's smallest sub-block).
busy = smf([track([(0, tempo(500000))]),
            track([(0, note_on(60)), (0, note_on(64)), (0, note_on(67)), (1, note_on(72)), (2, note_on(48)),
                   (100, note_off(60)), (0, note_off(64)), (3, note_on(62, 90)), (200, note_off(67)), (1, note_off(72)),
                   (1, note_off(48)), (50, note_off(62))])])
open("busy.mid", "wb").write(busy)
zero_random = ["--set", "rnddecay=0", "--set", "rndpitch=0"]
by_block = {}
for block in ("64", "512", "1000"):
    render("--midi", "busy.mid", "--out", f"block{block}.wav", "--block", block, "--quiet", *zero_random, "tone440.wav")
    by_block[block] = open(f"block{block}.wav", "rb").read()
check(by_block["64"] == by_block["512"] == by_block["1000"], "block sizes 64, 512 and 1000 give the same file")

randomised = ["--set", "rnddecay=0.8", "--set", "rndpitch=0.6", "--set", "probabl=0.7", "--quiet"]
seeded = []
for name, seed in (("seed7a", "7"), ("seed7b", "7"), ("seed8", "8")):
    render("--midi", "busy.mid", "--out", f"{name}.wav", "--seed", seed, *randomised, "tone440.wav")
    seeded.append(open(f"{name}.wav", "rb").read())
check(seeded[0] == seeded[1], "the same seed gives the same bytes")
check(seeded[0] != seeded[2], "another seed gives another variation")

skipping = render("--midi", "busy.mid", "--out", "skipped.wav", "--set", "probabl=0", "--set", "vel2prob=0", "tone440.wav")
check("0 notes played, 6 skipped by probability" in skipping.stderr, f"the summary counts the skipped notes: {skipping.stderr!r}")

# ---- State files of both kinds --------------------------------------------------
attributes = {"volume": "0.3000", "rnddecay": "0.0000", "vel2offs": "0.0000", "sustain": "1.0000", "attack": "0.0000",
              "filenames": os.path.join(work, "tone440.wav")}
open("saved.state", "wb").write(state_block(state_xml(attributes)))
open("bare.xml", "w").write(state_xml(attributes) + "\n")
for name in ("saved.state", "bare.xml"):
    result = render("--midi", "phrase.mid", "--out", f"{name}.wav", "--state", name, "--quiet")
    check(result.returncode == 0, f"{name} renders: {result.stderr}")
check(open("saved.state.wav", "rb").read() == open("bare.xml.wav", "rb").read(), "a saved state and its bare document sound the same")
render("--midi", "phrase.mid", "--out", "by-set.wav", "--quiet", "--set", "volume=0.3", "--set", "rnddecay=0", "--set", "vel2offs=0",
       "--set", "sustain=1", "--set", "attack=0", "tone440.wav")
check(open("saved.state.wav", "rb").read() == open("by-set.wav", "rb").read(), "the state's values sound as the same values set")
render("--midi", "phrase.mid", "--out", "louder.wav", "--state", "saved.state", "--set", "volume=+0.0 dB", "--quiet")
louder = max(abs(v) for v in samples("louder.wav")[0])
check(louder > max(abs(v) for v in samples("by-set.wav")[0]) * 1.5, "--set after the state wins, read from the volume's own text")

# ---- Several files on one key ------------------------------------------------------
# Four "snare hits" of distinct pitches; four strikes 0.25 s apart, tempo 120 (a beat is 0.5 s).
HITS = [300.0, 400.0, 533.0, 711.0]
snares = []
for i, pitch in enumerate(HITS):
    write_sine(f"snare{i + 1}.wav", pitch, 1.0)
    snares.append(f"snare{i + 1}.wav")


def strikes(velocities, note=60):
    events = []
    for i, velocity in enumerate(velocities):
        events += [(40 if i > 0 else 0, note_on(note, velocity)), (200, note_off(note))]
    return smf([track([(0, tempo(500000))] + events)], 0)


def files_struck(path, count, note=60):
    """The file each strike played, by its pitch at the note's transposition from 60; None for another pitch."""
    channel = samples(path)[0]
    played = []
    for i in range(count):
        start = i * RATE // 4 + 1000
        measured = frequency(channel, start, start + 8000)
        transposition = 2.0 ** ((note - 60) / 12.0)
        played.append(next((k for k, pitch in enumerate(HITS) if abs(measured - pitch * transposition) < 2.0), None))
    return played


open("four-hits.mid", "wb").write(strikes([100] * 8))
open("four-layers.mid", "wb").write(strikes([1, 32, 33, 64, 65, 96, 97, 127]))
open("four-hits-up.mid", "wb").write(strikes([100] * 4, note=67))
keys_cases = [
    ("four-hits.mid", "turn", 60, [0, 1, 2, 3, 0, 1, 2, 3]),
    ("four-hits-up.mid", "turn", 67, [0, 1, 2, 3]),
    ("four-layers.mid", "velocity", 60, [0, 0, 1, 1, 2, 2, 3, 3]),
    ("four-hits.mid", "spread", 60, [0] * 8),
]
for midi, way, note, expected in keys_cases:
    out = f"keys-{way}-{midi}.wav"
    result = render("--midi", midi, "--out", out, "--keys", way, "--quiet", *plain, *snares)
    check(result.returncode == 0, f"--keys {way} renders: {result.stderr}")
    played = files_struck(out, len(expected), note)
    check(played == expected, f"--keys {way} on {midi}: files {played}, not {expected}")

by_seed = {}
for seed in ("5", "5", "6"):
    out = f"keys-random-{len(by_seed)}-{seed}.wav"
    render("--midi", "four-hits.mid", "--out", out, "--keys", "random", "--seed", seed, "--quiet", *plain, *snares)
    by_seed.setdefault(seed, []).append(open(out, "rb").read())
    played = files_struck(out, 8)
    check(None not in played and all(a != b for a, b in zip(played, played[1:])) and len(set(played)) > 1,
          f"--keys random with seed {seed}: no file twice in a row, and more than one: {played}")
check(by_seed["5"][0] == by_seed["5"][1], "--keys random: the same seed picks the same files, byte for byte")
check(by_seed["5"][0] != by_seed["6"][0], "--keys random: another seed picks another variation")

# The way a state keeps plays, and --keys, applied after the state, overrides it.
turn_state = {**attributes, "filenames": "&#10;".join(os.path.join(work, name) for name in snares), "keymode": "turn",
              "volume": "0.5000", "release": "0.0000"}
open("turn.state", "wb").write(state_block(state_xml(turn_state)))
render("--midi", "four-hits.mid", "--out", "state-turn.wav", "--state", "turn.state", "--quiet")
check(files_struck("state-turn.wav", 4) == [0, 1, 2, 3], "a state's way plays")
render("--midi", "four-hits.mid", "--out", "state-spread.wav", "--state", "turn.state", "--keys", "spread", "--quiet")
check(files_struck("state-spread.wav", 4) == [0, 0, 0, 0], "--keys overrides the state's way")

# ---- WAV and FLAC, read back ----------------------------------------------------
render("--midi", "phrase.mid", "--out", "phrase.flac", "--quiet", *plain, "tone440.wav")
render("--midi", "phrase.mid", "--out", "phrase16.wav", "--bits", "16", "--quiet", *plain, "tone440.wav")
check(subprocess.run(["flac", "-t", "-s", "phrase.flac"]).returncode == 0, "flac accepts the FLAC file")
check(soxi("-b", "phrase.flac") == "24" and soxi("-c", "phrase.flac") == "2", "FLAC: 24 bits, stereo")
check(soxi("-b", "phrase16.wav") == "16" and soxi("-e", "phrase16.wav") == "Signed Integer PCM", "--bits 16 writes 16-bit WAV")
for name, step in (("phrase.flac", 2.0 ** -22), ("phrase16.wav", 2.0 ** -14)):
    other = samples(name)[0]
    check(len(other) == len(left) and max(abs(a - b) for a, b in zip(other, left)) <= step,
          f"{name} holds the float render within its quantisation")

# ---- Damaged and extreme MIDI files ---------------------------------------------
many = [(1, note_on(36 + i % 48, 100)) if i % 2 == 0 else (1, note_off(36 + (i - 1) % 48)) for i in range(100000)]
damaged = {
    "truncated": phrase[:len(phrase) - 7],
    "garbage": bytes((i * 97 + 13) % 256 for i in range(3000)),
    "header-only": phrase[:14],
    # The second track starts with data bytes, leaning on the first track's status.
    "running-status-across-tracks": smf([track([(0, note_on(60)), (10, b"\x40\x7f")]), track([(0, b"\x43\x7f"), (480, b"\x43\x00")])]),
    "tempo-zero": smf([track([(0, tempo(0)), (0, note_on(60)), (480, note_off(60)), (0, tempo(500000)), (480, note_on(64)), (480, note_off(64))])], 0),
    "never-ending-notes": smf([track([(i * 10, note_on(40 + i)) for i in range(40)])], 0),
    "hundred-thousand-events": smf([track(many)], 0),
    "hundred-thousand-events-at-once": smf([track([(0, event) for _, event in many])], 0),
    "smpte-zero-ticks": phrase[:12] + b"\xe7\x00" + phrase[14:],
    "days-of-silence": smf([track([(0, note_on(60)), (0x0FFFFFFF, note_off(60))])], 0, 1),
}
for name, data in damaged.items():
    open(f"{name}.mid", "wb").write(data)
    try:
        result = render("--midi", f"{name}.mid", "--out", f"{name}.wav", "--quiet", "--set", "release=100 ms", "tone440.wav", timeout=120)
    except subprocess.TimeoutExpired:
        check(False, f"{name}: hangs")
        continue
    check(result.returncode in (0, 3), f"{name}: exit {result.returncode}: {result.stderr}")
    if result.returncode == 3:
        check(result.stderr.startswith(f"korvale-zizozevizuzu-render: {name}.mid: ") and result.stderr.count("\n") == 1,
              f"{name}: one line naming the file: {result.stderr!r}")
        check(not os.path.exists(f"{name}.wav"), f"{name}: no output file")
    else:
        check(soxi("-c", f"{name}.wav") == "2", f"{name}: a sound result")
# ---- Interrupted: no partial file ----------------------------------------------
open("ten-minutes.mid", "wb").write(smf([track([(0, note_on(60)), (240, note_off(60))] + [(240, note_on(60)), (240, note_off(60))] * 1200)], 0))
process = subprocess.Popen([RENDERER, "--midi", "ten-minutes.mid", "--out", "interrupted.wav", "--block", "16", "tone440.wav"],
                           stderr=subprocess.PIPE, text=True, env=ENV)
time.sleep(0.5)
process.send_signal(signal.SIGTERM)
_, stderr = process.communicate(timeout=60)
check(process.returncode == 130 and "interrupted" in stderr, f"SIGTERM stops the render: exit {process.returncode}, {stderr!r}")
check(not os.path.exists("interrupted.wav"), "an interrupted render leaves no file")
check(not any(n.startswith(".") for n in files_in(work)), "no hidden temporary file is left behind")

if failures:
    print(f"{len(failures)} checks failed (files kept in {work})")
    sys.exit(1)
subprocess.run(["rm", "-rf", work])
print("render tests passed")

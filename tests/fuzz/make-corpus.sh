#!/usr/bin/env bash
# Writes the committed seed corpus of the fuzzers. Needs python3, flac, oggenc
# (vorbis-tools) and lame; the seeds are committed, so builds need none of them.
set -euo pipefail
test_scripts=$(cd "$(dirname "$0")/../scripts" && pwd)
cd "$(dirname "$0")/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import aifc, math, struct, sys, wave, warnings
work = sys.argv[1]
warnings.simplefilter("ignore")
frames = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / 8000))) for i in range(400))

with wave.open(f"{work}/tone.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(frames)

with aifc.open(f"{work}/tone.aiff", "wb") as a:
    a.setnchannels(1); a.setsampwidth(2); a.setframerate(8000)
    a.writeframes(b"".join(frames[i + 1:i + 2] + frames[i:i + 1] for i in range(0, len(frames), 2)))

def envelope(text):
    data = text.encode()
    return struct.pack("<II", 0x21324356, len(data)) + data + b"\0"

documents = {
    "defaults": '<?xml version="1.0" encoding="UTF-8"?> <settings volume="0.5000" pan="0.5000" attack="0.1500" decay="0.6000" sustain="0.0000" release="0.4000" curve="0.0000" rndpitch="0.0000" rnddecay="0.2500" vel2vol="0.0000" vel2offs="0.3500" vel2prob="0.5000" probabl="1.0000" msec="0.0000" date_modified="2026-03-01T14:05:09Z" daw="bin/hostapp" plugin="Korvale ZizozeVizuzu" pluginversion="285" samplerate="48000" username="user"/>',
    "files": '<?xml version="1.0" encoding="UTF-8"?> <settings volume="1.0000" curve="0.2222" filenames="/tmp/a.wav&#10;/tmp/b.flac&#10;&#10;/tmp/&quot;c&quot;.mp3" foo="bar"/>',
    "odd": '<settings volume="1.5" pan="-2" attack="abc" msec="0.5"><child/></settings>',
}
for name, text in documents.items():
    open(f"state/{name}-enveloped", "wb").write(b"\0" + envelope(text))
    open(f"state/{name}-text", "wb").write(b"\1" + text.encode())
PY

# The audio-path fuzzer reads its input as LLVM's FuzzedDataProvider does:
# numbers from the end (the first one read is the last byte, most significant
# first), raw bytes from the front. Each seed is a host's session, step by step.
python3 - <<'PY'
import struct

class Session:
    def __init__(self):
        self.front, self.back = b"", []

    def number(self, value, low, high):
        span, size = high - low, 0
        while size < 8 and span >> (8 * size):
            size += 1
        self.back += list((value - low).to_bytes(size, "big")) if size else []

    def prepare(self, rate, block, stereo):
        self.number(min(2**64 - 1, round((rate - 8000) / 376000 * 2**64)), 0, 2**64 - 1)
        self.number(block, 1, 8192); self.number(stereo, 0, 255)
        self.block = block

    def step(self, kind):
        self.number(kind, 0, 4)

    def play(self, length, events=()):
        self.step(1); self.number(length, 0, self.block); self.number(len(events), 0, 8)
        for kind, position, velocity, value in events:
            self.number(position, 0, max(0, length - 1)); self.number(velocity, 0, 127); self.number(kind, 0, 2)
            if kind == 0:
                self.number(len(value), 1, 4); self.front += value
            else:
                self.number(value, 1 if kind == 1 else 0, 16 if kind == 1 else 127)

    def parameter(self, index, value):
        self.step(2); self.number(index, 0, 13); self.number(0, 0, 255)
        self.number(round(value * (2**32 - 1)), 0, 2**32 - 1)

    def state(self, slot, save):
        self.step(3); self.number(slot, 0, 1); self.number(save, 0, 255)

    def program(self, index):
        self.step(4); self.number(index + 2**31, 0, 2**32 - 1)

    def write(self, name):
        open(f"audio/{name}", "wb").write(self.front + bytes(reversed(self.back)))

CHORD, EVERY_CHANNEL, RAW = 1, 2, 0
RELEASE, CURVE, RANDOM_OTHER, SUSTAIN = 5, 6, 8, 4

s = Session(); s.prepare(48000, 512, 1)
s.play(512, [(CHORD, 0, 100, 1)]); s.play(512); s.play(300, [(RAW, 10, 0, bytes([0x80, 60, 0]))])
s.write("chord-at-48k")

s = Session(); s.prepare(384000, 8192, 0)
s.play(8192, [(EVERY_CHANNEL, 0, 127, 0), (RAW, 5, 0, bytes([0xE0, 0x7F, 0x7F])), (RAW, 9, 0, bytes([0xB0, 64, 127]))])
s.step(0); s.prepare(8000, 1, 1); s.play(1, [(EVERY_CHANNEL, 0, 1, 127)]); s.play(0, [(RAW, 0, 0, bytes([0x90, 64, 0]))])
s.write("lowest-notes-then-one-sample-blocks")

s = Session(); s.prepare(96000, 64, 1)
s.parameter(SUSTAIN, 1.0); s.parameter(RELEASE, 0.05); s.parameter(CURVE, 1 / 9)
s.state(0, 1); s.play(64, [(CHORD, 3, 90, 5)])
s.parameter(CURVE, 2 / 9); s.parameter(RANDOM_OTHER, 1.0); s.play(64, [(EVERY_CHANNEL, 0, 64, 60)])
s.state(0, 0); s.program(0); s.play(64); s.play(33, [(RAW, 7, 0, bytes([0xB5, 123, 0]))])
s.write("curves-states-and-programs")
PY

flac --silent --force -o "$work/tone.flac" "$work/tone.wav"
oggenc --quiet -o "$work/tone.ogg" "$work/tone.wav"
lame --quiet -b 32 "$work/tone.wav" "$work/tone.mp3"

# States that keep their samples: the document, then the kept audio of its files
# (a FLAC, a WAV and an MP3, each with its record's header), whole and damaged.
python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]

def record(path, form, name, channels, frames, rate, audio):
    body = (struct.pack("<I", len(path)) + path.encode() + bytes([form]) + struct.pack("<I", len(name)) + name.encode()
            + struct.pack("<iid", channels, frames, rate) + struct.pack("<I", zlib.crc32(audio)) + audio)
    return struct.pack("<I", len(body)) + body

def envelope(text):
    data = text.encode()
    return struct.pack("<II", 0x21324356, len(data)) + data + b"\0"

files = [("/tmp/kick.flac", 0, "FLAC file", 8000.0, "tone.flac"), ("/tmp/hat.wav", 2, "WAV file", 8000.0, "tone.wav"),
         ("/tmp/bass.mp3", 2, "MP3 file", 8000.0, "tone.mp3")]
document = envelope('<?xml version="1.0" encoding="UTF-8"?> <settings volume="0.5000" filenames="'
                    + "&#10;".join(path for path, *_ in files) + '" keepsamples="1"/>')
records = [record(path, form, name, 1, 396, rate, open(f"{work}/{source}", "rb").read()) for path, form, name, rate, source in files]
kept = b"KorvKept" + struct.pack("<I", len(records)) + b"".join(records)
open("state/kept-samples", "wb").write(b"\0" + document + kept)

damaged = bytearray(kept)
damaged[len(kept) // 2] ^= 0x5a
open("state/kept-samples-damaged-audio", "wb").write(b"\0" + document + bytes(damaged))
claims = b"KorvKept" + struct.pack("<I", 1000) + records[0][:4] + struct.pack("<I", 0x7fffffff) + records[0][8:]
open("state/kept-samples-claiming-more", "wb").write(b"\0" + document + claims)
PY

index=0
for extension in wav aiff flac ogg mp3; do
    { printf "\\x0$index"; cat "$work/tone.$extension"; } > "sample/tone-$extension"
    index=$((index + 1))
done

# A WAV tone followed by a cue chunk that claims 16 MiB and 2^31 - 1 cues.
python3 - "$work/tone.wav" <<'PY'
import struct, sys
wav = bytearray(open(sys.argv[1], "rb").read())
wav += b"cue " + struct.pack("<III", 1 << 24, 0x7fffffff, 0)
wav[4:8] = struct.pack("<I", len(wav) - 8 + (1 << 24))
open("sample/wav-cues-beyond-the-file", "wb").write(b"\0" + wav)
PY

# MIDI files for the renderer's reading: both types, a tempo map, running status,
# and an SMPTE time division.
mkdir -p midi
PYTHONPATH="$test_scripts" python3 - <<'PY'
from midi_files import smf, tempo, track

files = {
    "type0-chord": smf([track([(0, tempo(500000)), (0, b"\x90\x3c\x64"), (0, b"\x40\x64"), (480, b"\x80\x3c\x00"), (0, b"\x40\x00")])], 0),
    "type1-tempo-map": smf([track([(0, tempo(500000)), (960, tempo(250000)), (0, b"\xff\x58\x04\x04\x02\x18\x08")]),
                            track([(480, b"\x90\x30\x7f"), (960, b"\x30\x00"), (0, b"\xb0\x40\x7f"), (10, b"\xe0\x00\x40"), (0, b"\xf0\x03\x7e\x7f\xf7")])]),
    "smpte-25-fps": smf([track([(0, b"\x91\x48\x50"), (40, b"\x81\x48\x00")])], 0, 0xE728),
}
for name, data in files.items():
    open(f"midi/{name}", "wb").write(data)
PY

#!/usr/bin/env bash
# Writes the committed seed corpus of the fuzzers. Needs python3, flac, oggenc
# (vorbis-tools) and lame; the seeds are committed, so builds need none of them.
set -euo pipefail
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

flac --silent --force -o "$work/tone.flac" "$work/tone.wav"
oggenc --quiet -o "$work/tone.ogg" "$work/tone.wav"
lame --quiet -b 32 "$work/tone.wav" "$work/tone.mp3"

index=0
for extension in wav aiff flac ogg mp3; do
    { printf "\\x0$index"; cat "$work/tone.$extension"; } > "sample/tone-$extension"
    index=$((index + 1))
done

"""Standard MIDI Files written byte by byte, for the tests and the fuzz corpus."""
import struct


def varlen(n):
    out = [n & 0x7F]
    while n > 0x7F:
        n >>= 7
        out.insert(0, (n & 0x7F) | 0x80)
    return bytes(out)


def track(events):
    """events: (delta ticks, raw bytes) pairs; an end-of-track is added."""
    body = b"".join(varlen(d) + e for d, e in events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(tracks, file_type=1, division=480):
    return b"MThd" + struct.pack(">IHHH", 6, file_type, len(tracks), division) + b"".join(tracks)


def tempo(microseconds):
    return b"\xff\x51\x03" + microseconds.to_bytes(3, "big")


def note_on(note, velocity=127, channel=0):
    return bytes([0x90 | channel, note, velocity])


def note_off(note, channel=0):
    return bytes([0x80 | channel, note, 0])

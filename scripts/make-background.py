#!/usr/bin/env python3
"""Draws the editor's background picture, resources/background.jpg.

A dark brushed-metal panel: a soft spotlight behind each knob, a recessed
display for the file strip at the bottom, and a darker rim. The editor shows the
505 by 400 picture squeezed to 375 by 400, so every round shape is drawn that
much wider here. Needs python3 and cjpeg (Debian's libjpeg-turbo-progs); the
result is committed, so building the plug-in needs neither.

Usage: scripts/make-background.py [output.jpg]
"""

import math
import os
import random
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 505, 400
EDITOR_WIDTH = 375
SQUEEZE = WIDTH / EDITOR_WIDTH

# Knob centres in editor pixels: the knob areas are 75 by 75 with a 20 pixel
# value box below, and the knob is drawn 6 pixels below its drawing area's middle.
KNOB_COLUMNS = {31: range(5), 131: range(5), 231: (0, 2, 4)}
KNOB_CENTRES = [(37.5 + 75 * column, top + 27.5 + 6)
                for top, columns in KNOB_COLUMNS.items() for column in columns]

# The display behind the file strip, in editor pixels: left, top, right, bottom.
DISPLAY = (8, 314, 367, 393)
DISPLAY_CORNER = 6


def brushed_noise(rng):
    """Horizontal streaks: white noise smoothed along each row only."""
    rows = []
    for _ in range(HEIGHT):
        raw = [rng.uniform(-1.0, 1.0) for _ in range(WIDTH)]
        smooth, level = [], 0.0
        for value in raw:
            level += 0.25 * (value - level)
            smooth.append(level)
        rows.append(smooth)
    return rows


def display_distance(x, y):
    """Signed distance (editor pixels) from the display's rounded outline; negative inside."""
    left, top, right, bottom = DISPLAY
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - DISPLAY_CORNER, (bottom - top) / 2 - DISPLAY_CORNER
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - DISPLAY_CORNER


def shade(x_image, y, streak, grain):
    x = x_image / SQUEEZE
    top_to_bottom = y / (HEIGHT - 1)

    # A cool charcoal that darkens slightly toward the bottom.
    level = 46.0 - 14.0 * top_to_bottom
    level += 2.2 * streak + grain

    # A lighter plate behind each knob, so that its black scale stands out.
    for kx, ky in KNOB_CENTRES:
        d2 = (x - kx) ** 2 + (y - ky) ** 2
        level += 40.0 * math.exp(-d2 / (2 * 25.0 ** 2))

    # Darker rim all round, so the eye stays on the controls.
    nx, ny = (x / EDITOR_WIDTH - 0.5) * 2, (y / HEIGHT - 0.5) * 2
    level *= 1.0 - 0.22 * (nx * nx + ny * ny) ** 1.3

    red, green, blue = level * 0.97, level, level * 1.09

    # The recessed display: darker inside, a shadow under its top edge and a
    # faint highlight along its bottom edge.
    distance = display_distance(x, y)
    if distance < 0.5:
        inside = min(1.0, 0.5 - distance)
        depth = max(0.0, 1.0 - (y - DISPLAY[1]) / 10.0)
        target = 17.0 - 8.0 * depth + 0.8 * streak
        red = red + (target * 0.96 - red) * inside
        green = green + (target - green) * inside
        blue = blue + (target * 1.1 - blue) * inside
    if -1.5 < distance < 0.5 and y > DISPLAY[3] - DISPLAY_CORNER:
        red, green, blue = red + 16, green + 16, blue + 18

    return red, green, blue


def render():
    rng = random.Random(20240605)
    streaks = brushed_noise(rng)
    pixels = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            for channel in shade(x, y, streaks[y][x], rng.uniform(-0.8, 0.8)):
                pixels.append(max(0, min(255, int(round(channel)))))
    return pixels


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "background.jpg")

    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as ppm:
        ppm.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
        ppm.write(render())

    try:
        # Baseline, full-resolution colour (no chroma subsampling), JFIF.
        subprocess.run(["cjpeg", "-quality", "92", "-sample", "1x1", "-baseline", "-optimize",
                        "-outfile", output, ppm.name], check=True)
    finally:
        os.unlink(ppm.name)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes sounds/default.wav, the built-in alarm sound: four double beeps in 1.9 seconds.

The file is a canonical 44-byte RIFF header and 8-bit unsigned mono samples at 8000 per second:
15315 samples and one pad byte of silence (0x80), 15360 bytes in all. Run it again after
changing the sound (python3 res/make_default_wave.py); the result is the same on every run.
"""

import math
import os
import struct

RATE = 8000
SAMPLES = 15315
CYCLE = SAMPLES / 4          # one double beep per quarter
BEEPS = ((0.00, 0.11), (0.16, 0.27))  # seconds into a cycle: on, off
RAMP = 0.004                 # seconds of fade at each edge, so no beep clicks


def level(t):
    """The loudness envelope at t seconds: 0 between beeps, 1 inside, ramps at the edges."""
    within = (t * RATE % CYCLE) / RATE
    for start, end in BEEPS:
        if start <= within < end:
            return min(1.0, (within - start) / RAMP, (end - within) / RAMP)
    return 0.0


def sample(n):
    t = n / RATE
    # A bright tone: 1000 Hz with a third of its third harmonic (3000 Hz, below half the rate).
    tone = math.sin(2 * math.pi * 1000 * t) + math.sin(2 * math.pi * 3000 * t) / 3
    # The sum peaks near 0.95 at these sample points: scaled so the loudest sample is about 120
    # steps from silence, leaving a little room below the 8-bit limits.
    value = 128 + round(level(t) * tone / 0.95 * 120)
    return max(0, min(255, value))


def main():
    data = bytes(sample(n) for n in range(SAMPLES)) + b"\x80"  # the pad byte of the odd chunk
    header = b"RIFF" + struct.pack("<I", 4 + 24 + 8 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE, 1, 8)
    header += b"data" + struct.pack("<I", SAMPLES)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sounds", "default.wav")
    with open(out, "wb") as f:
        f.write(header + data)


if __name__ == "__main__":
    main()

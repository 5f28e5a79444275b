#!/usr/bin/env python3
"""Writes the arrival sound, sound/314.wav, beside this script.

A wren's chirp: two short rising whistles and a lower closing note, PCM mono
22,050 Hz 16-bit, 0.6 s. The output is committed; the build does not run this
script. Only the standard library is used, and the result is the same on every
run.
"""

import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def whistle(t, start, length, low, high):
    """A whistle gliding from low to high Hz, shaped by a half-sine envelope."""
    u = (t - start) / length
    if u < 0 or u >= 1:
        return 0.0
    # The phase is the integral of the linear glide, so the pitch moves smoothly.
    elapsed = t - start
    phase = 2 * math.pi * (low * elapsed + (high - low) * elapsed * elapsed / (2 * length))
    return math.sin(math.pi * u) * math.sin(phase)


def main():
    calls = [(0.00, 0.09, 2600, 4200), (0.14, 0.09, 2700, 4400), (0.30, 0.22, 3300, 2500)]
    count = int(RATE * 0.6)
    samples = [sum(whistle(i / RATE, *call) for call in calls) for i in range(count)]
    peak = max(abs(s) for s in samples)
    frames = b"".join(struct.pack("<h", round(s / peak * 0.8 * 32767)) for s in samples)
    os.makedirs(os.path.join(HERE, "sound"), exist_ok=True)
    with wave.open(os.path.join(HERE, "sound", "314.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The simulated chamber's model written apart from sim/ChamberModel.cpp, in Python with complex
numbers: it prints the expected values of tests/sim/ChamberModelTest.cpp.

    chamber_model_reference.py
"""
import cmath
import math

C = 299792458.0
DISTANCE, ANTENNA, WALL = 3.0, 1.55, 2.2
GRID = [round(80e6 * 1.01 ** k) for k in range(254)] + [1000000000]
RESONANCES = [  # grid index, polarisation, depth dB, kx, ky, phase
    (9, "H", 8, 0.4, 0.8, 2.75), (27, "V", 8, 0.2, 0.9, 3.75), (42, "H", 8, 0.3, 1.0, 3.25),
    (83, "V", 8, 0.2, 1.2, 5.0), (97, "H", 10, 0.5, 1.5, 0.75), (121, "H", 24, 0.2, 0.5, 1.5),
    (150, "H", 8, 0.2, 0.6, 4.5), (180, "V", 7, 0.4, 0.8, 2.25), (207, "H", 9, 0.3, 1.6, 5.0),
    (233, "V", 24, 0.2, 0.2, 2.25)]


def share(f):
    return math.log(max(f, 80e6) / 80e6) / math.log(12.5)


def pattern(point, f, pol):
    row, col = "ABCD".index(point[0]), int(point[1]) - 1
    x, h = -0.75 + 0.5 * col, 0.8 + 0.5 * row
    xn, yn, s = x / 0.75, (h - ANTENNA) / 0.75, share(f)
    low = max(f, 80e6)
    if pol == "H":
        ax, ay, rf, rw = 1 + 1.5 * s, 0.6 + s, 0.30 * (80e6 / low) ** 0.5, 0.20 * (80e6 / low) ** 0.5
    else:
        ax, ay, rf, rw = 0.6 + s, 1 + 1.5 * s, 0.45 * (80e6 / low) ** 0.4, 0.12 * (80e6 / low) ** 0.5
    k = 2 * math.pi * f / C
    r1 = math.hypot(DISTANCE, h - ANTENNA)
    r2 = math.hypot(DISTANCE, h + ANTENNA)
    r3 = math.hypot(DISTANCE, 2 * WALL - x)
    a = abs(1 / r1 - rf * cmath.exp(-1j * k * (r2 - r1)) / r2
            - rw * cmath.exp(-1j * k * (r3 - r1)) / r3) * DISTANCE
    g = -(ax * xn * xn + ay * yn * yn) + 0.3 * xn + 20 * math.log10(a)
    for index, p, depth, kx, ky, phase in RESONANCES:
        if p == pol:
            centre = GRID[index]
            detuned = (f - centre) / (centre / 600)
            mode = (1 + math.cos(math.pi * (kx * xn + ky * yn) + phase)) / 2
            g -= depth * mode ** 3 / (1 + detuned ** 2)
    return g


def gain(f):
    return 50 - 1.5 * share(f) + 0.8 * math.sin(6 * math.pi * math.log10(f / 80e6))


def forward(level, f):
    return 53 - 1.5 * math.log1p(math.exp((53 - level - gain(f)) / 1.5))


def bias(identity):
    h = 14695981039346656037
    for c in identity.encode():
        h = ((h ^ c) * 1099511628211) % 2 ** 64
    return 0.3 * ((h % 2001) / 1000 - 1)


for point, f, pol in [("A1", 80e6, "H"), ("C2", 150e6, "V"), ("D4", 1e9, "H"),
                      ("B3", 433.92e6, "V"), ("A1", GRID[121], "H"), ("A1", GRID[122], "H"),
                      ("B3", GRID[9], "H"), ("A1", GRID[233], "V"), ("D1", 2.5e9, "V")]:
    print(f"pattern {point} {f:.0f} {pol} {pattern(point, f, pol):.9f}")
for level, f in [(-30, 80e6), (0, 300e6), (3, 1e9), (13, 150e6), (-130, 80e6)]:
    print(f"amplifier {level} {f:.0f} forward {forward(level, f):.9f} gain {gain(f):.9f}")
for identity in ["FT71W 0101", "FT71W 0102", "FT71W 0103", "FT71W 0104", "", "X"]:
    print(f"bias {identity!r} {bias(identity):.4f}")

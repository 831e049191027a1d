#!/usr/bin/python3
"""The calibration script's --start/--stop/--step list is the 1 % list a lab steps through: from
80 MHz to 1 GHz in 1 % steps it gives the 255 frequencies of the simulated chamber's own list
(probe-sim --chamber-truth), to the hertz.

    calibration_frequency_list.py EXAMPLE PROBE_SIM
"""
import csv
import importlib.util
import subprocess
import sys

example, probe_sim = sys.argv[1], sys.argv[2]
found = importlib.util.spec_from_file_location("calibration", example)
calibration = importlib.util.module_from_spec(found)
found.loader.exec_module(calibration)

truth = subprocess.run([probe_sim, "--chamber-truth"], check=True, capture_output=True,
                       text=True).stdout.splitlines()
chamber = sorted({float(row["frequency_hz"]) for row in csv.DictReader(truth)})
stepped = [float(f) for f in calibration.stepped_frequencies(80000000, 1000000000, 1.0)]
if stepped != chamber:
    apart = [(a, b) for a, b in zip(stepped, chamber) if a != b][:5]
    print(f"{len(stepped)} frequencies against the chamber's {len(chamber)}; first apart: {apart}")
    sys.exit(1)
print(f"{len(stepped)} frequencies, {stepped[0]:.0f} to {stepped[-1]:.0f} Hz, as the chamber's")

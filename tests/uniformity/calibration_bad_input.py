#!/usr/bin/python3
"""The calibration script on bad options, bad frequency files and instruments it cannot reach:
one line that says what is wrong and no traceback, exit status 2 for what the operator gave and 1
for a capture that could not run. Nothing but the script: a resource that refuses is a port of
this machine that nobody listens on, and the instrument that answers is a few lines below.

    calibration_bad_input.py EXAMPLE
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading

example = sys.argv[1]


def refusing_resource():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return f"TCPIP::127.0.0.1::{s.getsockname()[1]}::SOCKET"


class AnsweringInstrument:
    """Answers 1 to every query, as *OPC? is answered: enough to be opened."""

    def __init__(self):
        self.server = socket.create_server(("127.0.0.1", 0))
        self.resource = f"TCPIP::127.0.0.1::{self.server.getsockname()[1]}::SOCKET"
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            connection, _ = self.server.accept()
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    @staticmethod
    def answer(connection):
        with connection, connection.makefile("rb") as lines:
            for line in lines:
                if line.rstrip().endswith(b"?"):
                    connection.sendall(b"1\n")


instrument = AnsweringInstrument()
refused = refusing_resource()
folder = tempfile.mkdtemp(prefix="calibration-bad-input-")
prog = os.path.basename(example)

# name, options, the frequency file's text (None: no file), exit status, what standard error says
# (its one line; for an option argparse refuses, its last line, after the usage).
CASES = [
    ("console refused", ["--console", refused, "--generator", instrument.resource], None, 1,
     f"uniformity-calibration: cannot reach {refused}: connection refused"),
    ("generator refused", ["--generator", refused], None, 1,
     f"uniformity-calibration: cannot reach {refused}: connection refused"),
    ("console garbage", ["--console", "garbage", "--generator", refused], None, 2,
     f"{prog}: error: argument --console: garbage is not a VISA resource "
     "(TCPIP::HOST::PORT::SOCKET, ASRL/dev/ttyUSB0::INSTR)"),
    ("no frequency file", ["--generator", refused, "--frequencies", "/nonexistent"], None, 2,
     "uniformity-calibration: cannot read the frequencies from /nonexistent: "
     "no such file or directory"),
    ("negative", ["--generator", refused], "80000000\n-5\n", 2,
     "uniformity-calibration: FILE:2: -5 is not a frequency above 0 Hz"),
    ("nan", ["--generator", refused], "# MHz\nnan\n", 2,
     "uniformity-calibration: FILE:2: nan is not a frequency above 0 Hz"),
    ("infinite", ["--generator", refused], "inf\n", 2,
     "uniformity-calibration: FILE:1: inf is not a frequency above 0 Hz"),
    ("above the generator", ["--generator", refused], "7e9\n", 2,
     "uniformity-calibration: FILE:1: 7e9 is outside the generator's range, 9000 to 6e+09 Hz"),
    ("not a number", ["--generator", refused], "hello\n", 2,
     "uniformity-calibration: FILE:1: hello is not a frequency in Hz"),
    ("only comments", ["--generator", refused], "# none yet\n", 2,
     "uniformity-calibration: FILE holds no frequency"),
    ("start nan", ["--generator", refused, "--start", "nan"], None, 2,
     f"{prog}: error: argument --start: invalid finite value: 'nan'"),
    ("no evaluator", ["--generator", refused, "--evaluator", "/nonexistent/probe-cli"], None, 2,
     f"{prog}: error: --evaluator /nonexistent/probe-cli is not a program on the PATH"),
]

failures = []
for number, (name, options, text, status, told) in enumerate(CASES):
    command = [sys.executable, example, "--probes", "1", "--method", "constant-power",
               "--amplifier-limit", "40", "--evaluator", "/bin/true",
               "--recording", os.path.join(folder, "run.csv"),
               "--report", os.path.join(folder, "report")] + options
    if text is not None:
        path = os.path.join(folder, f"frequencies-{number}.txt")
        with open(path, "w") as file:
            file.write(text)
        command += ["--frequencies", path]
        told = told.replace("FILE", path)
    run = subprocess.run(command, capture_output=True, text=True, timeout=30)
    lines = run.stderr.splitlines()
    one_line = told.startswith("uniformity-calibration: ")
    if run.returncode != status or not lines or lines[-1] != told or (one_line and
                                                                      len(lines) != 1):
        failures.append(f"{name}: exit {run.returncode} (not {status}), standard error:\n"
                        f"{run.stderr}  wanted: {told}")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(CASES)} bad inputs, each told in one line")

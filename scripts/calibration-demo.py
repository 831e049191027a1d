#!/usr/bin/python3
"""make calibration-demo, and the test of examples/uniformity-calibration.py: a simulated chamber
(probe-sim --chamber, four probes on a paced line), probe-cli poll recording them and serving
SCPI with the control right for this machine, and the example run on it, one bench a way of
capturing, all at once.

    calibration-demo.py BUILD [--instrument probe-cli|console] [--mode MODE]...
                        [--polarisations H,V] [--frequencies FILE | --frequency HZ...]
                        [--out FOLDER] [--check]

--instrument console runs probe-console under Xvfb instead of probe-cli poll, and presses its
Start with xdotool.

MODE: constant-power (one probe over 16 points), constant-field (the same, levelled) or mast (four
probes at once, constant power); all three without --mode. Both polarisations unless told. The
frequencies: a file of them, or --frequency HZ once each; without either, every 16th frequency of
the 1 % list from 80 MHz to 1 GHz and every one where the chamber's truth has a concession, a
failure or a saturated point. --check compares each frequency's verdict with the chamber's truth
(probe-sim --chamber-truth) and exits 1 on a difference. Ends only what it started.
"""
import argparse
import csv
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "uniformity-calibration.py")
MAST = [1, 2, 3, 4]
PROBES = [f"{a:02d},ident=FT71W 01{a:02d},value=field:point={row}1"
          for a, row in zip(MAST, "ABCD")]
# How each way of capturing runs: its method and its probes.
MODES = {
    "constant-power": ("constant-power", "1"),
    "constant-field": ("constant-field", "1"),
    "mast": ("constant-power", "1,2,3,4"),
}


def truth(build):
    """The chamber's own verdicts: {(frequency_hz, polarisation, method): row}."""
    text = subprocess.run([os.path.join(build, "bin", "probe-sim"), "--chamber-truth"],
                          check=True, capture_output=True, text=True).stdout
    return {(float(r["frequency_hz"]), r["polarisation"], r["method"]): r
            for r in csv.DictReader(text.splitlines())}


def demo_frequencies(verdicts):
    """Every 16th frequency of the list, and each where something other than a plain pass is."""
    everything = sorted({f for f, _, _ in verdicts})
    chosen = set(everything[::16])
    chosen |= {f for (f, _, _), r in verdicts.items() if r["status"] != "PASS" or r["saturated"]}
    return sorted(chosen)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"probe-cli poll did not listen on {port}")


def catalogue(port):
    """The instrument's ROUT:CAT?, asked over a plain socket."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(b"ROUT:CAT?\n")
        reply = b""
        while not reply.endswith(b"\n"):
            reply += s.recv(4096)
    return reply.decode().strip()


DISPLAY_CHOICE = threading.Lock()


def free_display():
    for n in range(91, 141):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise RuntimeError("no free X display")


class Bench:
    """probe-sim's chamber, and probe-cli poll (or the console, under Xvfb) on it, in a folder of
    their own; both serve SCPI with the control right for this machine and record."""

    def __init__(self, build, folder, instrument):
        self.folder = folder
        self.processes = []
        try:
            self.start_sim(os.path.join(build, "bin"))
            self.port = free_port()
            self.recording = os.path.join(folder, "run.csv")
            if instrument == "console":
                self.start_console(os.path.join(build, "bin"))
            else:
                self.start_poll(os.path.join(build, "bin"))
        except BaseException:
            self.stop()
            raise

    def start_sim(self, bin_dir):
        self.link = os.path.join(self.folder, "bus")
        sim = self.start([os.path.join(bin_dir, "probe-sim"), "--chamber", "0", "--pace",
                          "--link", self.link] + [w for p in PROBES for w in ("--probe", p)],
                         stdout=subprocess.PIPE, text=True)
        sim.stdout.readline()  # the device
        self.generator = sim.stdout.readline().strip()
        if not self.generator:
            raise RuntimeError("probe-sim did not start its chamber")

    def scpi_options(self):
        return ["--scpi", str(self.port), "--scpi-control", "127.0.0.1",
                "--record", self.recording]

    def start_poll(self, bin_dir):
        poll = self.start([os.path.join(bin_dir, "probe-cli"), "COMM=1", "poll"] +
                          self.scpi_options() + [f"{a:02d}" for a in MAST],
                          env=dict(os.environ, PROBE_CONSOLE_PORT1=self.link),
                          stdout=subprocess.DEVNULL)
        wait_for_port(self.port, poll)

    def start_console(self, bin_dir):
        """The console on a virtual display of its own, its Start pressed with a real click."""
        with DISPLAY_CHOICE:  # the benches start at once: one display each
            display = free_display()
            self.start(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                       stdout=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while not os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"):
                if time.monotonic() > deadline:
                    raise RuntimeError("Xvfb did not start")
                time.sleep(0.05)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=self.folder, XDG_STATE_HOME=self.folder,
                   PROBE_CONSOLE_PORT1=self.link)
        for n in (2, 3, 4):
            env[f"PROBE_CONSOLE_PORT{n}"] = os.path.join(self.folder, f"no-port-{n}")
        console = self.start([os.path.join(bin_dir, "probe-console")] + self.scpi_options(),
                             env=env, cwd=self.folder, stdout=subprocess.DEVNULL)
        wait_for_port(self.port, console, seconds=20)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "QRX HK42 FT71W"],
                                env=env, capture_output=True, text=True, timeout=20,
                                check=True).stdout.split()[0]
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True,
            text=True, check=True).stdout.split())
        # Start stands at 2820 + 562, 7200 + 217 twips: 15 twips to a pixel at 96 DPI.
        x, y = int(geometry["X"]) + 225, int(geometry["Y"]) + 494
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env,
                       check=True)
        deadline = time.monotonic() + 60
        while catalogue(self.port).count('"') < 2 * len(MAST):  # the scan has found the four
            if time.monotonic() > deadline:
                raise RuntimeError("the console's scan did not find the probes")
            time.sleep(0.2)

    def start(self, command, **options):
        with open(os.path.join(self.folder, "stderr.txt"), "a") as err:
            process = subprocess.Popen(command, stderr=err, **options)
        self.processes.append(process)
        return process

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def run_mode(build, instrument, mode, polarisations, frequencies_file, out, results):
    method, probes = MODES[mode]
    report = os.path.join(out, mode)
    shutil.rmtree(report, ignore_errors=True)  # an evaluation that fails leaves an older report
    with tempfile.TemporaryDirectory(prefix=f"calibration-{mode}-") as folder:
        bench = Bench(build, folder, instrument)
        try:
            started = time.monotonic()
            command = [sys.executable, EXAMPLE, "--console",
                       f"TCPIP::127.0.0.1::{bench.port}::SOCKET", "--generator", bench.generator,
                       "--placement", "simulator", "--probes", probes, "--method", method,
                       "--polarisations", polarisations, "--frequencies", frequencies_file,
                       "--recording", bench.recording, "--report", report,
                       "--evaluator", os.path.join(build, "bin", "probe-cli")]
            run = subprocess.run(command, capture_output=True, text=True)
            results[mode] = (run, time.monotonic() - started, report)
        finally:
            bench.stop()


def differences(report, method, verdicts):
    """Where the calibration's verdict of a frequency is not the chamber's."""
    told = []
    with open(os.path.join(report, "uniformity.csv"), newline="") as file:
        rows = list(csv.DictReader(file))
    if not rows:
        told.append("uniformity.csv holds no frequency")
    for r in rows:
        key = (float(r["frequency_hz"]), r["polarisation"], method)
        expected = verdicts[key]["status"]
        if r["status"] != expected:
            told.append(f"{r['frequency_hz']} {r['polarisation']}: {r['status']}, the chamber's "
                        f"truth {expected}")
    return told


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--mode", action="append", choices=sorted(MODES))
    parser.add_argument("--instrument", choices=["probe-cli", "console"], default="probe-cli")
    parser.add_argument("--polarisations", default="H,V")
    parser.add_argument("--frequencies", metavar="FILE")
    parser.add_argument("--frequency", action="append", type=float, metavar="HZ",
                        help="a frequency of the list (instead of --frequencies)")
    parser.add_argument("--out", metavar="FOLDER")
    parser.add_argument("--check", action="store_true")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    modes = arguments.mode or list(MODES)
    out = os.path.abspath(arguments.out or os.path.join(build, "calibration-demo"))
    os.makedirs(out, exist_ok=True)
    verdicts = truth(build)
    frequencies_file = arguments.frequencies
    if not frequencies_file:
        frequencies_file = os.path.join(out, "frequencies.txt")
        with open(frequencies_file, "w") as file:
            file.writelines(f"{f:.0f}\n" for f in arguments.frequency or demo_frequencies(verdicts))
    with open(frequencies_file) as file:
        count = sum(1 for line in file if line.strip() and not line.startswith("#"))
    print(f"{count} frequencies ({frequencies_file}), {arguments.polarisations}, "
          f"{', '.join(modes)}", flush=True)

    started = time.monotonic()
    results = {}
    threads = [threading.Thread(target=run_mode, args=(build, arguments.instrument, m,
                                                          arguments.polarisations,
                                                          frequencies_file, out, results))
               for m in modes]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed = False
    for mode in modes:
        if mode not in results:
            print(f"{mode}: the bench did not start", file=sys.stderr)
            failed = True
            continue
        run, seconds, report = results[mode]
        print(f"--- {mode}: {seconds:.1f} s, exit {run.returncode}\n{run.stdout}{run.stderr}",
              end="", flush=True)
        if run.returncode not in (0, 1) or not os.path.exists(os.path.join(report, "report.html")):
            failed = True
            continue
        print(f"the report: {os.path.join(report, 'report.html')}")
        if arguments.check:
            told = differences(report, MODES[mode][0], verdicts)
            for line in told:
                print(f"{mode}: {line}", file=sys.stderr)
            failed |= bool(told)
    print(f"all of it in {time.monotonic() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

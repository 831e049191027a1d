#!/usr/bin/python3
"""A field-uniformity calibration (IEC 61000-4-3) to start a lab's own from.

It drives a signal generator, its amplifier and a forward-power meter, and the probe console's
SCPI server (probe-console --scpi, or probe-cli poll --scpi: the same commands), and captures the
16 points of the uniform field area at every frequency of both polarisations, by one of:

  constant power, one probe    the generator set once per frequency (from the first point), the
                               probe moved over the 16 points and the field read at each
  constant field, one probe    at each point and frequency the generator levelled until the probe
                               reads E_C, the forward power recorded (SAT at the amplifier's limit)
  a mast of four probes        four probes at four points at once (rows A to D of one column),
                               moved over the four columns: either method, four moves instead of 16

The readings go into the console's own recording, each with its test context (frequency,
polarisation, point, forward power), which the script sets over SCPI. At the end it copies the
rows of this run out of that recording into the report folder and runs `probe-cli uniformity` on
them: REPORT/recording.csv, REPORT/uniformity.csv and REPORT/report.html.

The console must be started with the control right for this machine and a recording, and its
probes found (the console's Start; probe-cli poll lists them):

    probe-cli COMM=1 poll --scpi 5025 --scpi-control 127.0.0.1 --record run.csv 01

As it stands it runs against probe-sim's simulated chamber (`probe-sim --chamber`), whose SCPI
places the probes and turns the antenna where a technician would (--placement simulator). For a
real chamber: --placement operator asks the operator instead, and the class Generator holds every
command sent to the generator, the amplifier and the power meter: change those to your
instruments'. The rules of the capture (how long to settle, how close is levelled) are the
constants below.

Needs Python 3.11 and PyVISA with its pure-Python backend (Debian: apt install python3-pyvisa-py).
"""
import argparse
import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass

import pyvisa

# --- The rules of the capture ---------------------------------------------------------------

SAMPLES = 3                # fresh reads recorded at each point; the evaluator takes their median
SETTLE_DB = 0.1            # a field has settled when two fresh reads in a row agree within this
SETTLE_READS = 10          # and it must within this many reads
LEVEL_TOLERANCE_DB = 0.2   # constant field: levelled within this of E_C ...
LEVELLED_READS = 2         # ... for this many fresh reads in a row
LEVEL_STEPS = 40           # at most this many generator steps to level a point
STEP_UP_DB = 6.0           # the generator never rises by more than this in one step
APPROACH_DB = 2.0          # the next frequency starts this far below the level the last one needed
SATURATION_MARGIN_DB = 0.5 # the amplifier is at its limit when the forward power is this close
FIRST_LEVEL_DBM = -30.0    # where levelling starts at a point's first frequency
READ_TRIES = 3             # a failed read (9.91E37) is asked again this many times

POINTS = [row + column for row in "ABCD" for column in "1234"]  # A1..D4, row A the lowest
NO_READING = 9e37          # the console answers 9.91E37 for an address without a good read


class CalibrationError(Exception):
    """The capture cannot go on: told in one line, exit status 1."""


class UsageError(Exception):
    """An option or an input file the script cannot take: told in one line, exit status 2."""


# --- The frequency list ---------------------------------------------------------------------

def stepped_frequencies(start_hz, stop_hz, step_percent):
    """start, start x (1 + step), ... below stop, then stop; each rounded to the hertz."""
    frequencies = []
    k = 0
    while True:
        f = round(start_hz * (1 + step_percent / 100) ** k)
        if f >= stop_hz:
            break
        frequencies.append(f)
        k += 1
    frequencies.append(stop_hz)
    return frequencies


def frequencies_from_file(path):
    """One frequency in Hz a line; blank lines and lines starting with # are left out."""
    frequencies = []
    try:
        with open(path, encoding="utf-8") as file:
            lines = file.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise UsageError(f"cannot read the frequencies from {path}: {reason(error)}")
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        try:
            hz = float(text)
        except ValueError:
            raise UsageError(f"{path}:{number}: {text} is not a frequency in Hz")
        if why := frequency_refused(hz):
            raise UsageError(f"{path}:{number}: {text} {why}")
        frequencies.append(int(hz) if hz.is_integer() else hz)
    if not frequencies:
        raise UsageError(f"{path} holds no frequency")
    return frequencies


def frequency_refused(hz):
    """Why the generator cannot be set to hz (None: it can). The console takes up to 1 THz."""
    if not math.isfinite(hz) or hz <= 0:
        return "is not a frequency above 0 Hz"
    if not Generator.LOWEST_HZ <= hz <= Generator.HIGHEST_HZ:
        return (f"is outside the generator's range, {Generator.LOWEST_HZ:g} to "
                f"{Generator.HIGHEST_HZ:g} Hz")
    return None


def reason(error):
    """An OSError in a few words: "no such file or directory", "connection refused"."""
    if isinstance(error, OSError) and error.strerror:
        return error.strerror.lower()
    return str(error)


# --- The instruments ------------------------------------------------------------------------

def open_instrument(rm, resource):
    """The instrument at `resource`, once it has answered: pyvisa-py connects only at the first
    message, so a refused connection would otherwise surface in the middle of the capture."""
    try:
        instrument = rm.open_resource(resource, read_termination="\n", write_termination="\n")
        instrument.timeout = 10000  # ms; above the console's read limit (1.5 s), see automation.md
        instrument.query("*OPC?")
    except pyvisa.errors.VisaIOError as error:
        raise CalibrationError(f"{resource} does not answer *OPC?: {error.description}")
    except Exception as error:  # OSError; pyvisa-py's own Exception for a host not found
        raise CalibrationError(f"cannot reach {resource}: {reason(error)}")
    return instrument


def visa_resource(text):
    """An option's VISA resource, its syntax checked before anything is opened."""
    try:
        pyvisa.rname.parse_resource_name(text)
    except pyvisa.rname.InvalidResourceName:
        raise argparse.ArgumentTypeError(
            f"{text} is not a VISA resource (TCPIP::HOST::PORT::SOCKET, ASRL/dev/ttyUSB0::INSTR)")
    return text


def finite(text):
    """A number that is not nan or infinite."""
    value = float(text)  # argparse tells a ValueError as "invalid finite value"
    if not math.isfinite(value):
        raise ValueError(text)
    return value


def send(instrument, *commands, joiner=";"):
    """Sends the commands as one message that ends with *OPC?, and waits for its answer: the
    instrument has done them. A message with no query in it would be held back by the client's
    TCP stack (Nagle) until the instrument acknowledged the one before: 40 ms on Linux, each."""
    instrument.query(joiner.join(commands) + ";*OPC?")


def check(instrument, what):
    """Every error the instrument queued since the last check, as SCPI instruments keep them."""
    errors = []
    while not (error := instrument.query("SYST:ERR?")).startswith("0,"):
        errors.append(error)
    if errors:
        raise CalibrationError(f"{what}: {'; '.join(errors)}")


class Generator:
    """The signal generator, its amplifier and the forward-power meter: every command the
    calibration sends them. The simulated chamber answers all of them on one resource."""

    LOWEST_HZ = 9e3     # the simulated generator's range: change to your generator's
    HIGHEST_HZ = 6e9

    def __init__(self, generator, meter, limit_dbm, highest_level_dbm):
        self.generator = generator
        self.meter = meter
        self.limit_dbm = limit_dbm                   # the most the amplifier gives
        self.highest_level_dbm = highest_level_dbm   # the most the amplifier's input may take

    # Each returns once the generator stands at its new setting (*OPC?).
    def set_frequency(self, hz):
        send(self.generator, f"FREQ {hz} HZ")

    def set_level(self, dbm):
        send(self.generator, f"POW {dbm:.2f} DBM")

    def output(self, on):
        send(self.generator, "OUTP ON" if on else "OUTP OFF")

    def forward_dbm(self):
        return float(self.meter.query("MEAS:POW?"))

    def check(self):
        check(self.generator, "the generator")
        if self.meter is not self.generator:
            check(self.meter, "the power meter")


class Console:
    """The probe console's SCPI: focus, the test context, fresh reads."""

    def __init__(self, instrument):
        self.inst = instrument
        self.released = []  # the probes focus took out of the polling, to put back

    def catalogue(self):
        """The probes of the console's last scan: {address: identity}."""
        reply = self.inst.query("ROUT:CAT?")
        entries = re.findall(r'(\d+),"((?:[^"]|"")*)"', reply)
        return {int(address): identity.replace('""', '"') for address, identity in entries}

    def focus(self, addresses):
        """Only these probes polled: each of them is read at every poll of the line instead of
        once a pass (ROUTe:OPEN clears the others' meter boxes, as the operator would)."""
        listed = list(self.catalogue())
        polled = self.inst.query(f"ROUT:CLOS? (@{channels(listed)})").split(",")
        others = [a for a, on in zip(listed, polled) if on == "1" and a not in addresses]
        self.send(f"ROUT:CLOS (@{channels(addresses)})")
        if others:
            self.send(f"ROUT:OPEN (@{channels(others)})")
        self.released = sorted(set(self.released) | set(others))
        check(self.inst, "the console (it needs --scpi-control for this machine)")

    def release(self):
        if self.released:
            self.send(f"ROUT:CLOS (@{channels(self.released)})")
            self.released = []

    def read(self, addresses):
        """A fresh read of each probe: its level query left after this question came, so it
        measured the field as the generator stands now."""
        for _ in range(READ_TRIES):
            reply = self.inst.query(f"READ? (@{channels(addresses)})")
            fields = [float(v) for v in reply.split(",")]
            if all(v < NO_READING for v in fields):
                return fields
        check(self.inst, f"no good read of {channels(addresses)}")
        raise CalibrationError(f"no good read of {channels(addresses)}")

    def settled(self, addresses):
        """Fresh reads until every probe's last two agree within SETTLE_DB."""
        last = self.read(addresses)
        for _ in range(SETTLE_READS - 1):
            fields = self.read(addresses)
            if all(abs(db(a / b)) <= SETTLE_DB for a, b in zip(fields, last)):
                return fields
            last = fields
        raise CalibrationError(f"the field at {channels(addresses)} did not settle")

    def set_frequency(self, hz):
        self.send(f"FREQ {hz}")

    def set_polarisation(self, polarisation):
        self.send("POL HOR" if polarisation == "H" else "POL VERT")

    def record_step(self, placement, forward_dbm):
        """The step the calibration keeps: the forward power (None: the amplifier saturated),
        then each probe's point, SAMPLES fresh reads, and the points taken away again.

        Between the steps the probes are polled with the frequency and polarisation in force
        (their correction tables need the frequency) but without a point: the evaluator leaves
        those reads out. The forward power is set before the points, so that no read with a
        point has the last step's power."""
        self.send("TEST:FPOW SAT" if forward_dbm is None else f"TEST:FPOW {forward_dbm:.3f}",
                  *(f'TEST:POIN "{point}",(@{address})' for address, point in placement))
        check(self.inst, "the console")
        addresses = [address for address, _ in placement]
        for _ in range(SAMPLES):
            self.read(addresses)
        self.send('TEST:POIN ""')

    def clear(self):
        self.send("TEST:CLE")

    def send(self, *commands):
        send(self.inst, *commands, joiner=";:")  # ";:" starts each command from the root


def channels(addresses):
    return ",".join(str(a) for a in addresses)


def db(ratio):
    return 20 * math.log10(ratio)


# --- What the technician does: replace with your chamber's way ------------------------------

class SimulatedPlacement:
    """probe-sim's chamber moves its probes and turns its antenna over its SCPI."""

    def __init__(self, chamber):
        self.chamber = chamber

    def move_probes(self, placement):
        send(self.chamber, *(f'PROB:POIN "{point}",(@{address})' for address, point in placement))
        check(self.chamber, "the chamber")

    def turn_antenna(self, polarisation):
        send(self.chamber, "ANT:POL HOR" if polarisation == "H" else "ANT:POL VERT")
        check(self.chamber, "the chamber")


class OperatorPlacement:
    """The operator moves the probes and turns the antenna, and says so at the terminal. The
    generator's output is off meanwhile."""

    def move_probes(self, placement):
        where = ", ".join(f"probe {address:02d} at {point}" for address, point in placement)
        input(f"Place {where}, leave the chamber and press Enter: ")

    def turn_antenna(self, polarisation):
        word = "horizontal" if polarisation == "H" else "vertical"
        input(f"Turn the antenna {word} and press Enter: ")


def placements(probes):
    """Where the probes stand, one move after another: one probe over the 16 points, or a mast
    of four (its probes at rows A to D) over the four columns."""
    if len(probes) == 1:
        return [[(probes[0], point)] for point in POINTS]
    return [[(probe, row + column) for probe, row in zip(probes, "ABCD")] for column in "1234"]


# --- Levelling ------------------------------------------------------------------------------

@dataclass
class Levelled:
    level_dbm: float            # the generator's level
    forward_dbm: float | None   # the forward power there; None: the amplifier saturated first


def level_field(console, generator, address, target_vm, start_dbm):
    """Steps the generator until the probe at `address` reads target_vm within
    LEVEL_TOLERANCE_DB for LEVELLED_READS fresh reads in a row. Saturated when the field is
    still short with the amplifier at its limit or the generator at its highest level."""
    level = start_dbm
    inside = 0
    for _ in range(LEVEL_STEPS):
        generator.set_level(level)
        field = console.read([address])[0]
        forward = generator.forward_dbm()
        short_db = db(target_vm / max(field, 1e-3))  # a probe at its floor may read 0
        if abs(short_db) <= LEVEL_TOLERANCE_DB:
            inside += 1
            if inside == LEVELLED_READS:
                return Levelled(level, forward)
            continue
        inside = 0
        at_limit = (forward >= generator.limit_dbm - SATURATION_MARGIN_DB
                    or level >= generator.highest_level_dbm)
        if short_db > 0 and at_limit:
            return Levelled(level, None)
        level = round(min(generator.highest_level_dbm, level + min(short_db, STEP_UP_DB)), 2)
    raise CalibrationError(f"probe {address:02d} not levelled in {LEVEL_STEPS} steps")


def next_start(levelled, start_dbm):
    """Where the next frequency's levelling starts: a little below what this one needed."""
    if levelled.forward_dbm is None:
        return start_dbm
    return levelled.level_dbm - APPROACH_DB


# --- The captures ---------------------------------------------------------------------------

def capture_constant_power(console, generator, placement, probes, frequencies, polarisations,
                           ec_vm):
    """At the first place, the generator is levelled on the first probe to E_C at each frequency;
    that level, P_cal, then holds at every place, and every probe's field is read there."""
    for polarisation in polarisations:
        prepare_polarisation(console, generator, placement, polarisation)
        levels = {}
        for where in placements(probes):
            move(generator, placement, where)
            addresses = [address for address, _ in where]
            start = FIRST_LEVEL_DBM
            for hz in frequencies:
                set_frequency(console, generator, hz)
                if hz not in levels:
                    levelled = level_field(console, generator, addresses[0], ec_vm, start)
                    levels[hz], start = levelled.level_dbm, next_start(levelled, start)
                generator.set_level(levels[hz])
                console.settled(addresses)
                console.record_step(where, generator.forward_dbm())
            generator.check()


def capture_constant_field(console, generator, placement, probes, frequencies, polarisations,
                           ec_vm):
    """At every point and frequency the generator is levelled until the probe there reads E_C;
    the forward power it took is recorded, or SAT. With a mast, one probe at a time."""
    for polarisation in polarisations:
        prepare_polarisation(console, generator, placement, polarisation)
        for where in placements(probes):
            move(generator, placement, where)
            for address, point in where:
                console.focus([address])
                start = FIRST_LEVEL_DBM
                for hz in frequencies:
                    set_frequency(console, generator, hz)
                    levelled = level_field(console, generator, address, ec_vm, start)
                    console.record_step([(address, point)], levelled.forward_dbm)
                    start = next_start(levelled, start)
                generator.check()
            console.focus(probes)


def prepare_polarisation(console, generator, placement, polarisation):
    generator.output(False)
    placement.turn_antenna(polarisation)
    console.set_polarisation(polarisation)


def move(generator, placement, where):
    generator.output(False)  # nobody in a chamber with the field on
    placement.move_probes(where)
    generator.output(True)


def set_frequency(console, generator, hz):
    generator.set_frequency(hz)
    console.set_frequency(hz)


# --- The recording and the evaluator --------------------------------------------------------

class RecordingExcerpt:
    """The rows the console records from now on, to be copied out of its recording."""

    def __init__(self, path):
        self.path = path
        self.start = os.path.getsize(path) if os.path.exists(path) else 0

    def save(self, destination):
        """Copies the header and this run's rows, once the last step's rows are in: once the
        recording ends with a read without a point (rows are written in the order of the reads)."""
        deadline = time.monotonic() + 5
        while True:
            with open(self.path, "rb") as file:
                content = file.read()
            if outside_a_step(content) or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        header = content[:content.index(b"\n") + 1]
        rows = content[self.start:] if self.start else content[len(header):]
        with open(destination, "wb") as file:
            file.write(header + rows)
        return rows.count(b"\n")


def outside_a_step(content):
    lines = content.rstrip(b"\r\n").split(b"\n")
    if len(lines) < 2:
        return False
    first = lines[0].lstrip(b"\xef\xbb\xbf").rstrip(b"\r")
    separator = b";" if first.count(b";") > first.count(b",") else b","  # the excel profile: ";"
    header = first.split(separator)
    last = lines[-1].rstrip(b"\r").split(separator)
    return b"point" in header and len(last) == len(header) and not last[header.index(b"point")]


def evaluate(arguments, recording):
    command = [arguments.evaluator, "uniformity", "--method", arguments.method,
               "--et", str(arguments.et)]
    if arguments.ec is not None:
        command += ["--ec", str(arguments.ec)]
    command += arguments.evaluator_options + ["--report", arguments.report, recording]
    print("$ " + shlex.join(command), flush=True)
    return subprocess.run(command).returncode


# --- The command line -----------------------------------------------------------------------

def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description="Captures a field-uniformity calibration through the probe console's SCPI "
                    "and judges it with probe-cli uniformity.",
        epilog="Words after -- go to probe-cli uniformity (--site, --antenna, --distance, "
               "--certificate, --points, --concession-...). Exit status: the evaluator's (0 every "
               "polarisation passed, 1 one did not), 1 when the capture failed, 2 on bad options and "
               "input files.")
    parser.add_argument("--console", default="TCPIP::127.0.0.1::5025::SOCKET", type=visa_resource,
                        metavar="RESOURCE", help="the console's SCPI (default %(default)s)")
    parser.add_argument("--generator", required=True, metavar="RESOURCE", type=visa_resource,
                        help="the signal generator (the simulated chamber: the second line "
                             "probe-sim --chamber prints)")
    parser.add_argument("--meter", metavar="RESOURCE", type=visa_resource,
                        help="the forward-power meter (default: --generator)")
    parser.add_argument("--amplifier-limit", type=finite, metavar="DBM",
                        help="the most forward power the amplifier gives (default: the "
                             "simulated chamber's AMPL:LIM?)")
    parser.add_argument("--generator-max", type=finite, default=13.0, metavar="DBM",
                        help="the highest generator level the amplifier may take "
                             "(default %(default)s)")
    parser.add_argument("--probes", required=True, metavar="NN[,NN,NN,NN]",
                        help="one probe, moved over the 16 points, or four: a mast at rows A to D")
    parser.add_argument("--placement", choices=["operator", "simulator"], default="operator",
                        help="who moves the probes and turns the antenna: the operator, asked at "
                             "the terminal (default), or the simulated chamber over --generator")
    parser.add_argument("--method", choices=["constant-power", "constant-field"], required=True)
    parser.add_argument("--et", type=finite, default=10.0, metavar="V/M",
                        help="the test field E_t (default %(default)s)")
    parser.add_argument("--ec", type=finite, metavar="V/M",
                        help="the calibration field E_C (default 1.8 x E_t)")
    parser.add_argument("--polarisations", default="H,V", metavar="H,V",
                        help="H, V or H,V (default)")
    parser.add_argument("--frequencies", metavar="FILE",
                        help="the frequencies, one in Hz a line (instead of --start ... --step)")
    parser.add_argument("--start", type=finite, default=80e6, metavar="HZ",
                        help="the first frequency (default %(default).0f)")
    parser.add_argument("--stop", type=finite, default=1e9, metavar="HZ",
                        help="the last frequency (default %(default).0f)")
    parser.add_argument("--step", type=finite, default=1.0, metavar="PERCENT",
                        help="each frequency this much above the one before (default %(default)s)")
    parser.add_argument("--recording", required=True, metavar="FILE",
                        help="the file the console records to (its --record FILE)")
    parser.add_argument("--report", required=True, metavar="FOLDER",
                        help="where recording.csv, uniformity.csv and report.html go")
    parser.add_argument("--evaluator", default="probe-cli", metavar="PROGRAM",
                        help="probe-cli, by name or path (default %(default)s)")
    own, extra = argv, []
    if "--" in argv:
        own, extra = argv[:argv.index("--")], argv[argv.index("--") + 1:]
    arguments = parser.parse_args(own)
    arguments.evaluator_options = extra
    try:
        arguments.probes = [int(p) for p in arguments.probes.split(",")]
    except ValueError:
        parser.error("--probes takes bus addresses, NN or NN,NN,NN,NN")
    if len(arguments.probes) not in (1, 4):
        parser.error("--probes takes one probe or four")
    arguments.polarisations = arguments.polarisations.upper().split(",")
    if not arguments.polarisations or not set(arguments.polarisations) <= {"H", "V"}:
        parser.error("--polarisations takes H, V or H,V")
    if arguments.step <= 0 or arguments.start <= 0 or arguments.stop < arguments.start:
        parser.error("--start, --stop and --step must rise from above 0")
    for option, hz in (("--start", arguments.start), ("--stop", arguments.stop)):
        if why := frequency_refused(hz):
            parser.error(f"{option} {hz:g} {why}")
    if arguments.et <= 0 or (arguments.ec is not None and arguments.ec <= 0):
        parser.error("--et and --ec take a field above 0 V/m")
    if not shutil.which(arguments.evaluator):
        parser.error(f"--evaluator {arguments.evaluator} is not a program on the PATH")
    return arguments


def main(argv):
    arguments = parse_arguments(argv)
    frequencies = (frequencies_from_file(arguments.frequencies) if arguments.frequencies else
                   stepped_frequencies(round(arguments.start), round(arguments.stop),
                                       arguments.step))
    ec_vm = arguments.ec if arguments.ec is not None else 1.8 * arguments.et
    try:
        os.makedirs(arguments.report, exist_ok=True)
    except OSError as error:
        raise UsageError(f"cannot make the report folder {arguments.report}: {reason(error)}")

    rm = pyvisa.ResourceManager("@py")
    generator_resource = open_instrument(rm, arguments.generator)
    meter_resource = (open_instrument(rm, arguments.meter) if arguments.meter
                      else generator_resource)
    limit = (arguments.amplifier_limit if arguments.amplifier_limit is not None
             else float(generator_resource.query("AMPL:LIM?")))
    generator = Generator(generator_resource, meter_resource, limit, arguments.generator_max)
    console = Console(open_instrument(rm, arguments.console))
    placement = (SimulatedPlacement(generator_resource) if arguments.placement == "simulator"
                 else OperatorPlacement())

    missing = [p for p in arguments.probes if p not in console.catalogue()]
    if missing:
        raise CalibrationError(f"probe {channels(missing)} is not in the console's last scan "
                               f"(ROUT:CAT?: {console.inst.query('ROUT:CAT?')!r})")
    capture = (capture_constant_power if arguments.method == "constant-power"
               else capture_constant_field)
    recording = RecordingExcerpt(arguments.recording)
    started = time.monotonic()
    print(f"{arguments.method}, probes {channels(arguments.probes)}, {len(frequencies)} "
          f"frequencies, {','.join(arguments.polarisations)}, E_C {ec_vm:g} V/m", flush=True)
    try:
        console.clear()
        console.focus(arguments.probes)
        capture(console, generator, placement, arguments.probes, frequencies,
                arguments.polarisations, ec_vm)
    finally:
        generator.output(False)
        console.clear()
        console.release()
    excerpt = os.path.join(arguments.report, "recording.csv")
    rows = recording.save(excerpt)
    print(f"captured in {time.monotonic() - started:.1f} s: {rows} rows in {excerpt}", flush=True)
    return evaluate(arguments, excerpt)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except UsageError as error:
        print(f"uniformity-calibration: {error}", file=sys.stderr)
        sys.exit(2)
    except (CalibrationError, pyvisa.Error, OSError) as error:
        print(f"uniformity-calibration: {error}", file=sys.stderr)
        sys.exit(1)

#!/usr/bin/python3
"""A lab's test executive against the instrument at 127.0.0.1:PORT: PyVISA with its pure-Python
backend (Debian's python3-pyvisa-py) and PyVISA's own default timeout of 2 s, as a script that
nobody tuned would run. Prints what it was told as JSON.

    test_executive.py trust PORT      the states, the limits, the status, the trigger, ROUTe
    test_executive.py sessions PORT   17 sessions where 16 places are
    test_executive.py identity PORT   *IDN? alone

The bench behind PORT (probe-cli poll or the console on probe-sim, with the control right for
this machine): 02 reads 12.5 V/m, 03 never answers a level query, 04 answers 250 ms after each
query with 4 V/m.
"""
import json
import sys
import time

import pyvisa


def open_instrument(rm, port):
    # No timeout given: PyVISA's default (2 s).
    return rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET",
                            read_termination="\n", write_termination="\n")


def timed(inst, message):
    start = time.monotonic()
    reply = inst.query(message)
    return reply, round(time.monotonic() - start, 3)


def wait_for(inst, message, wanted, limit=20):
    end = time.monotonic() + limit
    reply = inst.query(message)
    while reply != wanted and time.monotonic() < end:
        time.sleep(0.05)
        reply = inst.query(message)
    return reply


def trust(rm, port):
    inst = open_instrument(rm, port)
    told = {"timeout_ms": inst.timeout}
    inst.write("*CLS")
    # 03 is switched off by its fourth failed read: OFF, 9.91E37, and READ? answers at once.
    told["off"] = wait_for(inst, "FETC:STAT? (@3)", "OFF")
    told["off_fetch"] = inst.query("FETC:STAT? (@3);:FETC? (@3)")
    told["read_off"], told["read_off_s"] = timed(inst, "READ? (@3)")
    # One -230 for the probe that went, not one a step.
    for _ in range(20):
        inst.query("FETC? (@2,3)")
    told["errors_after_steps"] = inst.query("SYST:ERR:ALL?")
    # A read that cannot come within the client's limit: 9.91E37 and an error in time, and the
    # next reply answers the next query (no desync).
    inst.write("TRIG:TIM 0.1")
    told["read_late"], told["read_late_s"] = timed(inst, "READ? (@4)")
    told["late_error"] = inst.query("SYST:ERR?")
    told["idn_after_late"] = inst.query("*IDN?")
    inst.write("*RST")
    told["timeout_after_rst"] = inst.query("TRIG:TIM?")
    told["read_slow"], told["read_slow_s"] = timed(inst, "READ? (@4)")
    told["read_good"] = inst.query("READ? (@2)")
    # A generic meter driver's step, and what it asks about the instrument.
    inst.write("INIT")
    inst.write("*WAI")
    told["init_fetch"] = inst.query("FETC? (@2,4);:SYST:ERR:COUN?")
    told["status"] = inst.query("STAT:QUES:COND?;:STAT:OPER:COND?;*TST?")
    told["settings"] = inst.query("CONF?;:UNIT?;:FORM?;:INIT:CONT?;:TRIG:SOUR?;:SYST:VERS?")
    # The control right: focus the loop on 02, then release.
    inst.write("ROUT:OPEN (@4)")
    told["opened"] = inst.query("ROUT:CLOS? (@2,4);:FETC:STAT? (@4)")
    told["read_opened"], told["read_opened_s"] = timed(inst, "READ? (@4)")
    inst.write("ROUT:CLOS (@3,4)")
    told["closed"] = inst.query("ROUT:CLOS? (@2,3,4)")
    told["read_closed"] = inst.query("READ? (@4)")
    told["errors_at_end"] = inst.query("SYST:ERR:ALL?")
    inst.close()
    return told


def sessions(rm, port):
    # Sixteen places: the seventeenth session takes the place of the one idle longest.
    clients = []
    for _ in range(16):
        c = open_instrument(rm, port)
        c.query("*OPC?")
        clients.append(c)
    newest = open_instrument(rm, port)
    told = {"newest": newest.query("*OPC?")}
    try:
        told["first"] = clients[0].query("*OPC?")
    except Exception as e:  # closed: pyvisa-py reports the end of the connection
        told["first"] = type(e).__name__
    told["others"] = [c.query("*OPC?") for c in clients[1:]]
    for c in clients[1:] + [newest]:
        c.close()
    return told


def identity(rm, port):
    inst = open_instrument(rm, port)
    told = {"idn": inst.query("*IDN?")}
    inst.close()
    return told


def main():
    scenario, port = sys.argv[1], int(sys.argv[2])
    rm = pyvisa.ResourceManager("@py")
    told = {"trust": trust, "sessions": sessions, "identity": identity}[scenario](rm, port)
    rm.close()
    print(json.dumps(told))


main()

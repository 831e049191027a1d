#!/usr/bin/python3
"""A lab's test script: PyVISA (the pure-Python backend, Debian's python3-pyvisa-py) asks the
instrument at 127.0.0.1:PORT over a raw socket, as it would any instrument, and prints what it
was told as JSON.

    scpi_client.py PORT CHANNELS        CHANNELS as "(@2,4)"
"""
import json
import sys

import pyvisa


def main():
    port, channels = int(sys.argv[1]), sys.argv[2]
    rm = pyvisa.ResourceManager("@py")
    name = f"TCPIP::127.0.0.1::{port}::SOCKET"
    # READ? may wait up to 10 s for the next read: the timeout is longer.
    inst = rm.open_resource(name, read_termination="\n", write_termination="\n", timeout=20000)
    other = rm.open_resource(name, read_termination="\n", write_termination="\n", timeout=20000)
    told = {}
    told["idn"] = inst.query("*IDN?")
    told["fetch"] = inst.query("FETC?")
    told["read"] = inst.query(f"READ? {channels}")
    told["values"] = list(inst.query_ascii_values("FETC?"))
    told["errors_before"] = inst.query("SYST:ERR:COUN?")
    inst.write("BOGUS:COMMAND")
    told["other_error"] = other.query("SYST:ERR?")  # another client: a queue of its own
    told["error"] = inst.query("SYST:ERR?")
    told["compound"] = inst.query(f"FETC:STAT? {channels};AGE? {channels};:ROUT:CAT?;*OPC?")
    told["after"] = inst.query("SYST:ERR?")
    other.close()
    inst.close()
    rm.close()
    print(json.dumps(told))


main()

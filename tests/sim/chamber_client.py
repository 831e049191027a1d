#!/usr/bin/python3
"""A lab's first look at the simulated chamber: PyVISA (pyvisa-py) opens it as an instrument on
a raw socket, sets the generator and places a probe, and prints a reply a line.

    chamber_client.py PORT
"""
import sys

import pyvisa


def main():
    rm = pyvisa.ResourceManager("@py")
    gen = rm.open_resource(f"TCPIP::127.0.0.1::{sys.argv[1]}::SOCKET",
                           read_termination="\n", write_termination="\n", timeout=5000)
    print(gen.query("*IDN?"))
    gen.write("FREQ 100 MHz")
    print(gen.query("FREQ?"))
    gen.write("POW -20 DBM;OUTP ON")
    print(gen.query("OUTP?"))
    print(gen.query_ascii_values("AMPL:LIM?")[0])
    gen.write('PROB:POIN "C2",(@1)')
    print(gen.query("PROB:POIN? (@1)"))
    print(gen.query("SYST:ERR?"))
    gen.close()
    rm.close()


main()

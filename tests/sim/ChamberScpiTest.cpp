// The chamber's SCPI, a line at a time: the generator's, the meter's and the amplifier's
// commands, where the probes stand, what they read, and the errors a client is told.
#include "sim/ChamberScpi.h"

#include <gtest/gtest.h>

#include <string>

using namespace probesim;

namespace {

// The identity ends in the address, so address 1 gives "FT71W 0101", one of the names whose bias
// the model test fixes. Without a `bias` the field stays empty, and the reading tests then expect
// the bias derived from that identity.
ProbeConfig fieldProbe(int address, const char* point, std::optional<double> bias = {}) {
    ProbeConfig p;
    p.address = address;
    p.ident = "FT71W 010" + std::to_string(address);
    p.value.kind = Waveform::Kind::Field;
    p.value.point = point;
    p.value.biasDb = bias;
    return p;
}

// Sets a fixed value and no point, which keeps it out of the chamber: PROB:CAT? must not list it,
// and giving it a point must be refused.
ProbeConfig plainProbe(int address) {
    ProbeConfig p;
    p.address = address;
    p.value.value = 12.5;
    return p;
}

// A line may hold several commands parted by semicolons. The reply joins the answers of its
// queries the same way and is empty when none answered.
struct Exchange {
    const char* line;
    const char* reply;
    const char* error; // what SYST:ERR? says after it
};

// GoogleTest finds this by the type's namespace and prints a failing case as its line.
void PrintTo(const Exchange& e, std::ostream* os) {
    *os << e.line;
}

class ChamberConversation : public testing::TestWithParam<Exchange> {};

// Each case builds its own chamber, so it starts from the defaults whatever ran before. The error
// is asked for on a second line because an error ends the line it occurs in.
TEST_P(ChamberConversation, AnswersAndTellsErrors) {
    Chamber chamber({fieldProbe(1, "A1"), fieldProbe(2, "B2"), plainProbe(5)});
    ChamberScpi scpi(chamber, "probe-sim,simulated chamber,0,1.0");
    EXPECT_EQ(scpi.handleLine(GetParam().line), GetParam().reply);
    EXPECT_EQ(scpi.handleLine("SYST:ERR?"), GetParam().error);
}

const char* kNoError = "0,\"No error\"";

// In "FREQ 1e8;BOGUS;FREQ 2e8;FREQ?" the reply is empty: the unknown header stops the line, so the
// query after it is never answered. Values read back rounded to the unit's written precision:
// -12.346 dBm as -12.35, 87494822.004 Hz as 87494822. At 80 MHz a level of -30 dBm and the 50 dB
// gain make the 20.000 dBm the meter tells. Long and short header forms, in either case, must
// reach the same setting.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChamberConversation,
    testing::Values(
        Exchange{"*IDN?", "probe-sim,simulated chamber,0,1.0", kNoError},
        Exchange{"*idn?", "probe-sim,simulated chamber,0,1.0", kNoError},
        Exchange{"*OPC?", "1", kNoError},
        // The defaults, as after *RST.
        Exchange{"FREQ?;POW?;OUTP?;ANT:POL?", "80000000;-30.00;0;HOR", kNoError},
        Exchange{"FREQ 100 MHZ;FREQ?", "100000000", kNoError},
        Exchange{"SOURce:FREQuency:CW 1.5e8;:SOUR:FREQ?", "150000000", kNoError},
        Exchange{"freq 433.92mhz;frequency:cw?", "433920000", kNoError},
        Exchange{"FREQ 87494822.004;FREQ?", "87494822", kNoError},
        Exchange{"FREQ 2 GHZ;FREQ?", "2000000000", kNoError},
        Exchange{"FREQ 7 GHZ;FREQ?", "", "-222,\"Data out of range;7 GHZ\""},
        Exchange{"FREQ 100 MV", "", "-131,\"Invalid suffix;MV\""},
        Exchange{"FREQ high", "", "-104,\"Data type error;a number, got high\""},
        Exchange{"FREQ", "", "-109,\"Missing parameter;FREQ\""},
        Exchange{"FREQ? 5", "", "-108,\"Parameter not allowed;FREQ? 5\""},
        Exchange{"POW -12.346 DBM;POW?", "-12.35", kNoError},
        Exchange{"SOUR:POW:LEV:IMM:AMPL 3;POWER:LEVEL?", "3.00", kNoError},
        Exchange{"POW 20", "", "-222,\"Data out of range;20\""},
        Exchange{"OUTP ON;OUTP?;OUTP:STAT OFF;OUTPut:STATe?", "1;0", kNoError},
        Exchange{"OUTP maybe", "", "-224,\"Illegal parameter value;ON or OFF, got MAYBE\""},
        Exchange{"MEAS:POW?", "-60.000", kNoError}, // the output is off: the meter's floor
        Exchange{"FREQ 80 MHZ;POW -30;OUTP 1;MEAS:POW?;MEASure:SCALar:POWer:FORWard?",
                 "20.000;20.000", kNoError},
        Exchange{"AMPL:LIM?;AMPL:GAIN?", "53.000;50.000", kNoError},
        Exchange{"ANT:POL VERT;ANT:POL?;ANTenna:POLarization horizontal;ANT:POL?", "VERT;HOR",
                 kNoError},
        Exchange{"ANT:POL SIDEWAYS", "",
                 "-224,\"Illegal parameter value;HORizontal or VERTical, got SIDEWAYS\""},
        Exchange{"PROB:CAT?", "(@1,2)", kNoError},
        Exchange{"PROB:POIN?", "\"A1\",\"B2\"", kNoError},
        Exchange{"PROB:POIN \"C3\",(@2);PROB:POIN? (@2)", "\"C3\"", kNoError},
        Exchange{"PROBe:POINt 'd4';PROB:POIN? (@1:2)", "\"D4\",\"D4\"", kNoError},
        Exchange{"PROB:POIN \"E9\",(@1)", "",
                 "-224,\"Illegal parameter value;a point from A1 to D4, got E9\""},
        Exchange{"PROB:POIN \"A2\",(@5)", "",
                 "-222,\"Data out of range;no probe of the chamber at 05\""},
        Exchange{"PROB:POIN \"A2", "", "-102,\"Syntax error;a quote is not closed\""},
        Exchange{"FREQ 1e8;BOGUS;FREQ 2e8;FREQ?", "", "-113,\"Undefined header;BOGUS\""},
        Exchange{"*RST?", "", "-113,\"Undefined header;*RST?\""},
        Exchange{"MEAS:POW 3", "", "-113,\"Undefined header;MEAS:POW 3\""},
        Exchange{"", "", kNoError}));

TEST(ChamberConversation, ResetBringsTheDefaultsAndThePointsBackAndClearEmptiesTheQueue) {
    Chamber chamber({fieldProbe(1, "A1")});
    ChamberScpi scpi(chamber, "x");
    // Moves each setting off its default first, so that the reset has something to undo.
    scpi.handleLine("FREQ 1e9;POW 0;OUTP ON;ANT:POL VERT;PROB:POIN \"D4\"");
    scpi.handleLine("*RST");
    // A1 is the point the probe was configured with, not a fixed default of the command.
    EXPECT_EQ(scpi.handleLine("FREQ?;POW?;OUTP?;ANT:POL?;PROB:POIN?"),
              "80000000;-30.00;0;HOR;\"A1\"");
    // Twelve errors for a queue of ten: the first nine stay as they came, and the last place tells
    // of the overflow instead.
    for (int i = 0; i < 12; ++i)
        scpi.handleLine("BOGUS");
    EXPECT_EQ(scpi.errorCount(), 10u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(scpi.handleLine("SYST:ERR?"), "-113,\"Undefined header;BOGUS\"");
    EXPECT_EQ(scpi.handleLine("SYST:ERR:NEXT?"), "-350,\"Queue overflow\"");
    // The ten reads above emptied the queue, so *CLS needs a new error to clear.
    scpi.handleLine("BOGUS");
    scpi.handleLine("*CLS");
    EXPECT_EQ(scpi.handleLine("SYST:ERR?"), kNoError);
}

// Each client has a queue of its own; they share the chamber.
TEST(ChamberConversation, ClientsShareTheChamberNotTheirErrors) {
    Chamber chamber({fieldProbe(1, "A1")});
    ChamberScpi one(chamber, "x");
    ChamberScpi other(chamber, "x");
    one.handleLine("FREQ 300 MHZ;BOGUS");
    // The frequency set through `one` is seen here, while its BOGUS stays in its own queue.
    EXPECT_EQ(other.handleLine("FREQ?;SYST:ERR?"), "300000000;" + std::string(kNoError));
}

TEST(ChamberProbesRead, TheFieldWhereTheyStandWithTheirBiasAndTheirFloorWhenOff) {
    Chamber chamber({fieldProbe(1, "A1"), fieldProbe(2, "B2", 0.5)});
    ChamberScpi scpi(chamber, "x");
    // These copies keep the points they were built with, yet the readings below must follow
    // PROB:POIN: the chamber's own record of the point counts, not the one in the configuration
    // handed in.
    const ProbeConfig one = fieldProbe(1, "A1");
    const ProbeConfig two = fieldProbe(2, "B2", 0.5);
    auto read = [&](const ProbeConfig& p) { return double(*chamber.levelAt(p, SimTime{})); };
    // The output is off until OUTP ON, so only the floor is read.
    EXPECT_FLOAT_EQ(read(one), kProbeFloorVm);

    scpi.handleLine("FREQ 266671261;POW -10;ANT:POL HOR;OUTP ON");
    const double forward = forwardDbm(-10, 266671261);
    // The reply has three decimals, hence a tolerance of half the last one.
    EXPECT_NEAR(std::stod(scpi.handleLine("MEAS:POW?")), forward, 0.0005);
    const auto H = Polarisation::Horizontal;
    EXPECT_FLOAT_EQ(read(one),
                    probeReadingVm(fieldVm(0, 266671261, H, forward), probeBiasDb("FT71W 0101")));
    // Index 5 is B2. The configured 0.5 dB takes the place of the bias its identity would give.
    EXPECT_FLOAT_EQ(read(two), probeReadingVm(fieldVm(5, 266671261, H, forward), 0.5));

    // One probe moved over the area reads each point in turn.
    for (int point = 0; point < kUfaPoints; ++point) {
        // Names only probe 1, so probe 2 stays at B2, where the checks after the loop read it.
        scpi.handleLine("PROB:POIN \"" + pointName(point) + "\",(@1)");
        EXPECT_FLOAT_EQ(read(one), probeReadingVm(fieldVm(point, 266671261, H, forward),
                                                  probeBiasDb("FT71W 0101")))
            << pointName(point);
    }
    scpi.handleLine("ANT:POL VERT");
    // Only the polarisation changed. Level and frequency are as before, so `forward` still holds.
    EXPECT_FLOAT_EQ(read(two),
                    probeReadingVm(fieldVm(5, 266671261, Polarisation::Vertical, forward), 0.5));
    scpi.handleLine("OUTP OFF");
    EXPECT_FLOAT_EQ(read(two), kProbeFloorVm);
}

} // namespace

// The command line of probe-sim: the probe SETUP syntax and the options around it.
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

using namespace probesim;
using namespace std::chrono_literals;

namespace {

// A probe setup and the changes it must make. The lambdas in the cases capture nothing, which lets
// them convert to this plain function pointer.
struct SetupCase {
    const char* setup;
    void (*expect)(ProbeConfig&); // applied to the defaults for the address
};

// Names the failing case by its setup text, where googletest would otherwise print the bytes of
// two pointers.
void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.setup;
}

class ProbeSetups : public testing::TestWithParam<SetupCase> {};

// Compares the whole configuration, so a setting that also changed some other field would fail the
// case, not only one that was not taken over.
TEST_P(ProbeSetups, Parse) {
    ProbeConfig expected;
    // Every setup in the list is for address 3, written "03" or "3". Without an ident setting the
    // identity is made from the address in two digits.
    expected.address = 3;
    expected.ident = "FT71W 03";
    GetParam().expect(expected);
    EXPECT_EQ(parseProbeSetup(GetParam().setup), expected)
        << parseProbeSetup(GetParam().setup).describe();
}

// The first "=" ends a setting's name, so an identity may hold "=", ":" and "#" itself. An empty
// identity is accepted and does not fall back to the default.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ProbeSetups,
    testing::Values(
        SetupCase{"03", [](ProbeConfig&) {}}, SetupCase{"3", [](ProbeConfig&) {}},
        SetupCase{"03,ident=FT71W 0312,value=12.5,delay=5ms,fault=split",
                  [](ProbeConfig& p) {
                      p.ident = "FT71W 0312";
                      // A bare number sets only the value and leaves the kind of waveform at its
                      // default.
                      p.value.value = 12.5;
                      p.delay = 5ms;
                      // A fault named without settings keeps the default pieces and gap.
                      p.fault.kind = FaultKind::Split;
                  }},
        SetupCase{"03,lead=ACK#,ident=X#Y",
                  [](ProbeConfig& p) { p.leadIn = "ACK#", p.ident = "X#Y"; }},
        SetupCase{"03,ident=", [](ProbeConfig& p) { p.ident = ""; }},
        SetupCase{"03,ident=FT71W:A=B", [](ProbeConfig& p) { p.ident = "FT71W:A=B"; }},
        SetupCase{"03,value=-3.75", [](ProbeConfig& p) { p.value.value = -3.75; }},
        SetupCase{"03,value=sine:amp=5,period=20s,offset=10",
                  [](ProbeConfig& p) {
                      // Behind the colon, the commas separate the waveform's own settings, so amp,
                      // period and offset all belong to the sine.
                      p.value.kind = Waveform::Kind::Sine;
                      p.value.amp = 5;
                      p.value.period = 20s;
                      p.value.offset = 10;
                  }},
        SetupCase{"03,value=sine,delay=1ms",
                  [](ProbeConfig& p) { p.value.kind = Waveform::Kind::Sine, p.delay = 1ms; }},
        SetupCase{"03,value=ramp:from=1,to=2,period=1.5s,drop=0.25",
                  [](ProbeConfig& p) {
                      // from, to and period belong to the ramp. drop is none of its settings, so
                      // it ends that list and counts as a setting of the probe.
                      p.value.kind = Waveform::Kind::Ramp;
                      p.value.from = 1;
                      p.value.to = 2;
                      // Times may have a fraction in their unit: 1.5s is 1500 ms.
                      p.value.period = 1500ms;
                      p.dropShare = 0.25;
                  }},
        SetupCase{"03,fault=late:after=0.4s",
                  [](ProbeConfig& p) {
                      p.fault.kind = FaultKind::Late;
                      p.fault.lateAfter = 400ms;
                  }},
        SetupCase{"03,fault=split:pieces=2,gap=800us",
                  [](ProbeConfig& p) {
                      // A fault takes settings behind a colon in the same way as a waveform, and
                      // only those named depart from the defaults.
                      p.fault.kind = FaultKind::Split;
                      p.fault.pieces = 2;
                      p.fault.gap = 800us;
                  }},
        SetupCase{"03,fault=extra:byte=0x00",
                  [](ProbeConfig& p) {
                      p.fault.kind = FaultKind::ExtraByte;
                      // A byte that cannot be typed is written as 0xNN, here even the zero byte.
                      p.fault.extraByte = '\0';
                  }},
        SetupCase{"03,fault=extra:byte=#",
                  [](ProbeConfig& p) {
                      p.fault.kind = FaultKind::ExtraByte;
                      // A single character stands for itself, without the 0x form.
                      p.fault.extraByte = '#';
                  }},
        SetupCase{"03,fault=flood:bytes=500",
                  [](ProbeConfig& p) {
                      p.fault.kind = FaultKind::Flood;
                      p.fault.floodBytes = 500;
                  }},
        SetupCase{"03,fault=silent", [](ProbeConfig& p) { p.fault.kind = FaultKind::Silent; }},
        SetupCase{"03,fault=garbled", [](ProbeConfig& p) { p.fault.kind = FaultKind::Garbled; }},
        SetupCase{"03,fault=nolevel", [](ProbeConfig& p) { p.fault.kind = FaultKind::NoLevel; }},
        SetupCase{"03,value=field", [](ProbeConfig& p) { p.value.kind = Waveform::Kind::Field; }},
        SetupCase{"03,value=field:point=c2,bias=-0.5,delay=1ms", [](ProbeConfig& p) {
                      p.value.kind = Waveform::Kind::Field;
                      // The point is given in small letters and kept in capitals.
                      p.value.point = "C2";
                      p.value.biasDb = -0.5;
                      // delay is no setting of the field, so it goes back to the probe, although
                      // it follows bias after a mere comma.
                      p.delay = 1ms;
                  }}));

// A whole command line and words that its error message must contain. Only a part is compared, so
// the rest of a message can change freely.
struct BadCase {
    std::vector<std::string> args;
    const char* message; // part of what the technician reads
};

// An empty argument is shown as '' because it could not be seen otherwise.
void PrintTo(const BadCase& c, std::ostream* os) {
    for (const auto& a : c.args)
        *os << (a.empty() ? "''" : a) << ' ';
}

class BadArguments : public testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, AreRefusedWithAReason) {
    try {
        parseOptions(GetParam().args);
        // Reached only if the command line was accepted. An exception of another type is not
        // caught here, and googletest reports it as a failure of its own.
        FAIL() << "accepted";
    } catch (const OptionError& e) {
        // The full message is added to a failure, so the words that did come can be compared with
        // those expected.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// Some numbers are chosen for how they could slip through. 4294967298 is 2 to the power of 32 plus
// 2, so cut to 32 bits it would pass as 2 pieces. 1000001 is one over the flood limit. "03" and
// "3" are the same probe and clash. The amp after delay is refused because delay has already
// closed the list of the sine. The bad point E1 comes with a chamber, so a missing one cannot be
// the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    testing::Values(BadCase{{"--bogus"}, "unknown option '--bogus'"},
                    BadCase{{"--probe"}, "--probe needs a value"},
                    BadCase{{"--probe", "100"}, "00 to 99, got '100'"},
                    BadCase{{"--probe", "ab"}, "00 to 99"}, BadCase{{"--probe", ""}, "00 to 99"},
                    BadCase{{"--probe", "03,color=red"}, "probe 03: unknown setting 'color'"},
                    BadCase{{"--probe", "03,value"}, "'value' is not name=value"},
                    BadCase{{"--probe", "03,value=lots"}, "must be a number, got 'lots'"},
                    BadCase{{"--probe", "03,value=nan"}, "must be a number"},
                    BadCase{{"--probe", "03,value=12.5:amp=1"}, "'12.5' takes no settings"},
                    BadCase{{"--probe", "03,fault=silent:after=1s"}, "'silent' takes no settings"},
                    BadCase{{"--probe", "03,value=sine:5"}, "'5' is not name=value"},
                    BadCase{{"--probe", "03,value=sine:from=1"}, "takes amp, period, offset"},
                    BadCase{{"--probe", "03,value=sine,delay=1ms,amp=5"}, "unknown setting 'amp'"},
                    BadCase{{"--probe", "03,value=sine:period=0s"}, "longer than 0"},
                    BadCase{{"--probe", "03,delay=5"}, "needs a unit"},
                    BadCase{{"--probe", "03,delay=-5ms"}, "cannot be negative"},
                    BadCase{{"--probe", "03,lead=ACK"}, "ends with '#'"},
                    BadCase{{"--probe", "03,fault=wobble"}, "unknown fault 'wobble'"},
                    BadCase{{"--probe", "03,fault=split:pieces=9"}, "2 to 5 pieces"},
                    BadCase{{"--probe", "03,fault=split:pieces=4294967298"}, "2 to 5 pieces"},
                    BadCase{{"--probe", "03,fault=extra:byte=ab"}, "one character or 0xNN"},
                    BadCase{{"--probe", "03,fault=flood:bytes=0"}, "at least one byte"},
                    BadCase{{"--probe", "03,fault=flood:bytes=1000001"}, "at most 1000000 bytes"},
                    BadCase{{"--probe", "03,fault=flood:bytes=99999999999999"},
                            "at most 1000000 bytes, got '99999999999999'"},
                    BadCase{{"--probe", "03,drop=1.5"}, "between 0 and 1"},
                    BadCase{{"--probe", "03,ident=a,ident=b"}, "'ident' given twice"},
                    BadCase{{"--probe", "03", "--probe", "3,value=1"}, "probe 03 is given twice"},
                    BadCase{{"--chaos", "2"}, "between 0 and 1"},
                    BadCase{{"--seed", "-1"}, "whole number"},
                    BadCase{{"--pace=yes"}, "--pace takes no value"},
                    BadCase{{"--log", ""}, "needs a file name"},
                    BadCase{{"--probe", "03,value=field:point=E1", "--chamber", "0"},
                            "probe 03: a point is A1 to D4, got 'E1'"},
                    BadCase{{"--probe", "03,value=field:amp=1"}, "takes point, bias"},
                    BadCase{{"--probe", "03,value=field"}, "probe 03 reads the chamber's field"},
                    BadCase{{"--chamber", "65536"}, "from 0 (a free one) to 65535"},
                    BadCase{{"--chamber", "x"}, "--chamber must be a whole number"},
                    BadCase{{"--truth-ec", "18"}, "--truth-ec goes with --chamber-truth"},
                    BadCase{{"--chamber-truth", "--truth-ec", "0"}, "more than 0"},
                    BadCase{{"--replay", ""}, "--replay needs a recording"},
                    BadCase{{"--replay", "run.csv", "--demo"}, "it takes no --demo"},
                    BadCase{{"--replay", "run.csv", "--probe", "03"}, "it takes no --probe"},
                    BadCase{{"--replay", "run.csv", "--chamber", "0"}, "it takes no --chamber"},
                    BadCase{{"--speed", "2"}, "--speed goes with --replay"},
                    BadCase{{"--replay", "run.csv", "--speed", "-1"}, "more than 0"}));

TEST(Options, FillTheConfiguration) {
    // An option's value may follow as the next argument or behind "=", as --log=- shows. The
    // probes are given out of order on purpose, 04 before 02.
    const SimOptions o = parseOptions({"--link", "/tmp/bus", "--pace", "--log=-", "--seed", "42",
                                       "--box-version", "HK42 V9*", "--chaos", "0.2", "--probe",
                                       "04,value=1", "--probe", "02", "--usb-latency", "16ms"});
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.config.linkPath, "/tmp/bus");
    EXPECT_TRUE(o.config.pace);
    EXPECT_EQ(o.config.logFile, "-");
    EXPECT_EQ(o.config.seed, 42u);
    // The version text is kept as given, with its space and its closing "*".
    EXPECT_EQ(o.config.versionText, "HK42 V9*");
    EXPECT_DOUBLE_EQ(o.config.chaosShare, 0.2);
    EXPECT_EQ(o.config.usbLatency, std::chrono::milliseconds(16));
    // The size is asserted first because the lines below index the list.
    ASSERT_EQ(o.config.probes.size(), 2u);
    EXPECT_EQ(o.config.probes[0].address, 2); // in address order
    // Sorting must move a probe with its settings: the value 1 was given for 04, which now comes
    // second.
    EXPECT_EQ(o.config.probes[1].value.value, 1.0);
}

TEST(Options, TheChamberTheTruthAndTheReplay) {
    const SimOptions chamber =
        parseOptions({"--chamber", "5025", "--probe", "01,value=field:point=B2"});
    // The port is optional: no value means no chamber, while 0 is a chamber on a free port. The
    // two must not be confused, so both are checked below.
    EXPECT_EQ(chamber.chamberPort, 5025);
    EXPECT_EQ(chamber.config.probes[0].value.point, "B2");
    EXPECT_EQ(parseOptions({"--chamber=0"}).chamberPort, 0);
    EXPECT_EQ(parseOptions({}).chamberPort, std::nullopt);

    const SimOptions truth = parseOptions({"--chamber-truth", "--truth-ec", "5.4"});
    EXPECT_TRUE(truth.chamberTruth);
    EXPECT_DOUBLE_EQ(truth.truthEcVm, 5.4);
    // Without --truth-ec the field strength is 18. Giving the option without --chamber-truth is
    // refused.
    EXPECT_DOUBLE_EQ(parseOptions({"--chamber-truth"}).truthEcVm, 18);

    // --pace goes together with a replay, unlike --demo, --probe and --chamber, which are refused
    // beside it.
    const SimOptions replay = parseOptions({"--replay", "run.csv", "--speed", "2.5", "--pace"});
    EXPECT_EQ(replay.replayFile, "run.csv");
    EXPECT_DOUBLE_EQ(replay.replaySpeed, 2.5);
    // Without --speed a recording runs at the speed it was taken.
    EXPECT_DOUBLE_EQ(parseOptions({"--replay", "run.csv"}).replaySpeed, 1);
}

TEST(Options, DefaultsAndHelp) {
    // An empty command line is valid and gives a box without any probes.
    const SimOptions o = parseOptions({});
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.config.pace);
    // This default is what the box answers when address 00 is asked for its version.
    EXPECT_EQ(o.config.versionText, "HK42 V1.0*");
    EXPECT_TRUE(o.config.probes.empty());
    EXPECT_TRUE(parseOptions({"-h"}).help);
    EXPECT_TRUE(parseOptions({"--help"}).help);
    // --version asks for the program's own version and only sets a flag, apart from the text the
    // box answers with.
    EXPECT_FALSE(o.version);
    EXPECT_TRUE(parseOptions({"--version"}).version);
    EXPECT_THROW(parseOptions({"--version=HK42 V2*"}), OptionError); // the box's is --box-version
}

TEST(Options, TheDemoHasFiveProbesOneSilentOneChangingAndAProbeReplacesOne) {
    const auto demo = parseOptions({"--demo"}).config.probes;
    // An ASSERT, since the counts below mean something only for the full set.
    ASSERT_EQ(demo.size(), 5u);
    int silent = 0, changing = 0;
    for (const ProbeConfig& p : demo) {
        EXPECT_GE(p.address, 1);
        EXPECT_LE(p.address, 10);
        // A comparison adds 1 or 0, so the sum is the number of silent probes. The next line
        // counts in the same way those whose value is not constant.
        silent += p.fault.kind == FaultKind::Silent;
        changing += p.value.kind != Waveform::Kind::Constant;
    }
    EXPECT_EQ(silent, 1);
    EXPECT_EQ(changing, 1);

    // The probe stands before --demo, so the one given by hand has to win whatever the order.
    const auto mixed = parseOptions({"--probe", "05,value=99", "--demo"}).config.probes;
    // Still five: 05 is one of the demo's addresses, so it is replaced and not added.
    ASSERT_EQ(mixed.size(), 5u);
    // The list stays in address order, with two of the demo's probes below 05.
    EXPECT_EQ(mixed[2].address, 5);
    EXPECT_EQ(mixed[2].value.value, 99.0);
}

TEST(Options, TheHelpNamesEveryOptionAndFault) {
    // The text is taken straight from the library, since --help only sets a flag in the options.
    const std::string help = helpText();
    // The words ending in "=" are settings of a probe, those ending in ":" are values with
    // settings of their own. The list is kept by hand, so a new option or fault is covered only
    // once it is added here.
    for (const char* word : {"--probe",       "--demo",   "--link",  "--pace",    "--log",
                             "--box-version", "--chaos",  "--seed",  "--help",    "--version",
                             "--usb-latency", "ident=",   "lead=",   "value=",    "delay=",
                             "drop=",         "fault=",   "sine:",   "ramp:",     "silent",
                             "late",          "split",    "garbled", "extra",     "flood",
                             "nolevel",       "SIGUSR1",  "SIGUSR2", "--chamber", "--chamber-truth",
                             "--truth-ec",    "--replay", "--speed", "field:"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace

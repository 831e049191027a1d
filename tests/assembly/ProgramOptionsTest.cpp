// The programs' command line, read once by both: the options' values taken out from anywhere,
// the rest left as the words where the port options are found.
#include "assembly/ProgramOptions.h"
#include "QStringPrinting.h"
#include "WorkDir.h"
#include "assembly/CommandLineOptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace probe;

namespace {

const QString kHostName = QStringLiteral("bench7");

struct LineCase {
    QStringList arguments;
    QString recordFile;
    QString broker; // the broker's host; empty: no broker
    QString portOptions;
    QByteArray addrPrefix; // what the console then finds in the port options
    int portNo;
    int portNamed;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << '"' << c.arguments.join(QStringLiteral("\" \"")).toStdString() << '"';
}

ProgramOptions Read(Program program, const QStringList& arguments) {
    return ReadProgramOptions(program, arguments, {{}, "pw", kHostName, {}, {}, {}});
}

class Lines : public testing::TestWithParam<LineCase> {};

// Both programs take the line apart alike.
TEST_P(Lines, AreTakenApartAlikeByBothPrograms) {
    const LineCase& c = GetParam();
    for (const Program program : {Program::Console, Program::Cli}) {
        const ProgramOptions line = Read(program, c.arguments);
        EXPECT_EQ(line.error, QString());
        EXPECT_EQ(line.recordFile, c.recordFile);
        EXPECT_EQ(line.mqtt.has_value(), !c.broker.isEmpty());
        if (line.mqtt) {
            EXPECT_EQ(line.mqtt->host, c.broker);
            EXPECT_EQ(line.mqttPassword, "pw");
        } else {
            EXPECT_EQ(line.mqttPassword, ""); // kept for a broker alone
        }
        EXPECT_EQ(line.portText(), c.portOptions);
        const CommandLineOptions options = ReadCommandLineOptions(line.portText(), 1);
        EXPECT_EQ(options.addrPrefix, c.addrPrefix);
        EXPECT_EQ(options.portNo, c.portNo);
        EXPECT_EQ(options.portNamed, c.portNamed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lines,
    testing::Values(
        LineCase{{}, "", "", "", "#00", 1, 0},
        LineCase{{"IEEE=07", "COMM=2"}, "", "", "IEEE=07 COMM=2", "#07", 2, -1},
        LineCase{{"--record", "run.csv"}, "run.csv", "", "", "#00", 1, 0},
        // Anywhere on the line, either form.
        LineCase{{"IEEE=07", "--record", "run.csv", "COMM=2"},
                 "run.csv",
                 "",
                 "IEEE=07 COMM=2",
                 "#07",
                 2,
                 -1},
        LineCase{
            {"COMM=2", "--record=/data/run 3.csv"}, "/data/run 3.csv", "", "COMM=2", "#00", 2, -1},
        // A file name holding an option's text names no port and no address.
        LineCase{{"--record", "COMM=3.csv"}, "COMM=3.csv", "", "", "#00", 1, 0},
        LineCase{{"--record=IEEE=09.csv", "COMM=2"}, "IEEE=09.csv", "", "COMM=2", "#00", 2, -1},
        LineCase{{"COMM=4", "--record", "IEEE=09 COMM=2.csv"},
                 "IEEE=09 COMM=2.csv",
                 "",
                 "COMM=4",
                 "#00",
                 4,
                 -1},
        // Both outputs; the broker's values are its own, whatever they read like.
        LineCase{{"--mqtt", "mqtt://broker", "IEEE=05", "--record", "a.csv"},
                 "a.csv",
                 "broker",
                 "IEEE=05",
                 "#05",
                 1,
                 0},
        LineCase{{"--record=a.csv", "--mqtt-topic", "lab/COMM=4", "--mqtt=mqtt://b", "COMM=3"},
                 "a.csv",
                 "b",
                 "COMM=3",
                 "#00",
                 3,
                 -1},
        // A value that starts with '-' is given after '='.
        LineCase{{"--mqtt-topic=--record", "--mqtt", "mqtt://b"}, "", "b", "", "#00", 1, 0},
        LineCase{{"--record=-reverse", "COMM=2"}, "-reverse", "", "COMM=2", "#00", 2, -1},
        // Words the programs do not know stay where the port options are searched, as before
        // (Qt's own, too: read before Qt takes them), unless they start with "--".
        LineCase{{"-reverse", "COMM=2", "--record", "a.csv"},
                 "a.csv",
                 "",
                 "-reverse COMM=2",
                 "#00",
                 2,
                 -1}));

struct BadCase {
    QStringList arguments;
    const char* says;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << '"' << c.arguments.join(QStringLiteral("\" \"")).toStdString() << '"';
}

class BadLines : public testing::TestWithParam<BadCase> {};

TEST_P(BadLines, AreUsageErrorsInBothPrograms) {
    const BadCase& c = GetParam();
    for (const Program program : {Program::Console, Program::Cli}) {
        const ProgramOptions line = Read(program, c.arguments);
        EXPECT_TRUE(line.error.contains(QString::fromUtf8(c.says))) << line.error.toStdString();
        EXPECT_EQ(line.info, InfoRequest::Run);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadLines,
    testing::Values(BadCase{{"--record"}, "--record needs a file name"},
                    // No option takes another, nor one of Qt's, as its value.
                    BadCase{{"COMM=2", "--record", "-reverse"}, "--record needs a file name"},
                    BadCase{{"--record", "--mqtt", "mqtt://b"}, "--record needs a file name"},
                    BadCase{{"--mqtt-host", "b"}, "unknown option \"--mqtt-host\""},
                    // A word that starts with "--" and is no option is a mistake, not a word
                    // to look through for "COMM=": a mistyped --record records nothing.
                    BadCase{{"--recording", "COMM=2"}, "unknown option \"--recording\""},
                    BadCase{{"--recrod", "run.csv"}, "unknown option \"--recrod\""},
                    BadCase{{"COMM=2", "--"}, "unknown option \"--\""},
                    BadCase{{"--COMM=2"}, "unknown option \"--COMM=2\""},
                    BadCase{{"--Record=a.csv"}, "unknown option \"--Record=a.csv\""},
                    BadCase{{"COMM=2", "--record"}, "--record needs a file name"},
                    BadCase{{"--record="}, "--record needs a file name"},
                    BadCase{{"--record", ""}, "--record needs a file name"},
                    BadCase{{"--record", "a.csv", "--record=b.csv"}, "--record is given twice"},
                    BadCase{{"--corrections"}, "--corrections needs a folder"},
                    BadCase{{"--corrections="}, "--corrections needs a folder"},
                    BadCase{{"--record", "a.csv", "--mqtt"}, "--mqtt needs a broker URL"},
                    BadCase{{"--mqtt", "http://broker"}, "unknown scheme"},
                    BadCase{{"--mqtt-cafile", "ca.pem"}, "--mqtt-cafile needs --mqtt URL"},
                    BadCase{{"COMM=2", "--scpi"}, "--scpi needs a port"},
                    BadCase{{"--scpi", "COMM=2"}, "--scpi takes [ADDRESS:]PORT"},
                    BadCase{{"--scpi=1", "--scpi=2"}, "--scpi is given twice"},
                    BadCase{{"--scpi-allow", "10.0.0.0/8"}, "--scpi-allow needs --scpi"},
                    BadCase{{"--scpi-control", "10.0.0.0/8"}, "--scpi-control needs --scpi"},
                    BadCase{{"--scpi", "5025", "--scpi-control", "lab"},
                            "--scpi-control: \"lab\" is not a network of clients"},
                    // An allow list that names nobody would keep every client out, or (as it
                    // once did) let every one in: neither is what a list is given for.
                    BadCase{{"--scpi", "5025", "--scpi-allow", ""}, "--scpi-allow names no client"},
                    BadCase{{"--scpi", "5025", "--scpi-allow= "}, "--scpi-allow names no client"},
                    BadCase{{"--scpi", "5025", "--scpi-allow", "lab"},
                            "--scpi-allow: \"lab\" is not a network of clients"},
                    BadCase{{"--record-sync", "often"},
                            "--record-sync often: not one of row, second, none"},
                    BadCase{{"--record-rotate=weekly"},
                            "--record-rotate weekly: not one of hourly, daily, none"},
                    BadCase{{"--record-rotate-size", "0"},
                            "--record-rotate-size 0: not a size in bytes from 1 up"},
                    BadCase{{"--record-profile", "excel", "--record-profile", "excel"},
                            "--record-profile is given twice"}));

// The recovery: probe-cli's from its line, the console's from its settings file.
TEST(ProgramOptions, TheRecoveryIsProbeClisOptionsAndTheConsolesSettings) {
    QTemporaryDir dir;
    StartEnvironment environment;
    environment.settings = {dir.filePath("user.conf"), dir.filePath("system.conf")};
    QFile file(environment.settings.user);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[line]\nreconnect=true\n[polling]\nretry_off=30\n[scan]\nidentity_tries=2\n");
    file.close();
    using std::chrono::seconds;
    EXPECT_EQ(ReadProgramOptions(Program::Console, {}, environment).recovery,
              (LineRecovery{true, seconds(30), 2}));
    EXPECT_EQ(ReadProgramOptions(Program::Cli, {"poll", "03"}, environment).recovery,
              LineRecovery())
        << "a scripted poll recovers as its line says";
    EXPECT_EQ(ReadProgramOptions(
                  Program::Cli,
                  {"poll", "--reconnect", "--retry-off=600", "--identity-tries", "5", "03"},
                  environment)
                  .recovery,
              (LineRecovery{true, seconds(600), 5}));
    EXPECT_EQ(Read(Program::Cli, {"--reconnect=yes"}).error, "--reconnect takes no value");
    EXPECT_TRUE(Read(Program::Cli, {"--retry-off", "soon"})
                    .error.startsWith("--retry-off soon: not a number of seconds"));
    EXPECT_EQ(Read(Program::Console, {"--reconnect"}).error, "unknown option \"--reconnect\"")
        << "the console's recovery is its settings' and its menu's";
}

// How a recording writes: each option over the settings files' key in the console; probe-cli's
// line alone, and it cannot rotate its standard output.
TEST(ProgramOptions, TheRecordingsPolicyIsTheLinesOverTheSettingsFiles) {
    QTemporaryDir dir;
    StartEnvironment environment;
    environment.settings = {dir.filePath("user.conf"), dir.filePath("system.conf")};
    QFile file(environment.settings.user);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[record]\nsync=none\nrotate=daily\nprofile=excel\n");
    file.close();
    const ProgramOptions fromFile =
        ReadProgramOptions(Program::Console, {"--record", "run.csv"}, environment);
    EXPECT_EQ(fromFile.recordPolicy.sync, RecordSync::None);
    EXPECT_EQ(fromFile.recordPolicy.rotate, RecordRotation::Daily);
    EXPECT_EQ(fromFile.recordPolicy.rotateSize, 0);
    EXPECT_EQ(fromFile.recordPolicy.profile, RecordProfile::Excel);
    EXPECT_EQ(ReadProgramOptions(Program::Cli, {"--record", "run.csv"}, environment).recordPolicy,
              RecordPolicy())
        << "a scripted poll writes as its line says, whatever a dialog saved";
    for (const Program program : {Program::Console, Program::Cli}) {
        const ProgramOptions line = ReadProgramOptions(
            program,
            {"--record-sync=row", "--record", "run.csv", "--record-rotate", "none",
             "--record-rotate-size", "1K", "--record-profile", "RFC4180"},
            environment);
        EXPECT_EQ(line.error, QString());
        EXPECT_EQ(line.recordPolicy.sync, RecordSync::Row);
        EXPECT_EQ(line.recordPolicy.rotate, RecordRotation::None);
        EXPECT_EQ(line.recordPolicy.rotateSize, 1024);
        EXPECT_EQ(line.recordPolicy.profile, RecordProfile::Rfc4180);
    }
    EXPECT_EQ(Read(Program::Cli, {"--record-rotate", "hourly"}).error,
              "--record-rotate needs --record FILE: the standard output does not rotate");
    EXPECT_EQ(Read(Program::Cli, {"--record-rotate-size", "1M"}).error,
              "--record-rotate-size needs --record FILE: the standard output does not rotate");
    EXPECT_EQ(Read(Program::Console, {"--record-rotate", "hourly"}).error, QString())
        << "for the recordings the menu or the settings start";
}

// The instrument server's option from anywhere on the line, in both programs; its value is never
// a port option, and without it there is no server.
TEST(ProgramOptions, TheScpiOptionIsTakenOut) {
    for (const Program program : {Program::Console, Program::Cli}) {
        ProgramOptions line =
            Read(program, {"COMM=2", "--scpi", "[::1]:5025", "--record", "a.csv"});
        EXPECT_EQ(line.error, QString());
        ASSERT_TRUE(line.scpi);
        EXPECT_EQ(ListenText(*line.scpi), "[::1]:5025");
        EXPECT_EQ(line.recordFile, "a.csv");
        EXPECT_EQ(line.portText(), "COMM=2");
        EXPECT_TRUE(line.scpiAllow.everyone());
        line = Read(program, {"--scpi-allow", "10.0.0.0/8,fd00::/8", "--scpi=5026", "04"});
        ASSERT_TRUE(line.scpi);
        EXPECT_EQ(ListenText(*line.scpi), "127.0.0.1:5026");
        EXPECT_EQ(line.scpiAllow.text(), "10.0.0.0/8,fd00::/8");
        EXPECT_EQ(line.portText(), "04");
        EXPECT_TRUE(line.scpiControl.nobody()); // without --scpi-control nobody may change
        EXPECT_FALSE(Read(program, {"COMM=2"}).scpi);
        line = Read(program, {"--scpi", "5025", "--scpi-control", "127.0.0.1"});
        EXPECT_EQ(line.scpiControl.text(), "127.0.0.1");
        line = Read(program, {"--scpi", "5025", "--scpi-control", ""}); // an empty list: nobody
        EXPECT_EQ(line.error, QString());
        EXPECT_TRUE(line.scpiControl.nobody());
    }
}

TEST(ProgramOptions, TheBrokerOptionsAreReadAsTheMqttOptionsReadThem) {
    const ProgramOptions line = Read(Program::Console, {"--mqtt", "mqtts://alice@broker.lab:9000",
                                                        "--mqtt-cafile=ca.pem", "COMM=2"});
    ASSERT_TRUE(line.mqtt.has_value()) << line.error.toStdString();
    const MqttOptions expected{true, "broker.lab", 9000, "alice", "ca.pem", "probe-console/bench7"};
    EXPECT_EQ(*line.mqtt, expected);
    EXPECT_EQ(line.portText(), "COMM=2");
}

// The poll's own options are probe-cli's: the console knows them not, as probe-cli knows not
// the console's own.
TEST(ProgramOptions, ThePollsOptionsAreTheClis) {
    const QStringList arguments = {"--interval", "250", "--count=3", "poll", "03"};
    const ProgramOptions cli = Read(Program::Cli, arguments);
    EXPECT_EQ(cli.error, QString());
    EXPECT_EQ(cli.interval, std::chrono::milliseconds(250));
    EXPECT_EQ(cli.rounds, 3);
    EXPECT_EQ(cli.words, QStringList({"poll", "03"}));
    EXPECT_EQ(cli.given, QStringList({"--interval", "--count"}));
    EXPECT_EQ(Read(Program::Console, arguments).error, "unknown option \"--interval\"");
    EXPECT_EQ(Read(Program::Cli, {"--started-from-menu"}).error,
              "unknown option \"--started-from-menu\"");
}

// --help and --version stand among the words no option took, whatever else the line holds; an
// option's value never asks for them.
TEST(ProgramOptions, HelpAndVersionStandWhateverElseTheLineHolds) {
    const struct {
        QStringList arguments;
        InfoRequest info;
    } cases[] = {
        {{"COMM=2", "-h"}, InfoRequest::Help},
        {{"--record", "--help"}, InfoRequest::Help}, // a usage error otherwise
        {{"--version", "--help"}, InfoRequest::Version},
        {{"--mqtt-topic=--help", "--mqtt", "mqtt://b"}, InfoRequest::Run},
        {{"--record=--version"}, InfoRequest::Run},
    };
    for (const auto& c : cases) {
        for (const Program program : {Program::Console, Program::Cli}) {
            const ProgramOptions line = Read(program, c.arguments);
            EXPECT_EQ(line.info, c.info) << c.arguments.join(' ').toStdString();
            if (c.info != InfoRequest::Run) {
                EXPECT_EQ(line.error, QString());
            }
        }
    }
}

// The settings file the environment names gives the alarms, in both programs, when the line
// runs; --help and a usage error read no file.
TEST(ProgramOptions, TheSettingsFileGivesTheAlarms) {
    test::WorkDir dir;
    const QString settings = dir.filePath("probe-console.conf");
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[alarms]\nlimit=10\nwarning=ten\n[display]\nunit=dBuV/m\n");
    file.close();
    StartEnvironment environment;
    environment.hostName = kHostName;
    environment.settings.user = settings;
    const auto read = [&](Program program, const QStringList& arguments) {
        return ReadProgramOptions(program, arguments, environment);
    };
    for (const Program program : {Program::Console, Program::Cli}) {
        const ProgramOptions options = read(program, {"poll"});
        EXPECT_EQ(options.settings.alarms.limitFor(5), 10.0);
        EXPECT_EQ(options.settings.display.unit, DisplayUnit::DecibelMicrovoltPerMetre);
        ASSERT_EQ(options.settingsProblems.told().size(), 1) << "warning=ten is said";
        EXPECT_EQ(options.settingsProblems.told()[0].text(),
                  settings + ":3: [alarms] warning=ten: not a number");
        EXPECT_FALSE(read(program, {"--help"}).settings.alarms.any());
        EXPECT_FALSE(read(program, {"--record"}).settings.alarms.any());
    }
    environment.settings.user.clear();
    EXPECT_FALSE(read(Program::Cli, {"poll"}).settings.alarms.any()) << "no settings file named";
}

// The settings files under the line and the environment: a real user's file over a real
// system's, the environment's port variable over both, the line over all of them, kind by kind.
class SettingsFiles : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        environment.hostName = kHostName;
        environment.mqttPassword = "pw";
        environment.start = QDateTime(QDate(2026, 12, 15), QTime(10, 41, 7));
        environment.settings = {dir.filePath(QStringLiteral("user.conf")),
                                dir.filePath(QStringLiteral("system.conf"))};
        environment.portMap.name(2, QStringLiteral("/dev/from-variable"));
        Write(environment.settings.system, "[ports]\n1=/dev/system1\n3=/dev/system3\n"
                                           "[record]\nautomatic=true\n"
                                           "[corrections]\nfolder=/srv/certificates\n");
        Write(environment.settings.user,
              "[ports]\n1=/dev/user1\n2=/dev/user2\n[record]\nfolder=" +
                  dir.filePath(QStringLiteral("runs")).toUtf8() +
                  "\n[mqtt]\nurl=mqtts://ann@broker.lab\ntopic=site/bench\n"
                  "cafile=/etc/lab-ca.pem\n[display]\nunit=V/m\n[scpi]\nlisten=5025\n"
                  "allow=\"10.0.0.0/8,127.0.0.1\"\ncontrol=127.0.0.1\nannounce=false\n");
    }
    static void Write(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    ProgramOptions Read(Program program, const QStringList& arguments) const {
        return ReadProgramOptions(program, arguments, environment);
    }

    QTemporaryDir dir;
    StartEnvironment environment;
};

TEST_F(SettingsFiles, FillWhatTheLineAndTheEnvironmentLeave) {
    for (const Program program : {Program::Console, Program::Cli}) {
        const ProgramOptions options = Read(program, {});
        EXPECT_EQ(options.error, QString());
        EXPECT_TRUE(options.settingsProblems.isEmpty());
        EXPECT_EQ(options.portMap.device(1), "/dev/user1");
        EXPECT_EQ(options.portMap.device(2), "/dev/from-variable");
        EXPECT_EQ(options.portMap.device(3), "/dev/system3");
        EXPECT_EQ(options.portMap.device(4), PortMap::defaultDevice(4));
        // The probes' calibration is both programs': a reading is the field whichever reads it.
        EXPECT_EQ(options.correctionsFolder, "/srv/certificates");
        EXPECT_EQ(Read(program, {"--corrections", "/tmp/mine"}).correctionsFolder, "/tmp/mine");
        EXPECT_EQ(Read(program, {"--corrections=COMM=2"}).correctionsFolder, "COMM=2");
    }
    const ProgramOptions console = Read(Program::Console, {});
    EXPECT_EQ(console.recordFile, dir.filePath("runs/probe-console-20261215-104107.csv"));
    ASSERT_TRUE(console.mqtt);
    EXPECT_EQ(MqttBrokerText(*console.mqtt), "mqtts://ann@broker.lab:8883");
    EXPECT_EQ(console.mqtt->topicPrefix, "site/bench");
    EXPECT_EQ(console.mqtt->caFile, "/etc/lab-ca.pem");
    EXPECT_EQ(console.mqttPassword, "pw");
    ASSERT_TRUE(console.scpi);
    EXPECT_EQ(ListenText(*console.scpi), "127.0.0.1:5025");
    EXPECT_EQ(console.scpiAllow.text(), "10.0.0.0/8,127.0.0.1");
    EXPECT_EQ(console.scpiControl.text(), "127.0.0.1");

    // probe-cli keeps its rows on standard output, and publishes and listens only where its line
    // asks.
    const ProgramOptions cli = Read(Program::Cli, {});
    EXPECT_EQ(cli.recordFile, QString());
    EXPECT_FALSE(cli.mqtt);
    EXPECT_FALSE(cli.scpi);
    EXPECT_EQ(cli.menuMqttPassword, "");
}

TEST_F(SettingsFiles, TheLineWinsKindByKind) {
    const ProgramOptions record = Read(Program::Console, {"--record", "here.csv"});
    EXPECT_EQ(record.recordFile, "here.csv");
    EXPECT_EQ(record.mqtt->topicPrefix, "site/bench");

    // A broker on the line takes nothing of the file's: its CA would not be this one's.
    const ProgramOptions broker = Read(Program::Console, {"--mqtt", "mqtt://other"});
    EXPECT_EQ(broker.recordFile, dir.filePath("runs/probe-console-20261215-104107.csv"));
    EXPECT_EQ(MqttBrokerText(*broker.mqtt), "mqtt://other:1883");
    EXPECT_EQ(broker.mqtt->topicPrefix, "probe-console/bench7");
    EXPECT_EQ(broker.mqtt->caFile, "");

    // A server on the line takes nothing of the file's: its allow and control lists are the
    // line's. How a server announces itself is the file's for every server.
    const ProgramOptions scpi = Read(Program::Console, {"--scpi", "[::1]:6000"});
    ASSERT_TRUE(scpi.scpi);
    EXPECT_EQ(ListenText(*scpi.scpi), "[::1]:6000");
    EXPECT_TRUE(scpi.scpiAllow.everyone());
    EXPECT_TRUE(scpi.scpiControl.nobody());
    EXPECT_FALSE(scpi.settings.scpi.announce);
}

TEST_F(SettingsFiles, ProblemsAreNamedAndDefaultsStand) {
    Write(environment.settings.user, "[ports]\n1=/dev/user1\n12=/dev/nowhere\n"
                                     "[record]\nautomatic=perhaps\n");
    const ProgramOptions options = Read(Program::Console, {});
    EXPECT_EQ(options.error, QString()); // the file's trouble is no usage error
    EXPECT_EQ(options.settingsProblems.told().size(), 2);
    for (const SettingsProblem& problem : options.settingsProblems.told())
        EXPECT_EQ(problem.path, environment.settings.user);
    EXPECT_EQ(options.portMap.device(1), "/dev/user1");
    // A value that is no boolean means the default: no recording every run.
    EXPECT_FALSE(options.settings.record.automatic);
    EXPECT_EQ(options.recordFile, QString());
    EXPECT_FALSE(options.scpi);
}

// The usage line is the table's: an option with those that belong to it, each program its own;
// the console's paragraphs say nothing of probe-cli's ways.
TEST(ProgramOptions, TheUsageAndTheHelpComeFromTheTableProgramByProgram) {
    const QString mqtt = "[--mqtt URL [--mqtt-cafile FILE] [--mqtt-topic PREFIX]]";
    const QString scpi =
        "[--scpi [ADDRESS:]PORT [--scpi-allow NETWORKS] [--scpi-control NETWORKS]]";
    // The recording's policy stands apart from --record: the console's applies to the recordings
    // its menu and its settings start, and probe-cli's profile to its standard output too.
    const QStringList record = {"[--record FILE]",
                                "[--record-sync row|second|none]",
                                "[--record-rotate hourly|daily|none]",
                                "[--record-rotate-size BYTES]",
                                "[--record-profile rfc4180|excel]",
                                "[--corrections FOLDER]"};
    EXPECT_EQ(OptionSynopsis(Program::Console),
              record + QStringList({mqtt, scpi, "[--started-from-menu]"}));
    EXPECT_EQ(OptionSynopsis(Program::Cli),
              QStringList({"[--interval MS]", "[--count N]", "[--reconnect]",
                           "[--retry-off SECONDS]", "[--identity-tries N]"}) +
                  record + QStringList({mqtt, scpi}));
    EXPECT_FALSE(OptionHelp(Program::Console).contains("probe-cli"));
}

TEST(ProgramOptions, StartedFromMenuIsTheConsolesFlag) {
    const ProgramOptions menu = Read(Program::Console, {"--started-from-menu", "COMM=2"});
    EXPECT_EQ(menu.error, QString());
    EXPECT_TRUE(menu.startedFromMenu);
    EXPECT_EQ(menu.portText(), "COMM=2"); // a flag takes no word after it
    EXPECT_FALSE(Read(Program::Console, {}).startedFromMenu);
    EXPECT_EQ(Read(Program::Console, {"--started-from-menu=yes"}).error,
              "--started-from-menu takes no value");
    EXPECT_TRUE(OptionHelp(Program::Console).contains("  --started-from-menu"));
    EXPECT_FALSE(OptionHelp(Program::Cli).contains("--started-from-menu"));
}

} // namespace

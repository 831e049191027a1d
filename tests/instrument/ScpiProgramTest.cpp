// The instrument as a lab's test script meets it: PyVISA (Debian's python3-pyvisa-py) on a raw
// socket to the real programs: probe-console in a real X window (Xvfb) on probe-sim, and
// probe-cli poll on probe-sim's pseudo-terminal.
#include "BenchProbes.h"
#include "Broker.h"
#include "CliRun.h"
#include "ConsoleBench.h"
#include "FileText.h"
#include "PrivateAvahi.h"
#include "QStringPrinting.h"
#include "ScpiClient.h"
#include "SimProgram.h"
#include "Waits.h"
#include "WorkDir.h"
#include "instrument/ScpiServer.h"
#include "sim/SimOptions.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// Runs a PyVISA script with these arguments; what it was told, or a failure.
QJsonObject RunPyVisa(const QString& script, const QStringList& arguments) {
    QProcess python;
    python.start(QStringLiteral(PYVISA_PYTHON), QStringList{script} + arguments);
    if (!python.waitForFinished(90000)) {
        python.kill();
        python.waitForFinished(5000);
        ADD_FAILURE() << "the PyVISA script did not end";
        return {};
    }
    const QByteArray out = python.readAllStandardOutput();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

QJsonObject AskWithPyVisa(int port, const QString& channels) {
    return RunPyVisa(QStringLiteral(SCPI_CLIENT_SCRIPT), {QString::number(port), channels});
}

// A test executive's scenario (test_executive.py) against the port.
QJsonObject RunTestExecutive(const char* scenario, int port) {
    return RunPyVisa(QStringLiteral(TEST_EXECUTIVE_SCRIPT),
                     {QString::fromLatin1(scenario), QString::number(port)});
}

// A key that is missing or holds no string gives an empty text, so a gap in the script's answers
// shows up as a failed comparison.
QString Text(const QJsonObject& told, const char* key) {
    return told.value(QLatin1String(key)).toString();
}

// What every program must have told the script about probes 02 (12.5 V/m), 03 (a ramp from 1 to
// 2) and 04 (-1.5 V/m).
void ExpectTheBenchAnswers(const QJsonObject& told, const QString& model) {
    const QStringList idn = Text(told, "idn").split(',');
    // The size checks here are ASSERTs because the lines after them index into the list. An ASSERT
    // leaves just this function; the calling test carries on.
    ASSERT_EQ(idn.size(), 4) << Text(told, "idn").toStdString();
    EXPECT_EQ(idn[0], "probe-console");
    EXPECT_EQ(idn[1], model);
    EXPECT_FALSE(idn[2].isEmpty());
    EXPECT_EQ(idn[3], "1.0");

    const QStringList fetched = Text(told, "fetch").split(',');
    ASSERT_EQ(fetched.size(), 3) << Text(told, "fetch").toStdString();
    EXPECT_EQ(fetched[0], "1.25E+01");
    // Probe 03 moves between 1 and 2 while it is polled, so its value can be checked against the
    // bounds alone.
    EXPECT_GE(fetched[1].toDouble(), 1.0);
    EXPECT_LE(fetched[1].toDouble(), 2.0);
    EXPECT_EQ(fetched[2], "-1.5E+00");
    // Two values for two channels: 02 and 04 are the fixed probes, so this reply can be compared
    // whole.
    EXPECT_EQ(Text(told, "read"), "1.25E+01,-1.5E+00");
    const QJsonArray values = told.value("values").toArray();
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0].toDouble(), 12.5);
    EXPECT_EQ(values[2].toDouble(), -1.5);
    EXPECT_EQ(Text(told, "errors_before"), "0");

    EXPECT_EQ(Text(told, "other_error"), "0,\"No error\"");
    EXPECT_EQ(Text(told, "error"), "-113,\"Undefined header\"");
    // One compound message gives one line with its replies joined by semicolons: states, ages,
    // catalogue and a last number.
    const QStringList parts = Text(told, "compound").split(';');
    ASSERT_EQ(parts.size(), 4) << Text(told, "compound").toStdString();
    EXPECT_EQ(parts[0], "GOOD,GOOD");
    for (const QString& age : parts[1].split(',')) {
        bool number = false;
        EXPECT_LT(age.toDouble(&number), 60.0) << age.toStdString();
        EXPECT_TRUE(number) << age.toStdString();
    }
    EXPECT_EQ(parts[2], "2,\"FT71W 0202\",3,\"FT71W 0303\",4,\"FT71W 0404\"");
    EXPECT_EQ(parts[3], "1");
    EXPECT_EQ(Text(told, "after"), "0,\"No error\"");
}

// Start, a few rounds of polling, then a PyVISA script asks the console on `port`; Exit.
void StartPollAndAskWithPyVisa(ConsoleBench& bench, int port) {
    bench.console->click(kStartButton);
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The script compares values of all three probes, so each must have been asked at
            // least twice before it runs.
            return bench.levelQueries(2) >= 2 && bench.levelQueries(3) >= 2 &&
                   bench.levelQueries(4) >= 2;
        },
        30s))
        << "no polling";
    ExpectTheBenchAnswers(AskWithPyVisa(port, "(@2,4)"), "probe-console");
    EXPECT_TRUE(bench.console->exitWithTheExitButton());
}

TEST(ScpiProgram, TheConsoleAnswersAPyVisaScript) {
    ConsoleBench bench(BenchProbes());
    // Without a display there is no console to start. Skipping here, before startConsole, keeps a
    // machine without Xvfb from failing the test.
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    const int port = FreeLoopbackPort();
    ASSERT_TRUE(bench.startConsole({"--scpi", QString::number(port)}));
    EXPECT_EQ(ListeningAddresses(port), QStringList{"127.0.0.1"}); // loopback without an address
    {
        // Before Start nothing is scanned: an empty catalogue, and no error for it.
        ScpiClient early(port);
        // The semicolons part three replies: nothing for FETC?, nothing for the catalogue, then
        // the error queue. The colon before ROUT and SYST starts again at the root of the command
        // tree.
        EXPECT_EQ(early.query("FETC?;:ROUT:CAT?;:SYST:ERR?"), ";;0,\"No error\"\n");
    }
    StartPollAndAskWithPyVisa(bench, port);
}

// Has to run before startConsole for the console to find the file at its start. The ASSERT inside
// ends this helper and not the test that calls it.
void WriteSettings(const WorkDir& dir, const QByteArray& text) {
    // The console's settings folder is the bench's (XDG_CONFIG_HOME).
    QDir().mkpath(dir.filePath("probe-console"));
    QFile file(dir.filePath("probe-console/probe-console.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when `file` goes out of scope, so its text is complete on
    // return.
    file.write(text);
}

// Started without --scpi, the console listens where its settings file's [scpi] says.
TEST(ScpiProgram, TheConsoleListensWhereItsSettingsFileSays) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    const int port = FreeLoopbackPort();
    WriteSettings(bench.dir, "[scpi]\nlisten=127.0.0.1:" + QByteArray::number(port) + "\n");
    // No --scpi among the arguments, so the port found listening below can come from the settings
    // file alone.
    ASSERT_TRUE(bench.startConsole());
    EXPECT_EQ(ListeningAddresses(port), QStringList{"127.0.0.1"});
    StartPollAndAskWithPyVisa(bench, port);
}

// The operator starts the server from the menu while the console polls, a client asks, the
// operator stops it: by right click and keys, as a person would.
TEST(ScpiProgram, TheMenusInstrumentDialogStartsAndStopsTheServer) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    const QString settings = bench.dir.filePath("probe-console/probe-console.conf");
    // The comment and the [lab] section are foreign to the server. They are here to show that
    // storing the listen address leaves the rest of the file as it was.
    WriteSettings(bench.dir, "; the bench's own\n[lab]\nbench=7\n");
    ASSERT_TRUE(bench.startConsole());
    RealConsole& console = *bench.console;
    console.click(kStartButton);
    // Polling must be under way before the dialog opens, since the test is about a server that
    // joins a running poll.
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= 2; }, 30s)) << "no polling";

    const QString dialog =
        console.openFromMenu(MenuEntryAt::Instrument, QStringLiteral("^Instrument"));
    ASSERT_FALSE(dialog.isEmpty()) << "no Instrument dialog";

    const int port = FreeLoopbackPort();
    // Keys go to the window with the focus, and --sync waits until the dialog has it. Without that
    // the first keys could land in another window.
    console.xdotool({"windowfocus", "--sync", dialog});
    // Ctrl+A selects what the field holds, so the port typed next replaces it instead of being
    // added to it.
    console.xdotool({"key", "--delay", "50", "alt+l", "ctrl+a"});
    console.xdotool({"type", "--delay", "20", QString::number(port)});
    console.xdotool({"key", "alt+s"});
    ASSERT_TRUE(WaitUntil([&] { return !ListeningAddresses(port).isEmpty(); }, 10s))
        << "not listening";
    EXPECT_EQ(ListeningAddresses(port), QStringList{"127.0.0.1"});
    // The file is compared whole and may be written a little after the port opens, hence the wait.
    // The new section follows the old text after one empty line.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return FileText(settings) ==
                   "; the bench's own\n[lab]\nbench=7\n\n[scpi]\nlisten=127.0.0.1:" +
                       QByteArray::number(port) + "\n";
        },
        10s))
        << FileText(settings).toStdString();
    {
        ScpiClient client(port);
        ASSERT_TRUE(client.connected());
        EXPECT_TRUE(client.query("*IDN?").startsWith("probe-console,probe-console,"));
        // The server started after the scan polls along from the next read of 02 on.
        QByteArray fetched;
        // Asks again each 100 ms until a read of 02 has reached the new server. SYST:ERR? in the
        // same message takes out an error that a too early FETC? may have queued, so it does not
        // linger into the next try.
        EXPECT_TRUE(WaitUntil(
            [&] {
                fetched = client.query("FETC? (@2);:SYST:ERR?");
                return fetched == "1.25E+01;0,\"No error\"\n";
            },
            10s, 100ms))
            << fetched.toStdString();

        console.xdotool({"windowfocus", "--sync", dialog});
        console.xdotool({"key", "alt+t"});
        // The client is still connected when the operator stops the server, so this shows that
        // open connections are ended too and not just the listening socket.
        EXPECT_TRUE(client.closedByServer());
    }
    EXPECT_TRUE(WaitUntil([&] { return ListeningAddresses(port).isEmpty(); }, 10s));
    // Stopping also has to take the address out of the settings file; otherwise the next start of
    // the console would listen again.
    EXPECT_TRUE(WaitUntil([&] { return !FileText(settings).contains("listen="); }, 10s))
        << FileText(settings).toStdString();
    console.xdotool({"key", "Escape"});
    // The dialog must be gone before the Exit button of the main window is used.
    EXPECT_TRUE(
        WaitUntil([&] { return console.windows(QStringLiteral("^Instrument")).isEmpty(); }, 10s));
    EXPECT_TRUE(console.exitWithTheExitButton());
}

class CliPoll {
  public:
    // `variables`: more of its environment, NAME=VALUE.
    CliPoll(const QString& dir, const QString& port1, const QStringList& args,
            const QStringList& variables = {})
        : m_err(dir + "/poll.err") {
        SetUpCli(m_process, dir, port1);
        QProcessEnvironment env = m_process.processEnvironment();
        for (const QString& v : variables)
            env.insert(v.section('=', 0, 0), v.section('=', 1));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(dir + "/poll.csv");
        m_process.setStandardErrorFile(m_err);
        m_process.start(QStringLiteral(PROBE_CLI_EXE), args);
        started = m_process.waitForStarted(5000);
    }
    ~CliPoll() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_process; }
    QString errors() const {
        QFile file(m_err);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    bool started = false;

  private:
    QString m_err;
    QProcess m_process;
};

TEST(ScpiProgram, ProbeCliPollAnswersAPyVisaScript) {
    WorkDir dir;
    // The same values that ExpectTheBenchAnswers looks for, the ramp of 03 included.
    SimProgram sim(dir.path(),
                   {"02,ident=FT71W 0202,value=12.5", "03,ident=FT71W 0303,value=ramp:from=1,to=2",
                    "04,ident=FT71W 0404,value=-1.5"});
    ASSERT_TRUE(sim.started());
    const int port = FreeLoopbackPort();
    CliPoll cli(dir.path(), sim.link,
                {"poll", "--interval", "50", "--scpi", QString::number(port), "02", "03", "04"});
    ASSERT_TRUE(cli.started);
    // Waits for a second level from 04, the last address on the command line, before the script
    // asks about all three probes.
    ASSERT_TRUE(WaitUntil([&] { return sim.levelsSent(4).size() >= 2; }, 30s))
        << cli.errors().toStdString();
    EXPECT_EQ(ListeningAddresses(port), QStringList{"127.0.0.1"});
    ExpectTheBenchAnswers(AskWithPyVisa(port, "(@2,4)"), "probe-cli");

    // A stop ends the server with the poll.
    cli.process().terminate();
    ASSERT_TRUE(cli.process().waitForFinished(10000));
    // terminate() sends SIGTERM, and the poll must take it as an ordinary stop with exit code 0.
    EXPECT_EQ(cli.process().exitCode(), 0) << cli.errors().toStdString();
    EXPECT_TRUE(ListeningAddresses(port).isEmpty());
    // Nothing may have been written to standard error during the whole run, the stop included.
    EXPECT_EQ(cli.errors(), QString());
}

// With an allow list the poll's server lets in the clients it names and turns away the rest.
TEST(ScpiProgram, ProbeCliPollTakesOnlyTheClientsItAllows) {
    WorkDir dir;
    SimProgram sim(dir.path(), {"02,ident=FT71W 0202,value=12.5"});
    ASSERT_TRUE(sim.started());
    const int port = FreeLoopbackPort();
    CliPoll cli(dir.path(), sim.link,
                {"poll", "--interval", "50", "--scpi", QString::number(port), "--scpi-allow",
                 "127.0.0.2/32", "02"});
    ASSERT_TRUE(cli.started);
    ASSERT_TRUE(WaitUntil([&] { return sim.levelsSent(2).size() >= 2; }, 30s))
        << cli.errors().toStdString();
    ScpiClient outside(port);
    EXPECT_EQ(outside.readLine(),
              "-310,\"System error;client 127.0.0.1 is not on the allow list\"\n");
    EXPECT_TRUE(outside.closedByServer());
    // Same machine and same port, but bound to the listed address, so the source address alone
    // makes the difference.
    ScpiClient inside(port, "127.0.0.2");
    EXPECT_EQ(inside.query("FETC?"), "1.25E+01\n");
}

// A port another program holds ends the poll before it starts (exit 1), and says why.
TEST(ScpiProgram, ProbeCliPollSaysWhenItCannotListen) {
    WorkDir dir;
    SimProgram sim(dir.path(), {"02,value=12.5"});
    ASSERT_TRUE(sim.started());
    probe::ScpiServerOptions holding;
    // Port 0 lets the system choose a free port. The server in this test then holds it, and
    // listening() tells which one it became.
    holding.listen.port = 0;
    QString error;
    const std::unique_ptr<probe::ScpiServer> holder = probe::ScpiServer::Start(holding, error);
    ASSERT_TRUE(holder) << error.toStdString();
    const int port = holder->listening().port;
    // `holder` is still alive here, so the port is taken for the whole run. The count of 1 lets
    // the program end by itself even if it did get to poll.
    const CliRun second = RunCli({"poll", "--count", "1", "--scpi", QString::number(port), "02"},
                                 dir.path(), sim.link);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(QString::fromLocal8Bit(second.err),
              QStringLiteral("probe-cli: cannot listen on 127.0.0.1:%1: Address already in use\n")
                  .arg(port));
}

// The bench of test_executive.py: 02 reads 12.5 V/m, 03 never answers a level query, 04 answers
// 250 ms after each query.
const QStringList kExecutiveProbes = {"02,ident=FT71W 0202,value=12.5",
                                      "03,ident=FT71W 0303,fault=nolevel",
                                      "04,ident=FT71W 0404,value=4,delay=250ms"};

double Seconds(const QJsonObject& told, const char* key) {
    return told.value(QLatin1String(key)).toDouble(-1);
}

// What a test executive with PyVISA's default timeout must be told by either program.
void ExpectATrustworthyInstrument(const QJsonObject& told) {
    EXPECT_EQ(told.value("timeout_ms").toInt(), 2000); // PyVISA's default, untouched
    // A probe switched off reads as off, and a READ? of it answers at once.
    EXPECT_EQ(Text(told, "off"), "OFF");
    EXPECT_EQ(Text(told, "off_fetch"), "OFF;9.91E37");
    EXPECT_EQ(Text(told, "read_off"), "9.91E37");
    EXPECT_LT(Seconds(told, "read_off_s"), 1.0);
    // Twenty steps later, still the one -230 from when 03 went.
    EXPECT_EQ(Text(told, "errors_after_steps"),
              "-230,\"Data corrupt or stale;no good reading from 03\"");
    // A READ? that gets no fresh read within the client's limit says so in time, and the session
    // stays in step.
    EXPECT_EQ(Text(told, "read_late"), "9.91E37");
    EXPECT_LT(Seconds(told, "read_late_s"), 1.0);
    EXPECT_EQ(Text(told, "late_error"),
              "-230,\"Data corrupt or stale;no fresh read of 04 within 0.100 s\"");
    EXPECT_TRUE(Text(told, "idn_after_late").startsWith("probe-console,"))
        << Text(told, "idn_after_late").toStdString();
    EXPECT_EQ(Text(told, "timeout_after_rst"), "1.500");
    EXPECT_EQ(Text(told, "read_slow"), "4E+00");
    EXPECT_LT(Seconds(told, "read_slow_s"), 1.5);
    EXPECT_EQ(Text(told, "read_good"), "1.25E+01");
    // INIT;*WAI;FETC? as a generic meter driver steps, with no error.
    EXPECT_EQ(Text(told, "init_fetch"), "1.25E+01,4E+00;0");
    EXPECT_EQ(Text(told, "status"), "512;0;0"); // QUES: 03 has no good read; *TST? passes
    EXPECT_EQ(Text(told, "settings"), "\"EFI\";V/M;ASC;1;IMM;1999.0");
    // ROUTe: 04 out of the loop (a READ? of it answers at once), then 03 and 04 back in.
    EXPECT_EQ(Text(told, "opened"), "1,0;OFF");
    EXPECT_EQ(Text(told, "read_opened"), "9.91E37");
    EXPECT_LT(Seconds(told, "read_opened_s"), 1.0);
    EXPECT_EQ(Text(told, "closed"), "1,1,1");
    EXPECT_EQ(Text(told, "read_closed"), "4E+00");
    EXPECT_EQ(Text(told, "errors_at_end"),
              "-230,\"Data corrupt or stale;no good reading from 04\"");
}

TEST(ScpiProgram, ATestExecutiveCanTrustProbeCliPoll) {
    WorkDir dir;
    SimProgram sim(dir.path(), kExecutiveProbes, {"--pace"});
    ASSERT_TRUE(sim.started());
    const int port = FreeLoopbackPort();
    CliPoll cli(
        dir.path(), sim.link,
        {"poll", "--scpi", QString::number(port), "--scpi-control", "127.0.0.1", "02", "03", "04"});
    ASSERT_TRUE(cli.started);
    ASSERT_TRUE(WaitUntil([&] { return sim.levelsSent(4).size() >= 1; }, 30s))
        << cli.errors().toStdString();
    ExpectATrustworthyInstrument(RunTestExecutive("trust", port));

    // Sixteen places: a seventeenth session takes the place of the one idle longest.
    const QJsonObject sessions = RunTestExecutive("sessions", port);
    EXPECT_EQ(Text(sessions, "newest"), "1");
    EXPECT_NE(Text(sessions, "first"), "1");
    EXPECT_EQ(sessions.value("others").toArray().size(), 15);
    for (const QJsonValue& other : sessions.value("others").toArray())
        EXPECT_EQ(other.toString(), "1");
}

TEST(ScpiProgram, ATestExecutiveCanTrustTheConsole) {
    std::vector<probesim::ProbeConfig> probes;
    for (const QString& setup : kExecutiveProbes)
        probes.push_back(probesim::parseProbeSetup(setup.toStdString()));
    ConsoleBench bench(probes);
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    const int port = FreeLoopbackPort();
    ASSERT_TRUE(
        bench.startConsole({"--scpi", QString::number(port), "--scpi-control", "127.0.0.1"}));
    bench.console->click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(4) >= 1; }, 30s)) << "no polling";
    ExpectATrustworthyInstrument(RunTestExecutive("trust", port));
    // The switch through ROUTe was the meter click: 04 is polled again, 03 switched off again by
    // its failures, its box cleared by the loop.
    const int before = bench.levelQueries(4);
    EXPECT_TRUE(WaitUntil([&] { return bench.levelQueries(4) > before; }, 10s));
    EXPECT_TRUE(bench.console->exitWithTheExitButton());
}

// The serial number of *IDN? is the installation's: the same run after run, another for another
// state folder, and never the host's name.
TEST(ScpiProgram, TheSerialNumberIsTheInstallations) {
    WorkDir dir;
    SimProgram sim(dir.path(), {"02,value=1"});
    ASSERT_TRUE(sim.started());
    const auto serial = [&](const QString& folder) {
        const int port = FreeLoopbackPort();
        CliPoll cli(folder, sim.link, {"poll", "--scpi", QString::number(port), "02"});
        EXPECT_TRUE(cli.started);
        EXPECT_TRUE(WaitUntil([&] { return !ListeningAddresses(port).isEmpty(); }, 30s));
        const QStringList idn = Text(RunTestExecutive("identity", port), "idn").split(',');
        return idn.size() == 4 ? idn[2] : QString();
    };
    QDir().mkpath(dir.filePath("other"));
    const QString first = serial(dir.path());
    EXPECT_EQ(first.size(), 12) << first.toStdString();
    EXPECT_NE(first, QSysInfo::machineHostName());
    EXPECT_EQ(serial(dir.path()), first);
    EXPECT_NE(serial(dir.filePath("other")), first);
    EXPECT_EQ(FileText(dir.filePath("state/probe-console/instrument-serial")),
              first.toLatin1() + '\n');
}

// Beyond loopback the server is said on the network over mDNS, through an avahi-daemon of the
// test's own: found by avahi-browse while the poll runs, gone when it ends; one whose settings
// say announce=false, and one on loopback, are not said at all.
TEST(ScpiProgram, AServerBeyondLoopbackIsAnnouncedOverMdns) {
    PrivateAvahi avahi;
    if (!avahi.trouble().isEmpty())
        GTEST_SKIP() << avahi.trouble().toStdString();
    WorkDir dir;
    const QString bus = QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") + avahi.busAddress();
    // Each poll on a line of its own.
    std::vector<std::unique_ptr<SimProgram>> sims;
    const auto poll = [&](const QString& folder, const QString& listen) {
        QDir().mkpath(folder);
        sims.push_back(std::make_unique<SimProgram>(folder, QStringList{"02,value=1"}));
        EXPECT_TRUE(sims.back()->started());
        return std::make_unique<CliPoll>(
            folder, sims.back()->link,
            QStringList{"poll", "--scpi", listen, "--scpi-allow", "127.0.0.1", "02"},
            QStringList{bus});
    };
    const int quietPort = FreeLoopbackPort();
    QDir().mkpath(dir.filePath("quiet/config/probe-console"));
    QFile settings(dir.filePath("quiet/config/probe-console/probe-console.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[scpi]\nannounce=false\n");
    settings.close();
    const auto quiet = poll(dir.filePath("quiet"), "0.0.0.0:" + QString::number(quietPort));
    const int loopbackPort = FreeLoopbackPort();
    const auto local = poll(dir.filePath("local"), QString::number(loopbackPort));
    const int port = FreeLoopbackPort();
    auto said = poll(dir.filePath("said"), "0.0.0.0:" + QString::number(port));
    ASSERT_TRUE(said->started && quiet->started && local->started);

    const QString name = QStringLiteral("probe-cli on ") + QSysInfo::machineHostName();
    const auto entry = [&](int p) {
        for (const QString& line : avahi.browse("_scpi-raw._tcp")) {
            const QStringList f = line.split(';');
            if (f.size() > 8 && f[8] == QString::number(p))
                return f;
        }
        return QStringList();
    };
    QStringList found;
    EXPECT_TRUE(WaitUntil([&] { return !(found = entry(port)).isEmpty(); }, 20s, 200ms))
        << said->errors().toStdString();
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found[3].replace("\\032", " "), name); // avahi-browse writes a blank as \032
    EXPECT_EQ(found[4], "_scpi-raw._tcp");
    EXPECT_EQ(found[7], "127.0.0.1");
    EXPECT_TRUE(entry(quietPort).isEmpty());
    EXPECT_TRUE(entry(loopbackPort).isEmpty());
    EXPECT_FALSE(quiet->errors().contains("announced")) << quiet->errors().toStdString();

    said.reset(); // the poll ends: avahi withdraws it
    EXPECT_TRUE(WaitUntil([&] { return entry(port).isEmpty(); }, 20s, 200ms));
}

// The levelling example of docs/automation.md, run as it stands against probe-cli poll on
// probe-sim's chamber: the field on 01 levelled at every frequency, 02 out of the loop meanwhile
// and polled again after.
TEST(ScpiProgram, TheLevellingExampleLevelsTheChambersField) {
    const QByteArray doc = FileText(QStringLiteral(AUTOMATION_DOC));
    const qsizetype section = doc.indexOf("## Levelling a field");
    const qsizetype from = doc.indexOf("```python\n", section) + 10;
    const qsizetype to = doc.indexOf("```", from);
    ASSERT_TRUE(section > 0 && from > section && to > from) << "no example in the doc";
    WorkDir dir;
    const QString script = dir.filePath("levelling.py");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(doc.mid(from, to - from));
    }
    SimProgram sim(
        dir.path(),
        {"01,ident=FT71W 0101,value=field:point=A1", "02,ident=FT71W 0202,value=field:point=B2"},
        {"--chamber", "0", "--pace"});
    ASSERT_TRUE(sim.started());
    const QString generator = sim.chamberResource();
    ASSERT_TRUE(generator.startsWith("TCPIP::127.0.0.1::")) << generator.toStdString();
    const int port = FreeLoopbackPort();
    CliPoll cli(
        dir.path(), sim.link,
        {"poll", "--scpi", QString::number(port), "--scpi-control", "127.0.0.1", "01", "02"});
    ASSERT_TRUE(cli.started);
    ASSERT_TRUE(WaitUntil([&] { return sim.levelsSent(2).size() >= 1; }, 30s))
        << cli.errors().toStdString();

    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BENCH", QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(port));
    env.insert("GENERATOR", generator);
    env.insert("PROBE", "1");
    python.setProcessEnvironment(env);
    python.start(QStringLiteral(PYVISA_PYTHON), {script});
    ASSERT_TRUE(python.waitForFinished(90000)) << "the example did not end";
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList rows =
        QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n');
    ASSERT_EQ(rows.size(), 6) << rows.join('|').toStdString();
    EXPECT_EQ(rows[0], "frequency_mhz,generator_dbm,field_v_per_m");
    const QStringList frequencies = {"80", "100", "200", "500", "1000"};
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(',');
        ASSERT_EQ(f.size(), 3) << rows[i].toStdString();
        EXPECT_EQ(f[0], frequencies[i - 1]);
        EXPECT_LE(std::abs(20 * std::log10(f[2].toDouble() / 10.0)), 0.5) << rows[i].toStdString();
    }
    // 02 was out of the loop while 01 was levelled: the loop asked 01 alone, one query after the
    // other, for at least the three settled reads of every frequency; 02 is polled again after.
    int run = 0;
    int longest = 0;
    for (const QByteArray& frame : sim.frames()) {
        if (frame == "#01?T*")
            longest = std::max(longest, ++run);
        else if (frame == "#02?T*")
            run = 0;
    }
    EXPECT_GE(longest, 3 * 5);
    ScpiClient after(port);
    EXPECT_EQ(after.query("ROUT:CLOS? (@1,2);:SYST:ERR?"), "1,1;0,\"No error\"\n");
    const int twoAfter = int(sim.levelsSent(2).size());
    EXPECT_TRUE(WaitUntil([&] { return int(sim.levelsSent(2).size()) > twoAfter; }, 10s));
}

} // namespace

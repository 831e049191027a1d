// Bad input, each with a clear outcome and no crash: command lines as the operator may type them
// (the option table, empty, very long, not ASCII, not even UTF-8), address fields left with their
// prompt characters, a scratch file that cannot be written, and port devices that exist but
// refuse to open. Everything here must also hold when the tests run as root, where permissions
// stop nobody: the tricks are a folder that was removed, /proc, a folder or a FIFO in the file's
// place, a path through a regular file, and a port another program holds.
#include "FakeLineRig.h"
#include "LampColours.h"
#include "LineRig.h"
#include "ProcessUse.h"
#include "QStringPrinting.h"
#include "assembly/PortChoice.h"
#include "console/CommandButton.h"
#include "console/MaskedEdit.h"
#include "link/LevelDecoding.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// Cases are named by their name field in the test's name.
const auto kByName = [](const auto& info) { return std::string(info.param.name); };

// ---- Command lines, given to the program itself -----------------------------------------------

// Starts probe-console with arguments that are bytes, not text: the platform hands over whatever
// the operator typed. Returns the process id.
pid_t StartConsole(const std::vector<std::string>& args, const std::vector<std::string>& settings,
                   const std::string& folder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PROBE_CONSOLE_PORT", 18) != 0 && std::strncmp(*e, "QT_QPA", 6) != 0)
            env.emplace_back(*e);
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<char*> argv{const_cast<char*>(PROBE_CONSOLE_EXE)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) == 0)
            execve(PROBE_CONSOLE_EXE, argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    int port;          // the port whose device is the bus; the others name nothing
    const char* frame; // the version query the bus must see; nullptr: none
};
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

// The program starts, opens the port the line names (or falls back from port 1 to the bus on
// port 2) and sends the version query to the address the line names. A port number that is not
// valid stops it at its "NOT VALID" box before any frame; it never crashes.
TEST_P(CommandLine, GivesTheProgramAClearCourse) {
    const CommandLineCase& c = GetParam();
    WorkDir work;
    probesim::SimConfig config;
    config.linkPath = work.file("cmdline-bus");
    probesim::Simulator sim(config);
    sim.start();
    std::vector<std::string> settings = {"QT_QPA_PLATFORM=offscreen"};
    for (int n = 1; n <= 9; ++n)
        settings.push_back("PROBE_CONSOLE_PORT" + std::to_string(n) + "=" +
                           (n == c.port ? config.linkPath : work.file("none")));

    const pid_t pid = StartConsole(c.args, settings, work.path().toStdString());
    ASSERT_GT(pid, 0);
    if (c.frame) {
        EXPECT_TRUE(sim.waitForFrames(1, 15s)) << "no version query";
    } else {
        // It rests at its box, where no frame can follow.
        clockid_t cpu{};
        ASSERT_TRUE(ProcessCpuClock(pid, cpu));
        EXPECT_TRUE(WaitForCpuToSettle(cpu, 15s)) << "the program does not come to rest";
    }
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    EXPECT_EQ(ended, 0) << "the program ended: " << (WIFSIGNALED(status) ? "signal " : "exit ")
                        << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    std::vector<std::string> frames;
    for (const auto& f : sim.frames())
        frames.push_back(f.bytes);
    EXPECT_EQ(frames, c.frame ? std::vector<std::string>{c.frame} : std::vector<std::string>{});
}

const std::string kLong = std::string(100000, 'x') + " IEEE=42 ";

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLine,
    testing::Values(CommandLineCase{"none", {}, 2, "#00?v*"},
                    CommandLineCase{"address", {"IEEE=07"}, 2, "#07?v*"},
                    CommandLineCase{"address_one_digit", {"IEEE=7"}, 2, "#07?v*"},
                    CommandLineCase{"address_and_port", {"IEEE=7", "COMM=3"}, 3, "#07?v*"},
                    CommandLineCase{"port_and_address", {"COMM=3", "IEEE=7"}, 3, "#07?v*"},
                    CommandLineCase{"address_letters", {"IEEE=ab"}, 2, "#00?v*"},
                    CommandLineCase{"address_at_the_end", {"IEEE="}, 2, "#00?v*"},
                    CommandLineCase{"address_negative", {"IEEE=-5"}, 2, "#-05?v*"},
                    CommandLineCase{"lower_case", {"ieee=07", "comm=3"}, 2, "#00?v*"},
                    CommandLineCase{"inside_words", {"xIEEE=42yCOMM=3z"}, 3, "#42?v*"},
                    CommandLineCase{"port_two_digits", {"COMM=12"}, 1, "#00?v*"},
                    CommandLineCase{"port_without_button", {"COMM=7"}, 7, "#00?v*"},
                    CommandLineCase{"port_letter", {"COMM=x"}, 1, nullptr},
                    CommandLineCase{"port_at_the_end", {"COMM="}, 1, nullptr},
                    CommandLineCase{"empty_argument", {""}, 2, "#00?v*"},
                    CommandLineCase{"very_long", {kLong}, 2, "#42?v*"},
                    CommandLineCase{"arabic_digits", {"IEEE=\u0660\u0667"}, 2, "#00?v*"},
                    CommandLineCase{"arabic_port", {"IEEE=\u00e97", "COMM=\u0663"}, 3, nullptr},
                    CommandLineCase{"emoji", {"IEEE=\U0001F600", "COMM=2"}, 2, "#00?v*"},
                    CommandLineCase{
                        "broken_utf8", {"IEEE=\xff\xfe", "\xc3", "COMM=3"}, 3, "#00?v*"}),
    kByName);

// ---- Address fields left with prompt characters -----------------------------------------------

struct FieldCase {
    const char* name;
    const char* start; // keys typed into the emptied field; '>' moves one place to the right
    const char* stop;
    const char* startText; // what the field then reads, prompts included
    const char* message;   // nullptr: the scan runs
    int first, last;       // the range the scan clears
};
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class AddressFields : public testing::TestWithParam<FieldCase> {};

void Type(MaskedEdit& field, const char* keys) {
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClick(&field, Qt::Key_Home);
    for (const char* k = keys; *k; ++k) {
        if (*k == '>')
            QTest::keyClick(&field, Qt::Key_Right);
        else
            QTest::keyClicks(&field, QString(QChar(*k)));
    }
}

// What the operator leaves in the fields is read as its leading number, so a prompt in front
// reads as 0, and Start then refuses the range with its message, or scans the range it reads.
TEST_P(AddressFields, AreReadAsTheirLeadingNumber) {
    const FieldCase& c = GetParam();
    FakeLine line({{5, 1.0f}});
    line.form.show();
    Type(line.form.masked1(0), c.start);
    Type(line.form.masked1(1), c.stop);
    EXPECT_EQ(line.form.masked1Text(0), c.startText);
    QTest::mouseClick(&line.form.cmdStart(), Qt::LeftButton);

    if (c.message) {
        EXPECT_EQ(line.ui.messages, std::vector<QString>{c.message});
        EXPECT_EQ(line.ui.icons, std::vector<MessageIcon>{MessageIcon::Exclamation});
        EXPECT_TRUE(line.port.frames().empty());
        return;
    }
    EXPECT_TRUE(line.ui.messages.empty());
    std::vector<QByteArray> clearing;
    for (int a = c.first; a <= c.last; ++a)
        clearing.push_back(Frame(a, "?v"));
    const std::vector<QByteArray> frames = line.port.frames();
    ASSERT_GE(frames.size(), clearing.size());
    EXPECT_EQ(std::vector<QByteArray>(frames.begin(), frames.begin() + clearing.size()), clearing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressFields,
    testing::Values(FieldCase{"both_empty", "", "", "__", "Address cannot be 00", 0, 0},
                    FieldCase{"start_empty", "", "05", "__", "Address cannot be 00", 0, 0},
                    FieldCase{"start_prompt_then_digit", ">5", "07", "_5", "Address cannot be 00",
                              0, 0},
                    FieldCase{"start_digit_then_prompt", "5", "07", "5_", nullptr, 5, 7},
                    FieldCase{"stop_empty", "01", "", "01", "Start higher than stop", 0, 0},
                    FieldCase{"letters_refused", "a5b", "0x7", "5_", nullptr, 5, 7}),
    kByName);

// ---- A scratch file that cannot be written ----------------------------------------------------

// Where the scratch file cannot be written, and how it is put right again (nullptr: never).
struct ScratchCase {
    const char* name;
    QString (*prepare)(const WorkDir&); // makes the obstacle and gives the scratch file's path
    void (*repair)(const QString&);     // takes it away again
};
void PrintTo(const ScratchCase& c, std::ostream* os) {
    *os << c.name;
}

class ScratchFile : public testing::TestWithParam<ScratchCase> {};

// Readings keep coming, right, with a grey lamp and no message: the decoding takes the bytes as
// they came when the file fails, so no panel shows a number its probe did not send. Once the file
// can be written again, it carries the readings once more.
TEST_P(ScratchFile, ThatCannotBeWrittenStillShowsTheReadings) {
    WorkDir work;
    const QString path = GetParam().prepare(work);
    FakeLine line({{2, 12.5f}, {3, -3.75f}}, path);
    line.scan();
    ASSERT_EQ(line.form.statusText(), "Found  2 Device(s)" + QString(20, ' '));

    line.stopAfterLevelReplies = line.levelReplies + 2;
    line.console.TimerLevTimer();
    EXPECT_EQ(line.form.pnlFieldCaption(0), "12.500  V\\m");
    EXPECT_EQ(line.form.pnlFieldCaption(1), "-3.750  V\\m");
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(line.form.pnlFlagBackColor(k), kGrey) << k;
    EXPECT_TRUE(line.ui.messages.empty());

    if (!GetParam().repair)
        return;
    GetParam().repair(path);
    line.stopAfterLevelReplies = line.levelReplies + 2;
    for (int k = 0; k < 2; ++k) {
        line.form.setChkMeterValue(k, true);
        line.console.ChkMeterClick(k, true);
    }
    line.console.TimerLevTimer();
    EXPECT_EQ(line.form.pnlFieldCaption(0), "12.500  V\\m");
    EXPECT_EQ(line.form.pnlFieldCaption(1), "-3.750  V\\m");
    QFile scratch(path);
    ASSERT_TRUE(scratch.open(QIODevice::ReadOnly));
    EXPECT_EQ(scratch.readAll(), QByteArray("\x00\x00\x70\xc0", 4));
}

QString InFolder(const WorkDir& w, const char* folder) {
    return w.filePath(QString::fromLatin1(folder)) + "/flt2str";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScratchFile,
    testing::Values(ScratchCase{"folder_removed",
                                [](const WorkDir& w) { return InFolder(w, "removed"); },
                                [](const QString& path) { QDir().mkpath(QFileInfo(path).path()); }},
                    ScratchCase{"folder_in_proc",
                                [](const WorkDir&) { return QStringLiteral("/proc/flt2str"); },
                                nullptr},
                    ScratchCase{"a_folder_in_its_place",
                                [](const WorkDir& w) {
                                    const QString path = w.filePath("flt2str");
                                    QDir().mkdir(path);
                                    return path;
                                },
                                [](const QString& path) { QDir().rmdir(path); }},
                    ScratchCase{"a_full_device_in_its_place",
                                [](const WorkDir& w) {
                                    const QString path = w.filePath("flt2str");
                                    QFile::link("/dev/full", path);
                                    return path;
                                },
                                [](const QString& path) { QFile::remove(path); }},
                    ScratchCase{"a_fifo_in_its_place",
                                [](const WorkDir& w) {
                                    const QString path = w.filePath("flt2str");
                                    mkfifo(QFile::encodeName(path).constData(), 0600);
                                    return path;
                                },
                                [](const QString& path) { QFile::remove(path); }}),
    kByName);

// ---- Port devices that exist but refuse to open -----------------------------------------------

struct DeviceCase {
    const char* name;
    std::string (*make)(const WorkDir&); // the device path, made in the test's folder
};
void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusingDevice : public testing::TestWithParam<DeviceCase> {};

// Port 1 is the bus; port 3 the device that refuses; port 4 the bus under another number.

// Named on the command line or by its button, the port is reported as not available with the
// critical icon and no port is left open; at start-up without a name the console falls back to
// the next port in silence.
TEST_P(RefusingDevice, IsReportedAsNotAvailable) {
    WorkDir devices;
    const std::string device = GetParam().make(devices);
    probesim::SimConfig config;
    LineRig rig(config, {{3, device}, {4, devices.file("bus")}});
    ASSERT_TRUE(QFile::link(QString::fromStdString(rig.work.file("bus")), devices.filePath("bus")));

    rig.console.Load("COMM=3");
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(rig.ui.messages, std::vector<QString>{"COMM PORT 3  Not Available"});
    EXPECT_EQ(rig.ui.icons, std::vector<MessageIcon>{MessageIcon::Critical});

    rig.console.OptCommClick(0); // the bus
    ASSERT_TRUE(rig.port.portOpen());
    rig.console.OptCommClick(2);
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(rig.ui.messages.size(), 2u);
    EXPECT_EQ(rig.ui.messages.back(), "COMM PORT 3  Not Available");

    // Without a name, from port 3 on: port 3 refuses in silence and port 4 opens.
    std::int16_t portNo = 3;
    OpenCommPort({rig.port, rig.clock}, rig.ui, portNo, 0);
    EXPECT_TRUE(rig.port.portOpen());
    EXPECT_EQ(portNo, 4);
    EXPECT_EQ(rig.ui.messages.size(), 2u);
    EXPECT_TRUE(rig.ui.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusingDevice,
    testing::Values(DeviceCase{"a_folder",
                               [](const WorkDir& w) {
                                   QDir().mkdir(QString::fromStdString(w.file("dev-folder")));
                                   return w.file("dev-folder");
                               }},
                    DeviceCase{"a_regular_file",
                               [](const WorkDir& w) {
                                   QFile f(QString::fromStdString(w.file("dev-file")));
                                   f.open(QIODevice::WriteOnly);
                                   return w.file("dev-file");
                               }},
                    DeviceCase{"a_fifo",
                               [](const WorkDir& w) {
                                   mkfifo(w.file("dev-fifo").c_str(), 0600);
                                   return w.file("dev-fifo");
                               }},
                    DeviceCase{"dev_null", [](const WorkDir&) { return std::string("/dev/null"); }},
                    DeviceCase{"through_a_regular_file",
                               [](const WorkDir& w) {
                                   QFile f(QString::fromStdString(w.file("plain")));
                                   f.open(QIODevice::WriteOnly);
                                   return w.file("plain") + "/ttyS0";
                               }}),
    kByName);

// A pseudo-terminal that another program holds (its lock file names it) refuses us, root or not.
TEST(RefusingDevice, APortThatAnotherProgramHoldsIsNotAvailable) {
    probesim::SimConfig config;
    LineRig rig(config);
    SerialCommPort other(rig.PortsFor({}));
    other.setCommPort(1);
    other.setPortOpen(true);
    ASSERT_TRUE(other.portOpen());

    rig.console.OptCommClick(0);
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(rig.ui.messages, std::vector<QString>{"COMM PORT 1  Not Available"});
    other.setPortOpen(false);
    rig.console.OptCommClick(0);
    EXPECT_TRUE(rig.port.portOpen());
}

// Only without root: a device the user may not open.
TEST(RefusingDevice, APortWithoutPermissionIsNotAvailable) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens any device; the other refusing devices cover the failure";
    probesim::SimConfig config;
    LineRig rig(config);
    ASSERT_EQ(chmod(rig.sim.devicePath().c_str(), 0), 0);
    rig.console.OptCommClick(0);
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(rig.ui.messages, std::vector<QString>{"COMM PORT 1  Not Available"});
}

} // namespace

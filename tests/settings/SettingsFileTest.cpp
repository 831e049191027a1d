#include "settings/SettingsFile.h"
#include "NotAFile.h"
#include "QStringPrinting.h"
#include "WorkDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>

namespace probe::test {
namespace {

void Write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST(SettingsPaths, FollowTheDesktopsFolders) {
    struct Case {
        const char* configHome;
        const char* configDirs;
        const char* user;
        const char* system;
    };
    const Case cases[] = {
        {"", "", "/home/ann/.config/probe-console/probe-console.conf",
         "/etc/xdg/probe-console/probe-console.conf"},
        {"/cfg/", "/opt/xdg:/etc/xdg", "/cfg/probe-console/probe-console.conf",
         "/opt/xdg/probe-console/probe-console.conf"},
        // Relative folders in the variables count as unset.
        {"cfg", "xdg:/site", "/home/ann/.config/probe-console/probe-console.conf",
         "/site/probe-console/probe-console.conf"},
    };
    for (const Case& c : cases) {
        const SettingsPaths paths =
            SettingsPathsFrom(QString::fromUtf8(c.configHome), QStringLiteral("/home/ann"),
                              QString::fromUtf8(c.configDirs));
        EXPECT_EQ(paths.user.toStdString(), c.user) << c.configHome;
        EXPECT_EQ(paths.system.toStdString(), c.system) << c.configDirs;
    }
}

class SettingsFiles : public testing::Test {
  protected:
    SettingsRead read(const QByteArray& system, const QByteArray& user) {
        if (!system.isNull())
            Write(m_paths.system, system);
        if (!user.isNull())
            Write(m_paths.user, user);
        return ReadSettings(m_paths);
    }
    WorkDir m_dir;
    SettingsPaths m_paths{m_dir.filePath(QStringLiteral("user/probe-console.conf")),
                          m_dir.filePath(QStringLiteral("system/probe-console.conf"))};
};

TEST_F(SettingsFiles, NoFileIsNoProblem) {
    const SettingsRead got = read({}, {});
    EXPECT_TRUE(got.problems.isEmpty());
    EXPECT_TRUE(got.settings.ports[1].isEmpty());
    EXPECT_FALSE(got.settings.record.automatic);
    EXPECT_TRUE(got.settings.mqtt.url.isEmpty());
    EXPECT_FALSE(got.settings.scpi.listen);
    EXPECT_FALSE(got.settings.alarms.any());
    EXPECT_EQ(got.settings.display.unit, DisplayUnit::VoltsPerMetre);
    EXPECT_EQ(got.settings.record.policy, RecordPolicy()) << "sync within a second, no rotation";
    EXPECT_EQ(got.settings.recovery, LineRecovery()) << "no reconnect, no retry, one try";
}

// An empty listen= is "not listening", no problem; in the user's file it wins over the system's.
TEST_F(SettingsFiles, AnEmptyListenIsNotListening) {
    const SettingsRead got = read("[scpi]\nlisten=0.0.0.0:5025\n", "[scpi]\nlisten=\n");
    EXPECT_TRUE(got.problems.isEmpty()) << got.problems.told().value(0).text().toStdString();
    EXPECT_FALSE(got.settings.scpi.listen);
}

TEST_F(SettingsFiles, TheUsersKeysWinOverTheSystemsOneByOne) {
    const SettingsRead got = read("[ports]\n1=/dev/ttyS9\n2=/dev/ttyUSB1\n"
                                  "[record]\nfolder=/srv/site\nautomatic=true\nsync=row\n"
                                  "rotate=daily\nprofile=excel\n"
                                  "[mqtt]\nurl=mqtts://broker.lab:8883\ntopic=site\n"
                                  "[alarms]\nlimit=10\nwarning=80\nlower=2\n"
                                  "[display]\nunit=dBuV/m\n",
                                  "; the bench by the window\n"
                                  "[ports]\n1 = /dev/serial/by-id/usb-FTDI_FT232R-if00-port0\n"
                                  "[record]\nfolder=/home/ann/runs\nrotate=hourly\n"
                                  "rotate_size=64M\n"
                                  "[corrections]\nfolder=/home/ann/certificates\n"
                                  "[mqtt]\ncafile=/etc/lab-ca.pem\n"
                                  "[scpi]\nlisten=127.0.0.1:5025\n"
                                  "allow=192.168.1.0/24,10.1.2.3\ncontrol=10.1.2.3\n"
                                  "idle=900\nannounce=false\n"
                                  "[alarms]\nlimit=20\nlimit.05=off\nlower.07=1.5\n"
                                  "[line]\nreconnect=true\n[polling]\nretry_off=60\n"
                                  "[scan]\nidentity_tries=3\n");
    EXPECT_TRUE(got.problems.isEmpty()) << got.problems.told().value(0).text().toStdString();
    const Settings& s = got.settings;
    EXPECT_EQ(s.ports[1], QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"));
    EXPECT_EQ(s.ports[2], QStringLiteral("/dev/ttyUSB1"));
    EXPECT_TRUE(s.ports[3].isEmpty());
    EXPECT_EQ(s.record.folder, QStringLiteral("/home/ann/runs"));
    EXPECT_TRUE(s.record.automatic);
    EXPECT_EQ(s.corrections.folder, QStringLiteral("/home/ann/certificates"));
    EXPECT_EQ(s.record.policy.sync, RecordSync::Row);
    EXPECT_EQ(s.record.policy.rotate, RecordRotation::Hourly);
    EXPECT_EQ(s.record.policy.rotateSize, 64LL << 20);
    EXPECT_EQ(s.record.policy.profile, RecordProfile::Excel);
    EXPECT_EQ(s.recovery, (LineRecovery{true, std::chrono::seconds(60), 3}));
    EXPECT_EQ(s.mqtt.url, QStringLiteral("mqtts://broker.lab:8883"));
    EXPECT_EQ(s.mqtt.topic, QStringLiteral("site"));
    EXPECT_EQ(s.mqtt.caFile, QStringLiteral("/etc/lab-ca.pem"));
    ASSERT_TRUE(s.scpi.listen);
    EXPECT_EQ(ListenText(*s.scpi.listen), QStringLiteral("127.0.0.1:5025"));
    EXPECT_EQ(s.scpi.allow.text(), QStringLiteral("192.168.1.0/24,10.1.2.3"));
    EXPECT_EQ(s.scpi.control.text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(s.scpi.idle, std::chrono::seconds(900));
    EXPECT_FALSE(s.scpi.announce);
    EXPECT_EQ(s.alarms.limitFor(1), 20);
    EXPECT_EQ(s.alarms.limitFor(5), std::nullopt);
    EXPECT_EQ(s.alarms.warningFor(1), 16);
    EXPECT_EQ(s.alarms.lowerFor(1), 2);
    EXPECT_EQ(s.alarms.lowerFor(7), 1.5);
    EXPECT_EQ(s.display.unit, DisplayUnit::DecibelMicrovoltPerMetre);

    const PortMap map = PortMapFromSettings(s);
    EXPECT_EQ(map.device(1), s.ports[1]);
    EXPECT_EQ(map.device(3), QStringLiteral("/dev/ttyS2"));
}

// Each value the programs cannot use is named with its file and line; it keeps its default and
// the rest of the file still counts.
TEST_F(SettingsFiles, WhatCannotBeUsedIsNamedByFileAndLine) {
    struct Case {
        QByteArray user;
        int line;
        const char* what;
    };
    const Case cases[] = {
        {"[record]\nautomatic=yes\n", 2, "automatic=yes is neither true nor false"},
        {"[record]\nfolder=\n", 2, "the record folder's name is empty"},
        {"[record]\nfolder=runs\n", 2, "is not a full path"},
        {"[record]\nautomatic=true\n", 2, "automatic=true needs a usable folder="},
        {"[record]\nfolder=/runs\nautomatc=true\n", 3, "[record] has no key \"automatc\""},
        {"[corrections]\nfolder=tables\n", 2,
         "the corrections folder \"tables\" is not a full path"},
        {"[corrections]\nfolders=/tables\n", 2, "[corrections] has no key \"folders\""},
        {"[record]\nsync=often\n", 2, "[record] sync=often: not one of row, second, none"},
        {"[record]\nrotate=weekly\n", 2, "[record] rotate=weekly: not one of hourly, daily, none"},
        {"[record]\nrotate_size=64 MB\n", 2, "[record] rotate_size=64 MB: not a size in bytes"},
        {"[record]\nprofile=csv\n", 2, "[record] profile=csv: not one of rfc4180, excel"},
        {"[line]\nreconnect=yes\n", 2, "[line] reconnect=yes is neither true nor false"},
        {"[line]\nbaud=9600\n", 2, "[line] has no key \"baud\" (known: reconnect)"},
        {"[polling]\nretry_off=a while\n", 2, "[polling] retry_off=a while: not a number"},
        {"[scan]\nidentity_tries=0\n", 2, "[scan] identity_tries=0: not a number of tries"},
        {"[ports]\n0=/dev/ttyUSB0\n", 2, "[ports] key \"0\" is not a port from 1 to 9"},
        {"[ports]\n\n10=/dev/ttyUSB0\n", 3, "[ports] key \"10\" is not a port from 1 to 9"},
        {"[ports]\n1=\n", 2, "port 1 names no device"},
        {"[mqtt]\nurl=mqtt://ann:secret@broker\n", 2, "must not hold a password"},
        {"[mqtt]\nurl=http://broker\n", 2, "unknown scheme"},
        {"[mqtt]\nurl=mqtt://broker\ntopic=lab/#\n", 3, "wildcards"},
        {"[mqtt]\nurl=mqtt://broker\ncafile=/ca.pem\n", 3, "for a broker reached through TLS"},
        {"[ports]\n2=/dev/ttyUSB1\nthis line is broken\n", 3, "neither a [section] nor"},
        {"[ports\n", 1, "no closing ]"},
        {"[scpi]\n\nlisten=localhost:5025\n", 3, "listen=localhost:5025 is not [ADDRESS:]PORT"},
        {"[scpi]\nlisten=0\n", 2, "the SCPI server is not started"},
        {"[scpi]\nlisten=[::1]5025\n", 2, "is not [ADDRESS:]PORT"},
        {"[scpi]\nport=5025\n", 2, "[scpi] has no key \"port\""},
        // A list that cannot be read lets nobody in, rather than everybody.
        {"[scpi]\nlisten=5025\nallow=lab-net\n", 3, "\"lab-net\" is not a network of clients"},
        // A blank one too: a list meant to restrict never opens the server to all.
        {"[scpi]\nlisten=5025\nallow=\n", 3, "allow= names no client; the SCPI server is not"},
        {"[scpi]\nallow=  \nlisten=5025\n", 2, "allow= names no client"},
        // The alarms' and the display's problems in their own words, at their lines.
        {"[alarms]\nlimit=ten\n", 2, "[alarms] limit=ten: not a number"},
        // A comma is not a decimal point here, and says so rather than reading as 3 or 5.
        {"[alarms]\nlimit.05=3,5\n", 2, "[alarms] limit.05=3,5: not a number"},
        {"[alarms]\ncolour=red\n", 2, "[alarms] colour: not a setting of the alarms"},
        {"[alarms]\n\nwarning=80\n", 3, "[alarms] warning=: there is no limit to take a share of"},
        {"[display]\nunit=furlongs\n", 2, "[display] unit=furlongs: not one of V/m, dBuV/m"},
    };
    for (const Case& c : cases) {
        const SettingsRead got = read({}, c.user);
        ASSERT_EQ(got.problems.told().size(), 1) << c.user.toStdString();
        const SettingsProblem& p = got.problems.told()[0];
        EXPECT_EQ(p.path, m_paths.user);
        EXPECT_EQ(p.line, c.line) << c.user.toStdString();
        EXPECT_TRUE(p.what.contains(QString::fromUtf8(c.what))) << p.what.toStdString();
        EXPECT_FALSE(p.text().contains(QStringLiteral("secret"))) << p.text().toStdString();
        EXPECT_FALSE(got.settings.record.automatic);
        EXPECT_EQ(got.settings.record.policy, RecordPolicy());
        EXPECT_EQ(got.settings.recovery, LineRecovery());
        EXPECT_TRUE(got.settings.ports[1].isEmpty());
        EXPECT_TRUE(got.settings.mqtt.url.isEmpty() || got.settings.mqtt.topic.isEmpty());
        EXPECT_TRUE(got.settings.mqtt.caFile.isEmpty());
        EXPECT_FALSE(got.settings.scpi.listen);
        EXPECT_FALSE(got.settings.alarms.any());
        EXPECT_EQ(got.settings.display.unit, DisplayUnit::VoltsPerMetre);
    }
    // The server's own: who may change something (a list that cannot be read, or a blank one:
    // nobody), how long a session may idle (0 or blank: for ever), the announcement (on unless
    // false).
    struct ScpiCase {
        QByteArray user;
        const char* problem; // empty: none
        QString control;
        std::optional<std::chrono::seconds> idle;
        bool announce;
    };
    const ScpiCase scpi[] = {
        {"[scpi]\nlisten=5025\n", "", "", std::nullopt, true},
        {"[scpi]\nlisten=5025\ncontrol=127.0.0.1,::1\n", "", "127.0.0.1,::1", std::nullopt, true},
        {"[scpi]\nlisten=5025\ncontrol=\n", "", "", std::nullopt, true},
        {"[scpi]\nlisten=5025\ncontrol=lab\n", "no client may change anything", "", std::nullopt,
         true},
        {"[scpi]\nlisten=5025\nidle=0\nannounce=true\n", "", "", std::nullopt, true},
        {"[scpi]\nlisten=5025\nidle=\n", "", "", std::nullopt, true},
        {"[scpi]\nlisten=5025\nidle=60\n", "", "", std::chrono::seconds(60), true},
        {"[scpi]\nlisten=5025\nidle=-15\n", "idle=-15 is not a number of seconds", "", std::nullopt,
         true},
        {"[scpi]\nlisten=5025\nidle=1e3\n", "idle=1e3 is not a number of seconds", "", std::nullopt,
         true},
        {"[scpi]\nlisten=5025\nidle=604801\n", "to 604800", "", std::nullopt, true},
        {"[scpi]\nlisten=5025\nannounce=FALSE\n", "", "", std::nullopt, false},
        {"[scpi]\nlisten=5025\nannounce=maybe\n", "announce=maybe is neither true nor false", "",
         std::nullopt, true},
    };
    for (const ScpiCase& c : scpi) {
        // A comment of its own length each: QSettings takes a file of the size and second it
        // read before for the same file.
        const SettingsRead got = read({}, c.user + QByteArray(40 + int(&c - scpi), ';') + '\n');
        EXPECT_EQ(got.problems.told().size(), *c.problem ? 1 : 0) << c.user.toStdString();
        if (*c.problem && !got.problems.isEmpty()) {
            EXPECT_TRUE(got.problems.told()[0].what.contains(QString::fromUtf8(c.problem)))
                << got.problems.told()[0].what.toStdString();
        }
        EXPECT_TRUE(got.settings.scpi.listen) << c.user.toStdString();
        EXPECT_TRUE(got.settings.scpi.control.nobody() == c.control.isEmpty());
        EXPECT_EQ(got.settings.scpi.control.text(), c.control);
        EXPECT_EQ(got.settings.scpi.idle, c.idle) << c.user.toStdString();
        EXPECT_EQ(got.settings.scpi.announce, c.announce) << c.user.toStdString();
    }

    // A wrong value does not spoil the good ones beside it.
    const SettingsRead mixed = read({}, "[ports]\n1=/dev/ttyUSB0\n12=/dev/ttyUSB1\n");
    EXPECT_EQ(mixed.settings.ports[1], QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(mixed.problems.told().size(), 1);
}

// Whatever stands where a settings file should and is not one is refused by its type, or by its
// size, without waiting on it: a FIFO had both programs wait for a writer for ever, a link to
// /dev/zero was read until memory ran out. Each is named as a problem of the whole file (line
// 0), and the other file still counts.
TEST_F(SettingsFiles, WhatIsNoSettingsFileIsNotReadAndTheOtherStillCounts) {
    struct Case {
        std::optional<NotAFile> kind; // none: a regular file of `size` bytes
        qint64 size;
        const char* told;
    };
    const Case cases[] = {
        {NotAFile::Fifo, 0, "not read: it is a FIFO, not a file of settings"},
        {NotAFile::DeviceLink, 0, "not read: it is a character device, not a file of settings"},
        {NotAFile::Folder, 0, "not read: it is a folder, not a file of settings"},
        {NotAFile::Socket, 0, "not read: it is a socket, not a file of settings"},
        {std::nullopt, kLargestSettingsFile + 1,
         "not read: it holds 1048577 bytes, more than a settings file's 1024 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        WorkDir dir;
        const SettingsPaths paths{dir.filePath(QStringLiteral("user.conf")),
                                  dir.filePath(QStringLiteral("system.conf"))};
        Write(paths.system, "[ports]\n4=/dev/ttyUSB3\n");
        if (c.kind)
            ASSERT_TRUE(MakeNotAFile(*c.kind, paths.user.toStdString()));
        else
            Write(paths.user, QByteArray(c.size, ';'));
        const FifoRelease release(paths.user.toStdString(), std::chrono::seconds(10));
        const SettingsRead got = ReadSettings(paths);
        ASSERT_EQ(got.problems.told().size(), 1);
        EXPECT_EQ(got.problems.told()[0], (SettingsProblem{paths.user, 0, c.told}));
        EXPECT_EQ(got.problems.lines(), QStringList{paths.user + ": " + c.told});
        EXPECT_EQ(got.settings.ports[4], QStringLiteral("/dev/ttyUSB3"));
    }

    // A file of the largest size is read.
    const QByteArray ports = "\n[ports]\n4=/dev/ttyUSB3\n";
    const SettingsRead largest =
        read({}, QByteArray(kLargestSettingsFile - ports.size(), ';') + ports);
    EXPECT_TRUE(largest.problems.isEmpty()) << largest.problems.lines().join('\n').toStdString();
    EXPECT_EQ(largest.settings.ports[4], QStringLiteral("/dev/ttyUSB3"));

    // One that cannot be opened says why.
    if (::geteuid() != 0) { // root reads every file
        Write(m_paths.user, "[ports]\n1=/dev/ttyUSB0\n");
        ::chmod(QFile::encodeName(m_paths.user).constData(), 0);
        const SettingsRead locked = read({}, {});
        EXPECT_EQ(locked.problems.lines(),
                  QStringList{m_paths.user + ": cannot be read: permission denied"});
    }
}

// A file of thousands of broken lines is told in a few dozen problems and a count of the rest,
// each file its own; what its good lines say still counts. The notice of 60,000 told one by one
// kept the window from answering for as long as it took to lay out (22 s; minutes for 200,000).
TEST_F(SettingsFiles, ManyProblemsAreToldInAFewDozenAndACountOfTheRest) {
    const SettingsRead got = read(QByteArray("broken\n").repeated(25),
                                  QByteArray("x\n").repeated(200000) + "[ports]\n1=/dev/ttyUSB0\n");
    EXPECT_EQ(got.settings.ports[1], QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(got.problems.found(), 200025);
    const QList<SettingsProblem>& told = got.problems.told();
    ASSERT_EQ(told.size(), 2 * SettingsProblems::kToldPerFile);
    EXPECT_EQ(told.first(),
              (SettingsProblem{m_paths.system, 1, "neither a [section] nor a key=value line"}));
    EXPECT_EQ(told.last(), (SettingsProblem{m_paths.user, SettingsProblems::kToldPerFile,
                                            "neither a [section] nor a key=value line"}));
    const QStringList lines = got.problems.lines();
    ASSERT_EQ(lines.size(), 2 * SettingsProblems::kToldPerFile + 2);
    EXPECT_EQ(lines[lines.size() - 2], m_paths.system + ": 5 more problems, not told one by one");
    EXPECT_EQ(lines.last(), m_paths.user + ": 199980 more problems, not told one by one");
    // The notice is those lines under its own.
    EXPECT_EQ(SettingsNotice(got.problems).split('\n').mid(1), lines);
}

// What a value holds reaches a terminal and the notice as visible text: a control character is
// shown escaped, never acted on.
TEST_F(SettingsFiles, ControlCharactersOfAValueAreToldEscaped) {
    const SettingsRead got =
        read({}, "[record]\nautomatic=\x1b[2J\x07\n[display]\nunit=\x1b[31mred\x07\n");
    EXPECT_EQ(got.problems.lines(),
              (QStringList{m_paths.user + ":2: automatic=\\x1b[2J\\x07 is neither true nor false",
                           m_paths.user + ":4: [display] unit=\\x1b[31mred\\x07: not one of "
                                          "V/m, dBuV/m, W/m2, mW/cm2, % of limit"}));
}

TEST(RecordFile, IsNamedByTheRunsStartInItsFolder) {
    const QDateTime start(QDate(2026, 12, 15), QTime(10, 41, 7));
    EXPECT_EQ(RecordFileIn(QStringLiteral("/srv/runs"), start),
              QStringLiteral("/srv/runs/probe-console-20261215-104107.csv"));
    EXPECT_EQ(RecordFileIn(QStringLiteral("/srv/runs/"), start.addSecs(3600 * 14)),
              QStringLiteral("/srv/runs/probe-console-20261216-004107.csv"));

    // Two runs in one second: the second gets a file of its own.
    WorkDir dir;
    const QString first = RecordFileIn(dir.path(), start);
    Write(first, "time,address\n");
    const QString second = RecordFileIn(dir.path(), start);
    EXPECT_EQ(second, dir.filePath(QStringLiteral("probe-console-20261215-104107-2.csv")));
    Write(second, {});
    EXPECT_EQ(RecordFileIn(dir.path(), start),
              dir.filePath(QStringLiteral("probe-console-20261215-104107-3.csv")));
}

} // namespace
} // namespace probe::test

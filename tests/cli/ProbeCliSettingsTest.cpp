// Where probe-cli's port 1 leads, from its launch environment and the settings files it finds
// through XDG_CONFIG_HOME and XDG_CONFIG_DIRS: the environment first, then the user's file, then
// the system's; a settings file that names probe-sim's pseudo-terminal reaches the bus; and the
// system's alarms judge the poll, under the user's.
#include "CliRun.h"
#include "NotAFile.h"
#include "QStringPrinting.h"
#include "SimProgram.h"
#include "WorkDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace probe::test;

namespace {

// Creates the missing folders above path and replaces what the file held. ASSERT_TRUE needs a
// function returning void, and its failure leaves only this helper: the calling test is marked
// failed but runs on.
void WriteFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// probe-cli (version on port 1 unless told otherwise) with these settings: its exit status and
// standard error.
CliRun RunWith(const QString& dir, const QString& environmentPort1, const QByteArray& userFile,
               const QByteArray& systemFile, const QStringList& arguments = {"COMM=1", "version"}) {
    if (!userFile.isNull())
        WriteFile(dir + "/user/probe-console/probe-console.conf", userFile);
    if (!systemFile.isNull())
        WriteFile(dir + "/system/probe-console/probe-console.conf", systemFile);
    QProcess cli;
    SetUpCli(cli, dir, {});
    QProcessEnvironment env = cli.processEnvironment();
    env.insert("PROBE_CONSOLE_PORT1", environmentPort1);
    env.insert("XDG_CONFIG_HOME", dir + "/user");
    env.insert("XDG_CONFIG_DIRS", dir + "/system:/etc/xdg");
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(PROBE_CLI_EXE), arguments);
    CliRun run;
    if (cli.waitForFinished(60000) && cli.exitStatus() == QProcess::NormalExit)
        run.status = cli.exitCode();
    run.out = cli.readAllStandardOutput();
    run.err = cli.readAllStandardError();
    return run;
}

TEST(ProbeCliSettings, PortOneIsTheEnvironmentsThenTheUsersThenTheSystemsDevice) {
    struct Case {
        const char* environment;
        QByteArray user;
        QByteArray system;
        const char* opened; // below the test's folder
    };
    // "%1" becomes the test's folder. In the last row the user's file names only port 2, so port 1
    // still comes from the system's file: the files are merged key by key, not chosen whole.
    const Case cases[] = {
        {"", {}, "[ports]\n1=%1/sys-dev\n", "/sys-dev"},
        {"", "[ports]\n1=%1/user-dev\n", "[ports]\n1=%1/sys-dev\n", "/user-dev"},
        {"%1/env-dev", "[ports]\n1=%1/user-dev\n", "[ports]\n1=%1/sys-dev\n", "/env-dev"},
        {"", "[ports]\n2=%1/user2-dev\n", "[ports]\n1=%1/sys-dev\n", "/sys-dev"},
    };
    for (const Case& c : cases) {
        // A new folder for each row, so no settings file outlives the row that wrote it.
        WorkDir dir;
        const auto fill = [&dir](const QByteArray& text) {
            // Null has to stay null, because RunWith reads it as no file.
            return text.isNull() ? text : QString::fromUtf8(text).arg(dir.path()).toUtf8();
        };
        const QString environment = QString::fromUtf8(c.environment);
        const CliRun run =
            RunWith(dir.path(), environment.isEmpty() ? environment : environment.arg(dir.path()),
                    fill(c.user), fill(c.system));
        // None of these devices exists, so every run fails to open its port, and the path in the
        // first error line shows which setting won.
        EXPECT_EQ(run.status, 1);
        // Then the box's words, "COMM PORT 1  Not Available".
        EXPECT_EQ(QString::fromUtf8(run.err).section('\n', 0, 0) + '\n',
                  QStringLiteral("probe-cli: port 1, %1%2: no such device\n")
                      .arg(dir.path(), QString::fromUtf8(c.opened)));
    }
}

TEST(ProbeCliSettings, AProblemInTheFileIsNamedAndTheRestStillCounts) {
    WorkDir dir;
    SimProgram sim(dir.path(), {"03,ident=FT71W 0303,value=12.5"});
    ASSERT_TRUE(sim.started());
    const CliRun run =
        RunWith(dir.path(), {}, ("[ports]\n1=" + sim.link + "\n12=/dev/ttyUSB0\n").toUtf8(), {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Version Read\n");
    EXPECT_EQ(QString::fromUtf8(run.err),
              QStringLiteral("probe-cli: %1/user/probe-console/probe-console.conf:3: [ports] key "
                             "\"12\" is not a port from 1 to 9\n")
                  .arg(dir.path()));
}

// What stands in a settings file's place, or what a broken one says, never stops probe-cli nor
// floods its standard error: a FIFO (it waited for a writer for ever), a link to /dev/zero (read
// until memory ran out), 200,000 broken lines (each told), control characters in a value (raw on
// the terminal). Each is told in a line or a few dozen, and the question is answered.
TEST(ProbeCliSettings, WhatStandsInTheFilesPlaceIsToldInAFewLinesAndTheQuestionAnswered) {
    struct Case {
        std::optional<NotAFile> user; // otherwise `text`
        std::optional<NotAFile> system;
        QByteArray text;
        int lines; // on standard error
        const char* first;
    };
    const Case cases[] = {
        {NotAFile::Fifo,
         NotAFile::DeviceLink,
         {},
         2,
         "%1/system/probe-console/probe-console.conf: not read: it is a character device, not "
         "a file of settings"},
        {std::nullopt, std::nullopt, QByteArray("x\n").repeated(200000), 21,
         "%1/user/probe-console/probe-console.conf:1: neither a [section] nor a key=value line"},
        {std::nullopt, std::nullopt, "[record]\nautomatic=\x1b[2J\x07\n", 1,
         "%1/user/probe-console/probe-console.conf:2: automatic=\\x1b[2J\\x07 is neither true "
         "nor false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        WorkDir dir;
        SimProgram sim(dir.path(), {"03,ident=FT71W 0303,value=12.5"});
        ASSERT_TRUE(sim.started());
        const QString user = dir.path() + "/user/probe-console/probe-console.conf";
        const QString system = dir.path() + "/system/probe-console/probe-console.conf";
        QDir().mkpath(QFileInfo(user).absolutePath());
        QDir().mkpath(QFileInfo(system).absolutePath());
        if (c.user) {
            ASSERT_TRUE(MakeNotAFile(*c.user, user.toStdString()));
        }
        if (c.system) {
            ASSERT_TRUE(MakeNotAFile(*c.system, system.toStdString()));
        }
        const FifoRelease release(user.toStdString(), std::chrono::seconds(10));
        const CliRun run = RunWith(dir.path(), sim.link, c.user ? QByteArray() : c.text, {});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "Version Read\n");
        const QStringList told = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(told.size(), c.lines) << run.err.left(2000).toStdString();
        EXPECT_EQ(told.value(0), "probe-cli: " + QString::fromUtf8(c.first).arg(dir.path()));
        EXPECT_FALSE(run.err.contains('\x1b'));
    }
}

// Alarms set for every user in the system's file raise in probe-cli's poll; a user's own value
// wins over the system's, key by key.
TEST(ProbeCliSettings, TheSystemsAlarmsJudgeThePollAndTheUsersValueWins) {
    struct Case {
        QByteArray user;
        const char* told;
    };
    const Case cases[] = {
        {{}, "probe-cli: 05 alarm raised: 12.5 V/m (limit 10 V/m)\n"},
        {"[alarms]\nlimit=12\n", "probe-cli: 05 alarm raised: 12.5 V/m (limit 12 V/m)\n"},
        {"[alarms]\nlimit=20\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        WorkDir dir;
        SimProgram sim(dir.path(), {"05,ident=FT71W 0505,value=12.5"});
        ASSERT_TRUE(sim.started());
        const CliRun run = RunWith(dir.path(), {}, c.user,
                                   ("[ports]\n1=" + sim.link + "\n[alarms]\nlimit=10\n").toUtf8(),
                                   {"COMM=1", "poll", "--count", "3", "05"});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.count('\n'), 4) << "the header and three rows";
        EXPECT_EQ(QString::fromUtf8(run.err), QString::fromUtf8(c.told));
    }
}

// A symbolic link planted under the alarm file's name, beside a recording in a shared folder,
// to a file or to none: refused as the recording refuses one, the reason told, and what it
// points at untouched; the alarms go on on standard error and the recording is as ever.
TEST(ProbeCliSettings, APlantedLinkAsTheAlarmFileIsRefusedAndNeverFollowed) {
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "a link to a file" : "a link to none");
        WorkDir dir;
        SimProgram sim(dir.path(), {"05,ident=FT71W 0505,value=12.5"});
        ASSERT_TRUE(sim.started());
        const QString target = dir.path() + "/target";
        if (targetExists)
            WriteFile(target, "mine\n");
        const QString planted = dir.path() + "/run-alarms.csv";
        ASSERT_TRUE(QFile::link(target, planted));
        const CliRun run = RunWith(
            dir.path(), {}, ("[ports]\n1=" + sim.link + "\n[alarms]\nlimit=10\n").toUtf8(), {},
            {"COMM=1", "poll", "--count", "2", "--record", dir.path() + "/run.csv", "05"});
        EXPECT_EQ(QString::fromUtf8(run.err),
                  QStringLiteral("probe-cli: Cannot write the alarms to %1: it is a symbolic link; "
                                 "name the file itself\n"
                                 "probe-cli: 05 alarm raised: 12.5 V/m (limit 10 V/m)\n")
                      .arg(planted));
        EXPECT_EQ(run.status, 0) << "the alarms go on without their file, as for any other reason";
        QFile file(target);
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)"),
                  targetExists ? "mine\n" : "(none)");
        QFile recording(dir.path() + "/run.csv");
        ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
        EXPECT_EQ(recording.readAll().count('\n'), 3) << "the header and two rows";
    }
}

// A device named by a relative path ("bus", probe-sim's link in the folder probe-cli starts in):
// from the environment it is taken from that folder, as a shell takes any path, and read; from
// the settings file, read wherever the program starts, it is refused with the true reason, the
// port keeping its default (the serial library looked for /dev/bus and said "No such file or
// directory" of a path nobody named).
TEST(ProbeCliSettings, ARelativeDeviceIsTakenFromHereOrRefusedWithTheTrueReason) {
    struct Case {
        const char* environment;
        QByteArray user;
        int status;
        const char* out;
        const char* firstError; // %1 is the settings file
    };
    const Case cases[] = {
        {"bus", {}, 0, "12.500  V\\m\n", ""},
        {"./bus", {}, 0, "12.500  V\\m\n", ""},
        {"", "[ports]\n1=bus\n", 1, "",
         "probe-cli: %1:2: port 1's device \"bus\" is not a full path: name the device from the "
         "root, as /dev/ttyUSB0 or /dev/serial/by-id/..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        WorkDir dir;
        SimProgram sim(dir.path(), {"02,value=12.5"});
        ASSERT_TRUE(sim.started());
        const CliRun run = RunWith(dir.path(), QString::fromUtf8(c.environment), c.user, {},
                                   {"COMM=1", "read", "02"});
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(QString::fromUtf8(run.err).section('\n', 0, 0),
                  QString::fromUtf8(c.firstError)
                      .replace("%1", dir.path() + "/user/probe-console/probe-console.conf"));
    }
}

} // namespace

#pragma once

// probe-cli as a child program, as a technician runs it: its ports reach it through its launch
// environment, and it works in a folder of the test, where its scratch file goes.
#include "TestPorts.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace probe::test {

// Port 1 is `port1` (none when empty); every other port names nothing of this machine.
// Its settings file is the test's (none unless the test writes one), never this machine's.
inline void SetUpCli(QProcess& cli, const QString& dir, const QString& port1) {
    QProcessEnvironment env = OnlyPortEnvironment(1, port1.isEmpty() ? dir + "/none" : port1, dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(dir);
}

struct CliRun {
    int status = -1; // the exit status; -1 when it did not end by itself
    QByteArray out;
    QByteArray err;
};

// Runs probe-cli to its end (a minute at the most).
inline CliRun RunCli(const QStringList& args, const QString& dir, const QString& port1 = {}) {
    QProcess cli;
    SetUpCli(cli, dir, port1);
    cli.start(QStringLiteral(PROBE_CLI_EXE), args);
    CliRun run;
    if (!cli.waitForStarted(5000))
        return run;
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        cli.waitForFinished(5000);
    } else if (cli.exitStatus() == QProcess::NormalExit) {
        run.status = cli.exitCode();
    }
    run.out = cli.readAllStandardOutput();
    run.err = cli.readAllStandardError();
    return run;
}

} // namespace probe::test

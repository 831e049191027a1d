#include "CliRig.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

using namespace std::chrono_literals;

namespace probe::test {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

SimProgram::SimProgram(const QString& dir, const QStringList& probes, const QStringList& options)
    : link(dir + "/bus"), logPath(dir + "/sim.log") {
    QStringList args = options;
    args << "--link" << link << "--log" << logPath;
    for (const QString& p : probes)
        args << "--probe" << p;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(PROBE_SIM_EXE, args);
    started = m_process.waitForStarted(5000) &&
              WaitFor([&] { return m_process.canReadLine() || m_process.waitForReadyRead(50); },
                      5000ms) &&
              WaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000ms);
}

SimProgram::~SimProgram() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

std::vector<float> SimProgram::levelsSent(int a) const {
    std::vector<float> values;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return values;
    const QByteArray note = QByteArray::number(a).rightJustified(2, '0') + " level";
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.value(1) != "TX" || !line.contains("|  " + note))
            continue;
        // "time TX 54 b0 b1 b2 b3 |T....| NN level V": the four bytes after the "T"
        char raw[4];
        for (int k = 0; k < 4; ++k)
            raw[k] = static_cast<char>(words.value(3 + k).toInt(nullptr, 16));
        const quint32 word = qFromLittleEndian<quint32>(raw);
        float value;
        std::memcpy(&value, &word, sizeof value);
        values.push_back(value);
    }
    return values;
}

std::vector<double> SimProgram::received(const QByteArray& frame) const {
    std::vector<double> at;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return at;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.value(1) == "RX" && line.contains("|" + frame + "|"))
            at.push_back(words.value(0).toDouble());
    }
    return at;
}

double SimProgram::logMs(std::chrono::steady_clock::time_point t) const {
    QFile log(logPath);
    double origin = 0;
    // "0.000 --   clock: 0 ms is 5234.567890 s on the steady clock, ..."
    if (!log.open(QIODevice::ReadOnly) ||
        std::sscanf(log.readLine().constData(), " 0.000 -- clock: 0 ms is %lf s", &origin) != 1)
        return std::numeric_limits<double>::quiet_NaN();
    return (std::chrono::duration<double>(t.time_since_epoch()).count() - origin) * 1000.0;
}

void SetUpCli(QProcess& cli, const QString& dir, const QString& port1) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (int n = 1; n <= 9; ++n)
        env.insert(QStringLiteral("PROBE_CONSOLE_PORT%1").arg(n),
                   n == 1 && !port1.isEmpty() ? port1 : dir + "/none");
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(dir);
}

CliRun RunCli(const QStringList& args, const QString& dir, const QString& port1) {
    QProcess cli;
    SetUpCli(cli, dir, port1);
    cli.start(PROBE_CLI_EXE, args);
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

/*
 * Runs the simulator as a child process and reports what it did. Two channels carry the news back:
 * its standard output, read for the lines it prints at the start, and its log file, read for the
 * traffic. The constructor waits for the first printed line but leaves it unread, and
 * chamberResource() takes it from there. Each question about frames, times or levels reads the
 * whole log file again, so the answer covers what had been written by that call.
 */
#include "SimProgram.h"

#include "Waits.h"

#include <QFileInfo>

#include <chrono>
#include <limits>

namespace probe::test {

SimProgram::SimProgram(const QString& folder, const QStringList& probes, const QStringList& options)
    : link(folder + QStringLiteral("/bus")), logPath(folder + QStringLiteral("/sim.log")) {
    QStringList args = options;
    args << "--link" << link << "--log" << logPath;
    for (const QString& p : probes)
        args << "--probe" << p;
    // Errors go straight to the test's own output, while standard output stays with m_process,
    // which the waits below read line by line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PROBE_SIM_EXE), args);
    // It prints its device once the pseudo-terminal is open and the link made.
    m_started =
        m_process.waitForStarted(5000) &&
        WaitUntil([this] { return m_process.canReadLine() || m_process.waitForReadyRead(50); },
                  std::chrono::seconds(5)) &&
        QFileInfo(link).isSymLink();
}

SimProgram::~SimProgram() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        kill();
}

QString SimProgram::chamberResource() {
    // The list is local and the lines are consumed, so this works once per process: a second call
    // would wait for two further lines.
    QStringList lines;
    WaitUntil(
        [&] {
            if (!m_process.canReadLine())
                m_process.waitForReadyRead(50);
            while (m_process.canReadLine())
                lines << QString::fromUtf8(m_process.readLine()).trimmed();
            return lines.size() >= 2;
        },
        std::chrono::seconds(5));
    return lines.size() >= 2 ? lines[1] : QString();
}

bool SimProgram::kill() {
    m_process.kill();
    return m_process.waitForFinished(5000);
}

std::vector<WireLine> SimProgram::log() const {
    return ReadWireLog(logPath);
}

std::vector<QByteArray> SimProgram::frames() const {
    std::vector<QByteArray> out;
    for (const WireLine& line : log())
        if (line.kind == WireLine::Kind::Received)
            out.push_back(line.bytes);
    return out;
}

std::vector<double> SimProgram::received(const QByteArray& frame) const {
    std::vector<double> at;
    for (const WireLine& line : log())
        if (line.kind == WireLine::Kind::Received && line.bytes == frame)
            at.push_back(line.ms);
    return at;
}

double SimProgram::logMs(std::chrono::steady_clock::time_point t) const {
    const std::vector<WireLine> lines = log();
    // The origin is in seconds and the result in milliseconds: with an origin of 100.0 s, a time
    // of 101.25 s on the steady clock gives 1250 ms.
    const auto origin = lines.empty() ? std::nullopt : ParseClockOrigin(lines.front());
    if (!origin)
        return std::numeric_limits<double>::quiet_NaN();
    return (std::chrono::duration<double>(t.time_since_epoch()).count() - *origin) * 1000.0;
}

std::vector<float> SimProgram::levelsSent(int address) const {
    std::vector<float> values;
    for (const WireLine& line : log())
        if (const auto sent = ParseSentLevel(line); sent && sent->address == address)
            values.push_back(sent->value);
    return values;
}

} // namespace probe::test

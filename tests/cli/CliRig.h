#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

namespace probe::test {

// Waits until the condition holds, looking every 10 ms; false after the limit.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// probe-sim as a program of its own, serving a link in dir and logging every frame there.
class SimProgram {
  public:
    SimProgram(const QString& dir, const QStringList& probes, const QStringList& options = {});
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    // The level values probe-sim sent to address a, in order, from the bytes of its log.
    std::vector<float> levelsSent(int a) const;
    // When probe-sim received each frame, in its log's milliseconds.
    std::vector<double> received(const QByteArray& frame) const;
    // A time of this process's steady clock in the log's milliseconds, from the log's first line.
    double logMs(std::chrono::steady_clock::time_point t) const;

    const QString link;
    const QString logPath;
    bool started = false;

  private:
    QProcess m_process;
};

// probe-cli with port 1 on the device given and every other port on nothing of this machine,
// working in dir (where its scratch file goes).
void SetUpCli(QProcess& cli, const QString& dir, const QString& port1);

struct CliRun {
    int status = -1; // the exit status; -1 when it did not end by itself
    QByteArray out;
    QByteArray err;
};

// probe-cli run to its end (a minute at most).
CliRun RunCli(const QStringList& args, const QString& dir, const QString& port1 = {});

} // namespace probe::test

#pragma once

#include "WireLog.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace probe::test {

// probe-sim as a program of its own, as a technician runs it: its link "bus" and its frame log
// "sim.log" in a folder of the test, every probe a "--probe SETUP". It is stopped at the end.
class SimProgram {
  public:
    SimProgram(const QString& folder, const QStringList& probes, const QStringList& options = {});
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    // Whether it runs with its device path printed and its link in place.
    bool started() const { return m_started; }
    qint64 processId() const { return m_process.processId(); }
    // Ends it at once, as a crash or a pulled cable would, and waits for its end.
    bool kill();
    // With --chamber: the chamber's VISA resource, the second line it prints
    // ("TCPIP::127.0.0.1::PORT::SOCKET"); empty when none comes within a few seconds.
    QString chamberResource();

    // Its log so far, line by line.
    std::vector<WireLine> log() const;
    // The frames it received, in order.
    std::vector<QByteArray> frames() const;
    // When it received each copy of `frame`, in the log's milliseconds.
    std::vector<double> received(const QByteArray& frame) const;
    // The readings it sent from `address`, in order.
    std::vector<float> levelsSent(int address) const;
    // A time of this process's steady clock in the log's milliseconds, from the log's first line
    // (where its 0 ms stands on the steady clock); NaN before that line is written.
    double logMs(std::chrono::steady_clock::time_point t) const;

    const QString link;
    const QString logPath;

  private:
    QProcess m_process;
    bool m_started = false;
};

} // namespace probe::test

#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace probe::bench {

// A mosquitto of the benchmark's own on a free loopback port, anonymous, its configuration in a
// temporary folder; stopped when destroyed.
class LocalBroker {
  public:
    LocalBroker();
    ~LocalBroker();
    LocalBroker(const LocalBroker&) = delete;
    LocalBroker& operator=(const LocalBroker&) = delete;

    // Starts it and waits until it listens; false, and why(), otherwise.
    bool start();
    int port() const { return m_port; }
    QString why() const { return m_why; }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_why;
};

// A loopback port that nothing listens on now.
int FreeLoopbackPort();

} // namespace probe::bench

#pragma once

#include <QProcess>
#include <QString>

namespace probe::bench {

// A private X server (Debian's xvfb) on a free display number, for the figures on a real display
// server. Stops it when destroyed.
class Xvfb {
  public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":93"; empty when no server could be started, and why() says why.
    QString display() const { return m_display; }
    QString why() const { return m_why; }

  private:
    QProcess m_server;
    QString m_display;
    QString m_why;
};

} // namespace probe::bench

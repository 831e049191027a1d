#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace probe::test {

// An X server of our own (Debian's xvfb), for the tests and the benchmark: on a display number
// the server finds free itself and writes back once it listens, not listening on the network.
// The default screen is wide enough for the console's window and a trend window beside it.
// display() is empty when none could start.
class Xvfb {
  public:
    explicit Xvfb(const QString& screen = QStringLiteral("1280x800x24")) {
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"), screen,
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000))
            return;
        QByteArray out;
        while (!out.contains('\n') && m_server.waitForReadyRead(10000))
            out += m_server.readAllStandardOutput();
        if (out.contains('\n'))
            m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    }
    ~Xvfb() {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    QString display() const { return m_display; }

  private:
    QProcess m_server;
    QString m_display;
};

} // namespace probe::test

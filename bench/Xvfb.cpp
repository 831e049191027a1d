/*
 * Runs an X server as a child process for as long as the object lives. The constructor blocks
 * until the server has printed its display number or failed, and leaves just one of m_display and
 * m_why filled. The destructor asks the server to end and kills it if it has not within 5 s.
 */
#include "Xvfb.h"

#include <QStandardPaths>

namespace probe::bench {

Xvfb::Xvfb() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_why = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
        return;
    }
    // The server finds a free display number itself and writes it once it listens. 24 bits as a
    // desktop's; no listening on the network.
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(program,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(5000)) {
        m_why = QStringLiteral("Xvfb did not start");
        return;
    }
    QByteArray out;
    // The number may come in pieces; the newline marks it complete, and "93\n" then becomes ":93".
    while (!out.contains('\n') && m_server.waitForReadyRead(10000))
        out += m_server.readAllStandardOutput();
    if (out.contains('\n'))
        m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    else
        m_why = QStringLiteral("Xvfb did not say its display");
}

Xvfb::~Xvfb() {
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

} // namespace probe::bench

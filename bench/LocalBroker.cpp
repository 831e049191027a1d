/*
 * Runs a private mosquitto as a child process for the benchmark. The port is picked at
 * construction, start() writes it into a configuration file in the temporary folder and launches
 * the program on that file, then tries to connect until something answers. A failed start() leaves
 * its reason in m_why, and the destructor ends whatever is still running.
 */
#include "LocalBroker.h"

#include <QFile>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace probe::bench {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The kernel completes the connection once the port is in the listening state, so no MQTT is
// spoken; the probe connection is closed at once.
bool listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back in
// network byte order.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

LocalBroker::LocalBroker() : m_port(FreeLoopbackPort()) {}

// Asks politely first, kills after five seconds. m_process is declared after m_dir, so the
// configuration folder is removed last.
LocalBroker::~LocalBroker() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool LocalBroker::start() {
    // Given explicit folders, findExecutable searches these two alone and ignores PATH.
    const QString program = QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (program.isEmpty()) {
        m_why = QStringLiteral("mosquitto is not installed (Debian package mosquitto)");
        return false;
    }
    QString config = QStringLiteral("persistence false\nlog_dest none\nallow_anonymous true\n"
                                    "listener %1 127.0.0.1\n")
                         .arg(m_port);
    // Started as root, mosquitto would change to its own user, who cannot read our folder.
    if (const passwd* entry = ::getpwuid(::geteuid()))
        config += QStringLiteral("user %1\n").arg(QString::fromLocal8Bit(entry->pw_name));
    const QString path = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_why = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // Closing flushes QFile's buffer, so the text is on disk before mosquitto reads it.
    file.close();
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program, {QStringLiteral("-c"), path});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Once the process runs, waitForStarted returns true at once, so the loop is paced by the 10
    // ms sleep and bounded by the ten seconds; a program that cannot be launched ends it
    // immediately.
    while (m_process.waitForStarted(5000) && m_process.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < end) {
        if (listening(m_port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_why = QStringLiteral("mosquitto did not listen on port %1").arg(m_port);
    return false;
}

} // namespace probe::bench

#pragma once

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace probe::test {

// The far end of the line: the master side of a pseudo-terminal.
class PtyEnd {
  public:
    PtyEnd() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(m_master);
        unlockpt(m_master);
        m_path = QString::fromLocal8Bit(ptsname(m_master));
        // Keep a slave open so the master never sees EIO while the port is closed.
        m_slave = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(m_slave, &t);
        cfmakeraw(&t);
        tcsetattr(m_slave, TCSANOW, &t);
    }
    ~PtyEnd() { hangUp(); }
    void hangUp() {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
        m_slave = m_master = -1;
    }
    QString path() const { return m_path; }
    int slave() const { return m_slave; } // the side we keep open ourselves
    void send(const QByteArray& bytes) {
        ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), bytes.size());
    }
    QByteArray receive(int atLeast, int timeoutMs = 2000) {
        QByteArray got;
        while (got.size() < atLeast) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            char buf[256];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        return got;
    }

  private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

} // namespace probe::test

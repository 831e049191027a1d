/*
 * Gives the tests a blocking TCP client on plain POSIX sockets and a look at the kernel's table of
 * listening ports. A constructor either connects or leaves m_fd at -1, and sending and both waits
 * check for that value before they touch the socket. Received bytes gather in m_pending until
 * readLine can cut a whole line from them, whereas closedByServer throws away what it receives.
 * Both waits measure against one deadline, so data that trickles in does not prolong them.
 */
#include "ScpiClient.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace probe::test {

ScpiClient::ScpiClient(int port, bool ipv6) {
    m_fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int result = -1;
    if (ipv6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<std::uint16_t>(port));
        a.sin6_addr = in6addr_loopback;
        result = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // A failed connect is not reported here; m_fd at -1 makes connected() false and send() fail.
    if (result != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Binding before connecting fixes the source address the server sees. The source port stays 0, so
// the kernel picks a free one.
ScpiClient::ScpiClient(int port, const char* from) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

ScpiClient::~ScpiClient() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ScpiClient::send(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // send() may take fewer bytes than offered, hence the loop and the offset. MSG_NOSIGNAL
        // turns a connection closed by the peer into an error; without it SIGPIPE would end the
        // test program.
        const ssize_t n =
            ::send(m_fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        sent += n;
    }
    return m_fd >= 0;
}

QByteArray ScpiClient::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Looks in the buffer before the socket, since one recv can bring several lines: after
        // "a\nb\n" the second call returns "b\n" without waiting.
        const qsizetype lf = m_pending.indexOf('\n');
        if (lf >= 0) {
            const QByteArray line = m_pending.left(lf + 1);
            m_pending.remove(0, lf + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        // The time left must be checked before poll, because a negative timeout would make it wait
        // without limit.
        if (m_fd < 0 || left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            break;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        m_pending.append(chunk, n);
    }
    // Hands over the unfinished line and forgets it, so a later call does not see these bytes
    // again.
    QByteArray partial = m_pending;
    m_pending.clear();
    return partial;
}

bool ScpiClient::closedByServer(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (m_fd < 0 || left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        // 0 is an orderly end, and ECONNRESET is a server that closed by a reset. Both count as
        // closed.
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n < 0)
            return false;
    }
}

void ScpiClient::close() {
    ::close(m_fd);
    // Keeps the destructor from closing the number a second time, when it may already belong to
    // another file.
    m_fd = -1;
}

void ScpiClient::abort() {
    // Lingering switched on with 0 seconds makes close() drop unsent data and send a reset instead
    // of the normal end.
    linger reset{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(m_fd);
    m_fd = -1;
}

QStringList ListeningAddresses(int port) {
    QStringList addresses;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "0A") // 0A: listening
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() != 2 || local[1].toInt(nullptr, 16) != port)
                continue;
            const QByteArray& hex = local[0];
            if (hex.size() == 8) {
                // On a little-endian machine the first byte of the address is the lowest of the
                // number: 0100007F gives 7F, 00, 00, 01, which is 127.0.0.1.
                const quint32 a = hex.toUInt(nullptr, 16); // the address as it lies in memory
                addresses << QStringLiteral("%1.%2.%3.%4")
                                 .arg(a & 0xFF)
                                 .arg((a >> 8) & 0xFF)
                                 .arg((a >> 16) & 0xFF)
                                 .arg(a >> 24);
            } else if (hex == "00000000000000000000000001000000") {
                addresses << QStringLiteral("::1");
            } else if (hex == QByteArray(32, '0')) {
                addresses << QStringLiteral("::");
            } else {
                addresses << QString::fromLatin1(hex);
            }
        }
    }
    return addresses;
}

} // namespace probe::test

#include "instrument/ScpiServer.h"

#include "instrument/InstallationSerial.h"

#include <QSysInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace probe {

namespace {

// A client that stops reading its replies gets this long for each before it is dropped.
constexpr std::chrono::seconds kSendLimit{10};
// How much lower than the program's the server's threads run (nice), and the lowest there is.
constexpr int kClientNiceness = 10;
constexpr int kLowestPriority = 19;
// After the system refused a connection for want of descriptors, the next try waits this long.
constexpr std::chrono::milliseconds kAcceptPause{100};
// TCP keepalive: the first probe after a minute of silence, then every 10 s; six unanswered
// close the connection (a dead peer is gone within two minutes).
constexpr std::chrono::seconds kKeepaliveIdle{60};
constexpr std::chrono::seconds kKeepaliveInterval{10};
constexpr int kKeepaliveProbes = 6;

QString SystemError(const QString& what) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// One error line to a client that is not taken, without waiting for it, and the connection closed.
void Refuse(int fd, const QByteArray& why) {
    const QByteArray refusal = ScpiErrorReply(MakeScpiError(ScpiCode::SystemError, why)) + '\n';
    ::send(fd, refusal.constData(), std::size_t(refusal.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

// The whole reply in one send; MSG_NOSIGNAL, so that a client gone mid-reply is an error here
// and not a SIGPIPE that ends the program.
bool SendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += n;
    }
    return true;
}

int Milliseconds(std::chrono::milliseconds d) {
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(d.count(), INT32_MAX));
}

} // namespace

std::unique_ptr<ScpiServer> ScpiServer::Start(ScpiServerOptions options, QString& error) {
    const QString where = ListenText(options.listen);
    sockaddr_storage address{};
    socklen_t size = 0;
    const QByteArray host = options.listen.address.toLatin1();
    if (options.listen.ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<std::uint16_t>(options.listen.port));
        if (inet_pton(AF_INET6, host.constData(), &a->sin6_addr) != 1) {
            error = QStringLiteral("cannot listen on %1: not an IPv6 address").arg(where);
            return nullptr;
        }
        size = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<std::uint16_t>(options.listen.port));
        if (inet_pton(AF_INET, host.constData(), &a->sin_addr) != 1) {
            error = QStringLiteral("cannot listen on %1: not an IPv4 address").arg(where);
            return nullptr;
        }
        size = sizeof(sockaddr_in);
    }

    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = SystemError(QStringLiteral("cannot listen on %1").arg(where));
        return nullptr;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd, options.maxClients) != 0) {
        error = SystemError(QStringLiteral("cannot listen on %1").arg(where));
        ::close(fd);
        return nullptr;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        error = SystemError(QStringLiteral("cannot start the SCPI server"));
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ScpiServer>(new ScpiServer(std::move(options), fd, wake[0], wake[1]));
}

ScpiServer::ScpiServer(ScpiServerOptions options, int listenFd, int wakeRead, int wakeWrite)
    : m_options(std::move(options)), m_listening(m_options.listen), m_listenFd(listenFd),
      m_wakeRead(wakeRead), m_wakeWrite(wakeWrite) {
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&bound), &size) == 0)
        m_listening.port =
            ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (m_options.tell)
        if (const QString notice = ListenNotice(m_listening); !notice.isEmpty())
            m_options.tell(notice);
    if (m_options.announce && !IsLoopback(m_listening))
        m_announcement = MdnsAnnouncement::Start(m_options.identity.model + QStringLiteral(" on ") +
                                                     QSysInfo::machineHostName(),
                                                 m_listening.port, m_options.tell);
    m_acceptor = std::thread(&ScpiServer::acceptLoop, this);
}

ScpiServer::~ScpiServer() {
    m_announcement.reset(); // no new client is sent here
    const char stop = 0;
    while (::write(m_wakeWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    m_acceptor.join();
    m_board.stop(); // READ? returns at once
    {
        std::lock_guard lock(m_clientsMutex);
        for (Client& c : m_clients)
            ::shutdown(c.fd, SHUT_RDWR); // wakes its thread's poll, recv or send
    }
    // The acceptor is gone: nobody else touches the list now.
    for (Client& c : m_clients) {
        c.thread.join();
        ::close(c.fd);
    }
    ::close(m_listenFd);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

int ScpiServer::clients() const {
    std::lock_guard lock(m_clientsMutex);
    int n = 0;
    for (const Client& c : m_clients)
        n += c.done ? 0 : 1;
    return n;
}

void ScpiServer::reapEnded() {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (it->done) {
            it->thread.join();
            ::close(it->fd);
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

void ScpiServer::acceptLoop() {
    // Signals are the program's main thread's to take (probe-cli's stop); the clients' threads,
    // started from here, inherit this.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    // And they yield to the polling loop: on a busy machine clients asking as fast as they can
    // must not take the processor from the loop when its reply comes in. (Linux keeps the nice
    // value per thread.)
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()),
                      std::min(nice + kClientNiceness, kLowestPriority));
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        const int fd =
            ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                pollfd wake{m_wakeRead, POLLIN, 0};
                ::poll(&wake, 1, Milliseconds(kAcceptPause));
            }
            continue;
        }
        take(fd, reinterpret_cast<const sockaddr*>(&peer));
    }
}

void ScpiServer::take(int fd, const sockaddr* peer) {
    // Before the count: a client from elsewhere never takes an allowed one's place.
    if (!m_options.allow.allows(peer)) {
        Refuse(fd, "client " + PeerText(peer).toLatin1() + " is not on the allow list");
        return;
    }
    std::lock_guard lock(m_clientsMutex);
    reapEnded();
    int connected = 0;
    for (const Client& c : m_clients)
        connected += c.done ? 0 : 1;
    if (connected >= m_options.maxClients && !closeLongestIdle()) {
        Refuse(fd, "too many clients, at most " + QByteArray::number(m_options.maxClients) +
                       ", each busy");
        return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A peer that went away without a word (a crashed script, a pulled cable) is found by the
    // system within a few minutes, without closing sessions that only wait.
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    const int idle = static_cast<int>(kKeepaliveIdle.count());
    const int interval = static_cast<int>(kKeepaliveInterval.count());
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepaliveProbes, sizeof kKeepaliveProbes);
    timeval sendLimit{static_cast<time_t>(kSendLimit.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    Client& client = m_clients.emplace_back();
    client.fd = fd;
    client.control = m_options.control.allows(peer);
    client.lastHeard = std::chrono::steady_clock::now().time_since_epoch().count();
    client.thread = std::thread(&ScpiServer::serve, this, std::ref(client));
}

bool ScpiServer::closeLongestIdle() {
    Client* longest = nullptr;
    for (Client& c : m_clients)
        if (!c.done && !c.busy && (!longest || c.lastHeard < longest->lastHeard))
            longest = &c;
    if (!longest)
        return false;
    // Its thread sees the end and finishes; it is reaped with the next client.
    ::shutdown(longest->fd, SHUT_RDWR);
    longest->done = true;
    return true;
}

void ScpiServer::serve(Client& client) {
    ScpiSession session(m_board, m_options.identity, m_wallClock,
                        {client.control, m_options.program, m_options.context});
    QByteArray message;
    bool dropping = false; // the rest of an overlong message, up to its line end
    auto nextMessage = std::chrono::steady_clock::now();
    char chunk[4096];
    for (;;) {
        pollfd p{client.fd, POLLIN, 0};
        const int ready =
            ::poll(&p, 1, m_options.idleLimit ? Milliseconds(*m_options.idleLimit) : -1);
        if (ready == 0)
            break; // idle too long
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bool gone = false;
        for (qsizetype from = 0; from < got && !gone;) {
            const void* lf = std::memchr(chunk + from, '\n', std::size_t(got - from));
            const qsizetype end = lf ? static_cast<const char*>(lf) - chunk : got;
            if (!dropping)
                message.append(chunk + from, end - from);
            from = end + (lf ? 1 : 0);
            if (!lf) {
                // One byte more than the bound may be the CR of a CRLF still to come.
                if (!dropping && message.size() > m_options.maxMessage + 1) {
                    session.inputOverrun();
                    message.clear();
                    dropping = true;
                }
                continue;
            }
            if (dropping) {
                dropping = false;
                continue;
            }
            if (message.endsWith('\r'))
                message.chop(1);
            if (message.size() > m_options.maxMessage) {
                session.inputOverrun();
            } else {
                client.busy = true;
                std::this_thread::sleep_until(nextMessage);
                nextMessage = std::chrono::steady_clock::now() + m_options.messageInterval;
                const QByteArray reply = session.execute(message);
                gone = !reply.isEmpty() && !SendAll(client.fd, reply);
                client.lastHeard = std::chrono::steady_clock::now().time_since_epoch().count();
                client.busy = false;
            }
            message.clear();
        }
        if (gone)
            break;
    }
    // The client sees its end now; the descriptor itself is closed where the thread is joined,
    // so that its number cannot be reused while the server may still shut it down.
    ::shutdown(client.fd, SHUT_RDWR);
    client.done = true;
}

std::unique_ptr<ScpiServer> StartScpiServer(ScpiServerOptions options, const QString& model,
                                            const QString& stateFolder, QString& error) {
    options.identity = {QStringLiteral("probe-console"), model, InstallationSerial(stateFolder),
                        QStringLiteral(PROBE_VERSION)};
    const auto tell = [model](const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(model), qPrintable(text));
    };
    options.tell = tell;
    return ScpiServer::Start(std::move(options), error);
}

} // namespace probe

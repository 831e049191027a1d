/*
 * Serves SCPI lines to several TCP clients from one thread, so their commands reach the shared
 * chamber one after another. run() waits in poll; readFrom collects bytes and runs the complete
 * lines, and writeTo sends the replies held in the client's buffer. The constructor opens the
 * sockets before it starts the thread, and the destructor wakes and joins the thread before it
 * closes them.
 */
#include "sim/ChamberServer.h"

#include "sim/ChamberScpi.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <list>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace probesim {

namespace {

// Does not own its descriptor: run() closes it. in holds a line still incomplete, out the replies
// not yet sent.
struct Client {
    int fd;
    ChamberScpi session;
    std::string in;
    std::string out;
};

// False when the client is to be closed.
bool readFrom(Client& c) {
    char buf[4096];
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        return false;
    if (n < 0)
        return true;
    c.in.append(buf, static_cast<std::size_t>(n));
    for (auto nl = c.in.find('\n'); nl != std::string::npos; nl = c.in.find('\n')) {
        std::string_view line(c.in.data(), nl);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::string reply = c.session.handleLine(line);
        if (!reply.empty())
            c.out += reply + "\n";
        // Erased only now, because line is a view into this buffer while handleLine runs.
        c.in.erase(0, nl + 1);
    }
    return c.in.size() <= ChamberServer::kLongestLine;
}

bool writeTo(Client& c) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an error here instead of a SIGPIPE,
    // which by default ends the process. Only the bytes accepted are erased.
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    c.out.erase(0, static_cast<std::size_t>(n));
    return true;
}

} // namespace

ChamberServer::ChamberServer(Chamber& chamber, std::string identity, int port)
    : m_chamber(chamber), m_identity(std::move(identity)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, kMostClients) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, because close may change errno. The destructor does not run when a
        // constructor throws, so the socket is closed here.
        const int error = errno;
        ::close(m_listen);
        throw std::system_error(error, std::generic_category(),
                                "the chamber cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    m_port = ntohs(address.sin_port);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0) {
        const int error = errno;
        ::close(m_listen);
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
    m_thread = std::thread([this] { run(); });
}

ChamberServer::~ChamberServer() {
    const std::uint64_t one = 1;
    // Makes the eventfd readable, which ends a poll that has no timeout. The descriptors stay open
    // until the thread has been joined.
    [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    ::close(m_wake);
    ::close(m_listen);
}

void ChamberServer::run() {
    std::list<Client> clients;
    for (;;) {
        // Built anew each round: the wake event, the listener, then the clients in list order,
        // which the loop below relies on.
        std::vector<pollfd> fds{{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue; // EINTR
        if (fds[0].revents & POLLIN)
            break;
        auto fd = fds.begin() + 2;
        for (auto c = clients.begin(); c != clients.end(); ++fd) {
            // A reply made by readFrom is sent in the same round; what the socket does not take
            // waits for POLLOUT.
            const bool keep = (!(fd->revents & (POLLIN | POLLHUP | POLLERR)) || readFrom(*c)) &&
                              (c->out.empty() || writeTo(*c));
            if (keep) {
                ++c;
            } else {
                ::close(c->fd);
                c = clients.erase(c);
            }
        }
        if (fds[1].revents & POLLIN) {
            // Accepted after the client loop, since a new client has no entry in fds yet. One too
            // many is accepted and closed, or it would keep waking poll.
            const int taken = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (taken >= 0 && clients.size() >= kMostClients)
                ::close(taken);
            else if (taken >= 0)
                clients.push_back({taken, ChamberScpi(m_chamber, m_identity), {}, {}});
        }
    }
    for (const Client& c : clients)
        ::close(c.fd);
}

std::string visaResource(int port) {
    return "TCPIP::127.0.0.1::" + std::to_string(port) + "::SOCKET";
}

} // namespace probesim

// Broker trouble that a plain broker cannot show, on loopback sockets of the test's own: a listener
// that takes the TCP connection and never answers, one whose queue is full so that the connection
// is never made, and a "broker" that accepts each connection and drops it at once.
#include "Broker.h"
#include "MqttRig.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

const QString kSilencePrefix = QStringLiteral("lab/silence");

// A socket listening on 127.0.0.1:port, closed with the object.
class Listener {
  public:
    Listener(int port, int backlog) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_listening = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_fd, backlog) == 0;
    }
    ~Listener() { close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool listening() const { return m_listening; }
    int fd() const { return m_fd; }
    void close() {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

  private:
    int m_fd;
    bool m_listening = false;
};

// A client connection of the test's own, to fill a listener's queue.
int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

// Without the bounded attempt, the first kind was told after the keep-alive ran out, as
// "(Unknown error)", and the second after the system's connection retries, minutes later.
TEST(MqttSilence, AnAttemptNobodyAnswersIsToldWithinTheLimitInWords) {
    const int acceptsPort = FreeLoopbackPort();
    Listener accepts(acceptsPort, 16); // the system completes the connection; nothing answers
    ASSERT_TRUE(accepts.listening());
    const int fullPort = FreeLoopbackPort();
    Listener full(fullPort, 0);
    ASSERT_TRUE(full.listening());
    const int filler = ConnectTo(fullPort); // the queue's one place; later connections hang
    ASSERT_GE(filler, 0);

    auto toAccepting = StartPublisher(LoopbackOptions(acceptsPort, kSilencePrefix));
    auto toFull = StartPublisher(LoopbackOptions(fullPort, kSilencePrefix));
    ASSERT_TRUE(toAccepting && toFull);
    for (MqttPublisher* publisher : {toAccepting.get(), toFull.get()}) {
        SCOPED_TRACE(publisher == toAccepting.get() ? "accepted, never answered"
                                                    : "never accepted");
        publisher->levelRead(MakeRead(2, ReadStatus::Good, 2.0f));
        NoticeLog notices;
        ASSERT_TRUE(Eventually(
            [&] {
                notices.take(*publisher);
                return !notices.all.isEmpty();
            },
            20s));
        ASSERT_EQ(notices.all.size(), 1) << notices.all.join('\n').toStdString();
        EXPECT_TRUE(notices.all[0].startsWith(
            QStringLiteral("MQTT: cannot reach the broker at mqtt://127.0.0.1:%1 (no answer to "
                           "the connection within 10 s).")
                .arg(publisher == toAccepting.get() ? acceptsPort : fullPort)))
            << notices.all[0].toStdString();
        EXPECT_EQ(publisher->counts().attempts, 1u) << "told only after a second attempt";
    }
    ::close(filler);
}

// Accepts each connection, answers that it is accepted, and drops it.
class FlappingBroker {
  public:
    explicit FlappingBroker(int port) : m_listener(port, 16) {
        m_thread = std::thread([this] { run(); });
    }
    ~FlappingBroker() { stop(); }
    bool listening() const { return m_listener.listening(); }
    int dropped() const { return m_dropped; }
    void stop() {
        if (!m_thread.joinable())
            return;
        ::shutdown(m_listener.fd(), SHUT_RDWR);
        m_thread.join();
        m_listener.close();
    }

  private:
    void run() {
        for (;;) {
            const int fd = ::accept4(m_listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // The whole CONNECT first: closing with it unread would reset the connection before
            // the client has read the acceptance.
            unsigned char header[2] = {};
            if (::recv(fd, header, 2, MSG_WAITALL) == 2 && header[1] < 128) {
                unsigned char body[128];
                ::recv(fd, body, header[1], MSG_WAITALL);
                const unsigned char accepted[] = {0x20, 0x02, 0x00, 0x00};
                if (::send(fd, accepted, sizeof accepted, MSG_NOSIGNAL) == sizeof accepted)
                    ++m_dropped;
            }
            ::close(fd);
        }
    }

    Listener m_listener;
    std::atomic<int> m_dropped{0};
    std::thread m_thread;
};

TEST(MqttSilence, AFlappingBrokerIsToldOnceAndItsReturnWithTheCount) {
    Broker broker;
    auto flapping = std::make_unique<FlappingBroker>(broker.port());
    ASSERT_TRUE(flapping->listening());
    auto publisher = StartPublisher(LoopbackOptions(broker.port(), kSilencePrefix));
    ASSERT_TRUE(publisher);
    publisher->levelRead(MakeRead(3, ReadStatus::Good, 3.0f));
    ASSERT_TRUE(Eventually([&] { return flapping->dropped() >= 3; }, 20s))
        << flapping->dropped() << " attempts " << publisher->counts().attempts << " "
        << publisher->takeNotices().join('\n').toStdString();
    flapping->stop();
    const int dropped = flapping->dropped();
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    ASSERT_TRUE(Eventually([&] { return publisher->counts().delivered == 1; }, 30s));

    NoticeLog notices;
    ASSERT_TRUE(Eventually([&] {
        notices.take(*publisher);
        return notices.count("connected to the broker") == 1;
    })) << notices.all.join('\n').toStdString();
    ASSERT_EQ(notices.all.size(), 2) << notices.all.join('\n').toStdString();
    EXPECT_EQ(notices.count("drops the connection right after accepting it"), 1);
    EXPECT_EQ(notices.count("lost the connection"), 0);
    EXPECT_EQ(notices.count(QStringLiteral("The broker had dropped %1 connections right after "
                                           "accepting it.")
                                .arg(dropped)
                                .toUtf8()
                                .constData()),
              1)
        << notices.all.join('\n').toStdString();
}

} // namespace

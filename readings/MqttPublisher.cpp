#include "MqttPublisher.h"

#include "MqttBackoff.h"
#include "MqttMessage.h"
#include "MqttOutage.h"

#include <QFile>
#include <QMetaObject>
#include <QRandomGenerator>

#include <mosquitto.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_set>

namespace probe {

namespace {

// A broker that stays silent for one and a half times this counts as gone.
constexpr int kKeepAliveSeconds = 15;
// Messages handed to the library and not yet acknowledged by the broker. Few enough that the
// queue, not the library, holds a backlog (so the oldest can be dropped), enough to keep a
// distant broker busy.
constexpr int kInFlight = 32;
// The longest one turn of the library's loop waits for its socket; new messages, the goodbye and
// the keep-alive ping end the wait sooner.
constexpr int kLoopWaitMs = 1000;
// At the end: how long the queue may take to reach the broker and the network thread to stop, in
// all; and the least time the goodbye gets (the acknowledgement of "offline", then the network
// thread's end) on a connection that took all of that to drain.
constexpr std::chrono::seconds kEndLimit{2};
constexpr std::chrono::milliseconds kGoodbyeLimit{250};

// Debian's certificate store, the trusted CAs when the command line names none.
const char* const kSystemCertificates = "/etc/ssl/certs";
const char kOnline[] = "online";
const char kOffline[] = "offline";

std::once_flag g_libraryReady;

// A message waiting for its turn.
struct Pending {
    QByteArray topic;
    QByteArray payload;
};

// "certificate verify failed" out of "OpenSSL Error[0]: error:0A000086:SSL routines::certificate
// verify failed", "host name verification failed" out of "Error: host name verification failed."
QString TlsReason(const char* logLine) {
    QString text = QString::fromUtf8(logLine);
    if (const qsizetype colons = text.lastIndexOf(QLatin1String("::")); colons >= 0)
        text = text.mid(colons + 2);
    else if (text.startsWith(QLatin1String("Error: ")))
        text = text.mid(7);
    text = text.trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString WithoutFullStop(const char* text) {
    QString s = QString::fromUtf8(text);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

} // namespace

// The state shared by the caller's thread, the network thread and the library's callbacks (which
// run on the network thread). One mutex guards it; library calls made under it only queue
// packets, never touch the socket (threaded mode).
class MqttPublisher::Core : public std::enable_shared_from_this<Core> {
  public:
    Core(const MqttOptions& options, MqttNotices notices)
        : m_options(options), m_host(options.host.toUtf8()),
          m_statusTopic(MqttStatusTopic(options.topicPrefix)), m_notices(std::move(notices)),
          m_outage(MqttBrokerText(options)) {}
    ~Core() {
        if (m_mosq)
            mosquitto_destroy(m_mosq);
    }

    QString setUp(const QByteArray& password);
    void run();
    void levelRead(Pending message);
    // Returns whether "offline" and the goodbye are on their way to the broker.
    bool close(std::chrono::steady_clock::time_point deadline);
    bool waitFinished(std::chrono::steady_clock::time_point deadline);
    MqttCounts counts() const;
    QStringList takeNotices();

  private:
    static void onConnect(mosquitto*, void* core, int rc);
    static void onDisconnect(mosquitto*, void* core, int rc);
    static void onPublish(mosquitto*, void* core, int mid);
    static void onLog(mosquitto*, void* core, int level, const char* text);

    void pumpLocked();
    int publishStatusLocked(const char* word); // the message's id
    void tellLocked(const QString& text);
    QString failureNoticeLocked(int rc, int error, const QString& tlsReason);

    const MqttOptions m_options;
    const QByteArray m_host;
    const QByteArray m_statusTopic;
    const MqttNotices m_notices;
    mosquitto* m_mosq = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Pending> m_queue;
    int m_inFlight = 0;      // readings handed to the library, not yet acknowledged
    bool m_settling = false; // a new connection still resends the old connection's readings
    std::unordered_set<int> m_statusMids;
    MqttCounts m_counts;
    bool m_connected = false;
    bool m_connecting = true; // an attempt is under way (or about to be) and no answer came yet
    bool m_accepted = false;  // the broker accepted this connection
    int m_refusal = 0;        // the broker's answer when it refused
    bool m_stopping = false;  // the owner is gone: no more publishing, no more notices
    bool m_finished = false;
    QStringList m_noticeList;
    MqttOutage m_outage;

    // Log lines come on whichever thread calls the library, the caller's one included while it
    // holds m_mutex: this lock is taken alone or after m_mutex, never before it.
    std::mutex m_logMutex;
    QString m_tlsReason;
};

QString MqttPublisher::Core::setUp(const QByteArray& password) {
    // A name the broker's log shows, unique per run: "probe-console-" and eight hex digits, within
    // the 23 characters every MQTT 3.1.1 broker takes.
    const QByteArray clientId =
        "probe-console-" +
        QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    m_mosq = mosquitto_new(clientId.constData(), true, this);
    if (!m_mosq)
        return QStringLiteral("cannot make an MQTT client: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // The loop runs on our own thread: publish() from the caller's thread then only queues.
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_max_inflight_messages_set(m_mosq, kInFlight);
    if (mosquitto_will_set(m_mosq, m_statusTopic.constData(), int(std::strlen(kOffline)), kOffline,
                           1, true) != MOSQ_ERR_SUCCESS)
        return QStringLiteral("the topic prefix \"%1\" cannot carry MQTT messages")
            .arg(m_options.topicPrefix);
    if (!m_options.user.isEmpty()) {
        const QByteArray user = m_options.user.toUtf8();
        if (mosquitto_username_pw_set(m_mosq, user.constData(),
                                      password.isEmpty() ? nullptr : password.constData()) !=
            MOSQ_ERR_SUCCESS)
            return QStringLiteral("the broker's user name cannot be used");
    }
    if (m_options.tls) {
        const QByteArray caFile = QFile::encodeName(m_options.caFile);
        if (mosquitto_tls_set(m_mosq, caFile.isEmpty() ? nullptr : caFile.constData(),
                              caFile.isEmpty() ? kSystemCertificates : nullptr, nullptr, nullptr,
                              nullptr) != MOSQ_ERR_SUCCESS)
            return caFile.isEmpty()
                       ? QStringLiteral("cannot use the system's certificates in %1")
                             .arg(QString::fromLatin1(kSystemCertificates))
                       : QStringLiteral("cannot read the CA file %1").arg(m_options.caFile);
        mosquitto_tls_insecure_set(m_mosq, false);
    }
    mosquitto_connect_callback_set(m_mosq, &Core::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &Core::onDisconnect);
    mosquitto_publish_callback_set(m_mosq, &Core::onPublish);
    mosquitto_log_callback_set(m_mosq, &Core::onLog);
    return {};
}

// The network thread: connect, run the library's loop until the connection ends, wait, again.
// libmosquitto's own thread (mosquitto_loop_start) cannot be used: it never retries when the first
// attempt fails, and it ends for good after a failed TLS check.
void MqttPublisher::Core::run() {
    pthread_setname_np(pthread_self(), "probe-mqtt");
    MqttBackoff backoff;
    bool first = true;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
            m_accepted = false;
            m_refusal = 0;
            m_connecting = true;
            ++m_counts.attempts;
        }
        {
            std::lock_guard log(m_logMutex);
            m_tlsReason.clear();
        }
        errno = 0;
        int rc =
            first ? mosquitto_connect(m_mosq, m_host.constData(), m_options.port, kKeepAliveSeconds)
                  : mosquitto_reconnect(m_mosq);
        int error = errno;
        first = false;
        if (rc == MOSQ_ERR_SUCCESS) {
            {
                // Stopped while connecting: the socket closes with the client.
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
            }
            do {
                rc = mosquitto_loop(m_mosq, kLoopWaitMs, 1);
            } while (rc == MOSQ_ERR_SUCCESS);
            error = errno;
        }
        QString tlsReason;
        {
            std::lock_guard log(m_logMutex);
            tlsReason = m_tlsReason;
        }
        std::unique_lock lock(m_mutex);
        m_connected = false;
        if (m_stopping)
            break;
        if (m_accepted) {
            backoff.reset();
            tellLocked(m_outage.connectionLost(m_counts.dropped));
        } else {
            tellLocked(failureNoticeLocked(rc, error, tlsReason));
        }
        // The attempt is over once its failure has been told: an end waiting for it has the
        // notice to give.
        m_connecting = false;
        m_changed.notify_all();
        m_changed.wait_for(lock, backoff.next(), [this] { return m_stopping; });
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

QString MqttPublisher::Core::failureNoticeLocked(int rc, int error, const QString& tlsReason) {
    if (m_refusal != 0)
        return m_outage.attemptFailed(MqttTrouble::Refused,
                                      WithoutFullStop(mosquitto_connack_string(m_refusal)),
                                      m_counts.dropped);
    if (rc == MOSQ_ERR_TLS)
        return m_outage.attemptFailed(MqttTrouble::TlsCheck,
                                      tlsReason.isEmpty() ? QStringLiteral("TLS handshake failed")
                                                          : tlsReason,
                                      m_counts.dropped);
    QString detail;
    if (rc == MOSQ_ERR_ERRNO && error != 0)
        detail = QString::fromLocal8Bit(std::strerror(error));
    else if (rc == MOSQ_ERR_EAI)
        detail = QStringLiteral("host name not found");
    else
        detail = WithoutFullStop(mosquitto_strerror(rc));
    return m_outage.attemptFailed(MqttTrouble::Unreachable, detail, m_counts.dropped);
}

void MqttPublisher::Core::levelRead(Pending message) {
    std::lock_guard lock(m_mutex);
    ++m_counts.reads;
    if (m_queue.size() >= kQueueLimit) {
        m_queue.pop_front();
        ++m_counts.dropped;
    }
    m_queue.push_back(std::move(message));
    pumpLocked();
}

// Hands queued readings to the library while the window of unacknowledged ones has room. After
// a reconnection it waits until the library has resent what the old connection left
// unacknowledged, so that a probe's older reading never lands after its newer one.
void MqttPublisher::Core::pumpLocked() {
    while (m_connected && !m_settling && !m_stopping && m_inFlight < kInFlight &&
           !m_queue.empty()) {
        const Pending message = std::move(m_queue.front());
        m_queue.pop_front();
        const int rc =
            mosquitto_publish(m_mosq, nullptr, message.topic.constData(),
                              int(message.payload.size()), message.payload.constData(), 1, true);
        // Without a connection the library keeps a QoS 1 message and sends it on reconnecting.
        if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN)
            ++m_inFlight;
        else
            ++m_counts.dropped;
        if (rc == MOSQ_ERR_NO_CONN)
            break;
    }
}

int MqttPublisher::Core::publishStatusLocked(const char* word) {
    int mid = 0;
    const int rc = mosquitto_publish(m_mosq, &mid, m_statusTopic.constData(),
                                     int(std::strlen(word)), word, 1, true);
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN)
        m_statusMids.insert(mid);
    return mid;
}

void MqttPublisher::Core::tellLocked(const QString& text) {
    if (text.isEmpty() || m_stopping)
        return;
    m_noticeList.append(text);
    if (m_notices.context && m_notices.show) {
        QMetaObject::invokeMethod(
            m_notices.context,
            [weak = weak_from_this()] {
                if (const auto core = weak.lock())
                    for (const QString& notice : core->takeNotices())
                        core->m_notices.show(notice);
            },
            Qt::QueuedConnection);
    }
}

void MqttPublisher::Core::onConnect(mosquitto*, void* self, int rc) {
    Core& core = *static_cast<Core*>(self);
    std::lock_guard lock(core.m_mutex);
    if (rc != 0) {
        core.m_refusal = rc;
        return;
    }
    core.m_accepted = true;
    core.m_connected = true;
    core.m_connecting = false;
    core.m_changed.notify_all();
    if (core.m_stopping)
        return;
    core.publishStatusLocked(kOnline);
    core.m_settling = core.m_inFlight > 0;
    core.tellLocked(core.m_outage.connected(core.m_counts.dropped));
    core.pumpLocked();
}

void MqttPublisher::Core::onDisconnect(mosquitto*, void* self, int) {
    Core& core = *static_cast<Core*>(self);
    std::lock_guard lock(core.m_mutex);
    core.m_connected = false;
    core.m_changed.notify_all();
}

void MqttPublisher::Core::onPublish(mosquitto*, void* self, int mid) {
    Core& core = *static_cast<Core*>(self);
    std::lock_guard lock(core.m_mutex);
    if (core.m_statusMids.erase(mid) == 0) {
        --core.m_inFlight;
        ++core.m_counts.delivered;
    }
    if (core.m_inFlight == 0)
        core.m_settling = false;
    core.pumpLocked();
    core.m_changed.notify_all();
}

// Keeps the first error of a connection attempt: the reason a TLS check failed.
void MqttPublisher::Core::onLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR)
        return;
    Core& core = *static_cast<Core*>(self);
    std::lock_guard log(core.m_logMutex);
    if (core.m_tlsReason.isEmpty())
        core.m_tlsReason = TlsReason(text);
}

bool MqttPublisher::Core::close(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    // A connection still being made is waited for too: a short run ends before the broker answers.
    m_changed.wait_until(lock, deadline, [this] {
        return (!m_connected && !m_connecting) || (m_queue.empty() && m_inFlight == 0);
    });
    m_stopping = true;
    // Notices still on their way to a window would come after its owner: dropped. Without a
    // window the owner takes what is left after the end (probe-cli prints it).
    if (m_notices.context)
        m_noticeList.clear();
    if (m_connected) {
        const int offline = publishStatusLocked(kOffline);
        // The goodbye waits for the broker's acknowledgement of "offline": a socket closed with
        // that acknowledgement unread is reset, a reset can lose the goodbye on its way in, and
        // the broker then sends the last will, a second "offline".
        m_changed.wait_until(lock,
                             std::max(deadline, std::chrono::steady_clock::now() + kGoodbyeLimit),
                             [&] { return !m_connected || !m_statusMids.contains(offline); });
    }
    // Queues the goodbye and wakes the loop; the loop ends when it has gone out.
    mosquitto_disconnect(m_mosq);
    m_changed.notify_all();
    return m_connected;
}

bool MqttPublisher::Core::waitFinished(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_until(lock, deadline, [this] { return m_finished; });
}

MqttCounts MqttPublisher::Core::counts() const {
    std::lock_guard lock(m_mutex);
    MqttCounts counts = m_counts;
    counts.connected = m_connected;
    return counts;
}

QStringList MqttPublisher::Core::takeNotices() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_noticeList, {});
}

std::unique_ptr<MqttPublisher> MqttPublisher::Start(const MqttOptions& options, QByteArray password,
                                                    MqttNotices notices, QString& error) {
    if (!password.isEmpty() && options.user.isEmpty()) {
        error = QStringLiteral("PROBE_CONSOLE_MQTT_PASSWORD is set, but the broker URL names no "
                               "user: mqtt://USER@host");
        return {};
    }
    std::call_once(g_libraryReady, [] { mosquitto_lib_init(); });
    auto core = std::make_shared<Core>(options, std::move(notices));
    error = core->setUp(password);
    if (!error.isEmpty())
        return {};
    std::unique_ptr<MqttPublisher> publisher(new MqttPublisher(core, options.topicPrefix));
    publisher->m_network = std::thread([core] { core->run(); });
    return publisher;
}

MqttPublisher::MqttPublisher(std::shared_ptr<Core> core, QString topicPrefix)
    : m_core(std::move(core)), m_topicPrefix(std::move(topicPrefix)) {}

MqttPublisher::~MqttPublisher() {
    programEnds();
}

void MqttPublisher::programEnds() {
    // Once only: the thread is joined or let go below.
    if (!m_network.joinable())
        return;
    using std::chrono::steady_clock;
    const steady_clock::time_point deadline = steady_clock::now() + kEndLimit;
    const bool goodbye = m_core->close(deadline);
    // A thread still inside a connection attempt to an unanswering host finishes on its own,
    // holding the shared state; the program does not wait for it beyond the end's limit.
    if (m_core->waitFinished(goodbye ? std::max(deadline, steady_clock::now() + kGoodbyeLimit)
                                     : deadline))
        m_network.join();
    else
        m_network.detach();
}

void MqttPublisher::levelRead(const LevelRead& read) {
    m_core->levelRead({MqttReadingTopic(m_topicPrefix, read.address), MqttReadingMessage(read)});
}

void MqttPublisher::publish(QByteArray topic, QByteArray payload) {
    m_core->levelRead({std::move(topic), std::move(payload)});
}

MqttCounts MqttPublisher::counts() const {
    return m_core->counts();
}

QStringList MqttPublisher::takeNotices() {
    return m_core->takeNotices();
}

} // namespace probe

#include "mqtt/MqttPublisher.h"

#include "mqtt/MqttCaFile.h"
#include "mqtt/MqttMessage.h"
#include "mqtt/MqttSession.h"

#include <QFile>
#include <QMetaObject>
#include <QRandomGenerator>

#include <mosquitto.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace probe {

namespace {

// A broker that stays silent for one and a half times this counts as gone.
constexpr int kKeepAliveSeconds = 15;
// The longest one turn of the library's loop waits for its socket.
constexpr long kLoopWaitMs = 1000;
// The longest the network thread sleeps between events without a connection.
constexpr std::chrono::seconds kIdleWait{60};

// Debian's certificate store, the trusted CAs when the command line names none.
const char* const kSystemCertificates = "/etc/ssl/certs";
const char kOffline[] = "offline";

std::once_flag g_libraryReady;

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

// Why an attempt ended, in words, for the library's codes that are not the system's.
QString FailureText(int rc) {
    switch (rc) {
    case MOSQ_ERR_EAI:
        return QStringLiteral("host name not found");
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("the broker closed the connection before accepting it");
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("no answer to the connection");
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_MALFORMED_PACKET:
        return QStringLiteral("the other side does not speak MQTT");
    case MOSQ_ERR_ERRNO:
        return QStringLiteral("a network error");
    default:
        return QStringLiteral("error %1 of the MQTT library: %2")
            .arg(rc)
            .arg(WithoutFullStop(mosquitto_strerror(rc)));
    }
}

} // namespace

// Carries the session over libmosquitto. The session is shared by the caller's thread, the
// network thread and the library's callbacks (which run on the network thread); one mutex guards
// it. Library calls made under it only queue packets, never touch the socket (threaded mode).
class MqttPublisher::Core : public std::enable_shared_from_this<Core> {
  public:
    Core(const MqttOptions& options, MqttNotices notices)
        : m_options(options), m_host(options.host.toUtf8()),
          m_statusTopic(MqttStatusTopic(options.topicPrefix)), m_notices(std::move(notices)),
          m_session(MqttBrokerText(options).toStdString(), m_statusTopic.toStdString()) {}
    ~Core() {
        if (m_mosq)
            mosquitto_destroy(m_mosq);
    }

    QString setUp(const QByteArray& password);
    void run();
    void start();
    void levelRead(MqttOutgoing message);
    void endAsked();
    bool waitFinished(std::chrono::steady_clock::time_point deadline);
    MqttCounts counts() const;
    QStringList takeNotices();

  private:
    static void onConnect(mosquitto*, void* core, int rc);
    static void onPublish(mosquitto*, void* core, int mid);
    static void onLog(mosquitto*, void* core, int level, const char* text);

    // Does what the session asks for.
    void carryOutLocked(MqttSteps steps);
    // One connection attempt, the lock let go while the library connects.
    void connect(std::unique_lock<std::mutex>& lock);
    // One turn of the library's loop, the lock let go meanwhile; false when the connection ended.
    bool loopOnce(std::unique_lock<std::mutex>& lock);
    void failedLocked(int rc, int error);

    const MqttOptions m_options;
    const QByteArray m_host;
    const QByteArray m_statusTopic;
    const MqttNotices m_notices;
    mosquitto* m_mosq = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    MqttSession m_session;
    std::unordered_map<int, std::uint64_t> m_ids; // the library's message ids, the session's
    bool m_firstAttempt = true;
    bool m_wantConnect = false;
    bool m_socket = false;    // an attempt or a connection is under way in the library
    bool m_abandoned = false; // ... which the session has given up: its end is not news
    int m_refusal = 0;        // the broker's answer when it refused
    bool m_finished = false;  // the network thread is done
    QStringList m_noticeList;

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
    mosquitto_max_inflight_messages_set(m_mosq, MqttSession::kInFlight);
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
        if (!m_options.caFile.isEmpty())
            if (QString error = MqttCaFileError(m_options.caFile); !error.isEmpty())
                return error;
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
    mosquitto_publish_callback_set(m_mosq, &Core::onPublish);
    mosquitto_log_callback_set(m_mosq, &Core::onLog);
    return {};
}

// The network thread: runs the library's loop while a connection is under way and otherwise
// sleeps until the session's next deadline or a new event. libmosquitto's own thread
// (mosquitto_loop_start) cannot be used: it never retries when the first attempt fails, and it
// ends for good after a failed TLS check.
void MqttPublisher::Core::run() {
    pthread_setname_np(pthread_self(), "probe-mqtt");
    std::unique_lock lock(m_mutex);
    for (;;) {
        carryOutLocked(m_session.timePassed(std::chrono::steady_clock::now()));
        if (m_wantConnect) {
            m_wantConnect = false;
            connect(lock);
        } else if (m_socket) {
            loopOnce(lock);
        } else if (m_session.finished()) {
            break;
        } else {
            const auto now = std::chrono::steady_clock::now();
            m_changed.wait_until(lock, std::min(m_session.nextDeadline(), now + kIdleWait));
        }
    }
    m_finished = true;
    m_changed.notify_all();
}

void MqttPublisher::Core::connect(std::unique_lock<std::mutex>& lock) {
    m_refusal = 0;
    const bool first = std::exchange(m_firstAttempt, false);
    lock.unlock();
    {
        std::lock_guard log(m_logMutex);
        m_tlsReason.clear();
    }
    errno = 0;
    // Without waiting for the TCP connection: the session bounds the whole attempt, where a
    // blocking connect to a silent network would wait out the system's retries (minutes).
    const int rc = first ? mosquitto_connect_async(m_mosq, m_host.constData(), m_options.port,
                                                   kKeepAliveSeconds)
                         : mosquitto_reconnect_async(m_mosq);
    const int error = errno;
    lock.lock();
    // Ended while connecting: the socket closes with the client.
    if (rc == MOSQ_ERR_SUCCESS)
        m_socket = !m_session.finished();
    else
        failedLocked(rc, error);
}

bool MqttPublisher::Core::loopOnce(std::unique_lock<std::mutex>& lock) {
    using namespace std::chrono;
    // The loop waits for its socket up to a second, or to the session's next deadline; new
    // messages, the goodbye and the keep-alive ping end the wait sooner.
    const auto untilDeadline =
        duration_cast<milliseconds>(m_session.nextDeadline() - steady_clock::now());
    const int waitMs = int(std::clamp<milliseconds::rep>(untilDeadline.count(), 1, kLoopWaitMs));
    lock.unlock();
    errno = 0;
    const int rc = mosquitto_loop(m_mosq, waitMs, 1);
    const int error = errno;
    lock.lock();
    if (rc == MOSQ_ERR_SUCCESS)
        return true;
    m_socket = false;
    if (std::exchange(m_abandoned, false))
        return false;
    if (m_session.isConnected())
        carryOutLocked(m_session.lost(steady_clock::now()));
    else
        failedLocked(rc, error);
    return false;
}

void MqttPublisher::Core::failedLocked(int rc, int error) {
    QString tlsReason;
    {
        std::lock_guard log(m_logMutex);
        tlsReason = m_tlsReason;
    }
    MqttTrouble trouble = MqttTrouble::Unreachable;
    QString detail;
    if (m_refusal != 0) {
        trouble = MqttTrouble::Refused;
        detail = WithoutFullStop(mosquitto_connack_string(m_refusal));
    } else if (rc == MOSQ_ERR_TLS) {
        trouble = MqttTrouble::TlsCheck;
        detail = tlsReason.isEmpty() ? QStringLiteral("TLS handshake failed") : tlsReason;
    } else if (rc == MOSQ_ERR_ERRNO && error != 0) {
        detail = QString::fromLocal8Bit(std::strerror(error));
    } else {
        detail = FailureText(rc);
    }
    carryOutLocked(
        m_session.attemptFailed(trouble, detail.toStdString(), std::chrono::steady_clock::now()));
}

void MqttPublisher::Core::carryOutLocked(MqttSteps steps) {
    const auto now = std::chrono::steady_clock::now();
    for (MqttPublish& p : steps.publish) {
        int mid = 0;
        const MqttOutgoing& m = p.message;
        const int rc = mosquitto_publish(m_mosq, &mid, m.topic.c_str(), int(m.payload.size()),
                                         m.payload.data(), 1, true);
        // Without a connection the library keeps a QoS 1 message and sends it on reconnecting.
        if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN)
            m_ids[mid] = p.id;
        else
            carryOutLocked(m_session.rejected(p.id, now));
    }
    if (steps.drop && m_socket) {
        // The library's next turn finds the socket shut and closes it; the session knows already.
        ::shutdown(mosquitto_socket(m_mosq), SHUT_RDWR);
        m_abandoned = true;
    }
    if (steps.connect)
        m_wantConnect = true;
    if (steps.disconnect) {
        // Queues the goodbye and wakes the loop; the loop ends when it has gone out.
        mosquitto_disconnect(m_mosq);
    }
    for (const std::string& notice : steps.notices) {
        m_noticeList.append(QString::fromStdString(notice));
        if (m_notices.context && m_notices.show) {
            QMetaObject::invokeMethod(
                m_notices.context,
                [weak = weak_from_this()] {
                    if (const auto core = weak.lock())
                        for (const QString& text : core->takeNotices())
                            core->m_notices.show(text);
                },
                Qt::QueuedConnection);
        }
    }
    // Notices still on their way to a window would come after its owner: dropped. Without a
    // window the owner takes what is left after the end (probe-cli prints it).
    if (m_session.finished() && m_notices.context)
        m_noticeList.clear();
    m_changed.notify_all();
}

void MqttPublisher::Core::onConnect(mosquitto*, void* self, int rc) {
    Core& core = *static_cast<Core*>(self);
    std::lock_guard lock(core.m_mutex);
    if (rc != 0) {
        core.m_refusal = rc;
        return;
    }
    core.carryOutLocked(core.m_session.connected(std::chrono::steady_clock::now()));
}

void MqttPublisher::Core::onPublish(mosquitto*, void* self, int mid) {
    Core& core = *static_cast<Core*>(self);
    std::lock_guard lock(core.m_mutex);
    const auto found = core.m_ids.find(mid);
    if (found == core.m_ids.end())
        return;
    const std::uint64_t id = found->second;
    core.m_ids.erase(found);
    core.carryOutLocked(core.m_session.acknowledged(id, std::chrono::steady_clock::now()));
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

void MqttPublisher::Core::start() {
    std::lock_guard lock(m_mutex);
    carryOutLocked(m_session.start(std::chrono::steady_clock::now()));
}

void MqttPublisher::Core::levelRead(MqttOutgoing message) {
    std::lock_guard lock(m_mutex);
    carryOutLocked(m_session.read(std::move(message), std::chrono::steady_clock::now()));
}

void MqttPublisher::Core::endAsked() {
    std::lock_guard lock(m_mutex);
    carryOutLocked(m_session.endAsked(std::chrono::steady_clock::now()));
}

bool MqttPublisher::Core::waitFinished(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_until(lock, deadline, [this] { return m_finished; });
}

MqttCounts MqttPublisher::Core::counts() const {
    std::lock_guard lock(m_mutex);
    const MqttSessionCounts& c = m_session.counts();
    return {c.reads, c.delivered, c.dropped, c.attempts, m_session.isConnected()};
}

QStringList MqttPublisher::Core::takeNotices() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_noticeList, {});
}

std::unique_ptr<MqttPublisher> MqttPublisher::Start(const MqttOptions& options, QByteArray password,
                                                    MqttNotices notices, QString& error,
                                                    std::shared_future<void> after) {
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
    // The first attempt is under way from here: an end that comes before the thread runs waits
    // for it.
    core->start();
    publisher->m_network = std::thread([core, after = std::move(after)] {
        if (after.valid())
            after.wait();
        core->run();
    });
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
    m_core->endAsked();
    // The session ends within its limits; a thread still inside a connection attempt to an
    // unanswering host finishes on its own, holding the shared state, and the program does not
    // wait for it beyond them.
    const auto limit = MqttSession::kEndLimit + 2 * MqttSession::kGoodbyeLimit;
    if (m_core->waitFinished(std::chrono::steady_clock::now() + limit))
        m_network.join();
    else
        m_network.detach();
}

void MqttPublisher::levelRead(const LevelRead& read) {
    m_core->levelRead({MqttReadingTopic(m_topicPrefix, read.address).toStdString(),
                       MqttReadingMessage(read).toStdString()});
}

void MqttPublisher::publish(const QByteArray& topic, const QByteArray& payload) {
    m_core->levelRead({topic.toStdString(), payload.toStdString()});
}

MqttCounts MqttPublisher::counts() const {
    return m_core->counts();
}

QStringList MqttPublisher::takeNotices() {
    return m_core->takeNotices();
}

} // namespace probe

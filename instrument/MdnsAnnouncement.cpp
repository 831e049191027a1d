/*
 * Publishes one service entry through avahi-daemon and keeps it up while names collide or the
 * daemon restarts. Start builds the object and connects; from then on avahi's callbacks drive the
 * work: a running client leads to publish, an established group sets m_announced, and a collision
 * picks the next name and publishes again. The callbacks change m_client and m_group, so the
 * destructor stops the thread before it frees anything. The group belongs to the client and goes
 * when the client is freed.
 */
#include "instrument/MdnsAnnouncement.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <cstdint>

namespace probe {

namespace {

QString AvahiText(int error) {
    return QString::fromUtf8(avahi_strerror(error)).toLower();
}

// A name taken on this host (two programs announcing at once) is taken over by the next one.
constexpr int kNamesTried = 10;

} // namespace

// Static, since avahi takes plain C function pointers; the object comes back through `self`.
struct MdnsCallbacks {
    static void ClientChanged(AvahiClient* client, AvahiClientState state, void* self);
    static void GroupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
};

std::unique_ptr<MdnsAnnouncement>
MdnsAnnouncement::Start(const QString& name, int port, std::function<void(const QString&)> tell) {
    std::unique_ptr<MdnsAnnouncement> announcement(new MdnsAnnouncement(name, port, tell));
    // On failure the pointer destroys the half-made object, whose destructor frees what connect
    // had got so far.
    if (!announcement->connect())
        return nullptr;
    return announcement;
}

MdnsAnnouncement::MdnsAnnouncement(const QString& name, int port,
                                   std::function<void(const QString&)> tell)
    : m_name(name.toUtf8()), m_port(port), m_tell(std::move(tell)) {}

bool MdnsAnnouncement::connect() {
    m_poll = avahi_threaded_poll_new();
    if (!m_poll) {
        tellOnce(QStringLiteral("cannot start avahi's thread"));
        return false;
    }
    // The client is made before the thread starts, so this thread needs no avahi lock while
    // m_client is being set.
    if (!connectClient())
        return false;
    if (avahi_threaded_poll_start(m_poll) < 0) {
        tellOnce(QStringLiteral("cannot start avahi's thread"));
        return false;
    }
    return true;
}

bool MdnsAnnouncement::connectClient() {
    int error = 0;
    // NO_FAIL: without a daemon the client waits for one, and announces once it comes.
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL,
                                &MdnsCallbacks::ClientChanged, this, &error);
    if (!m_client)
        tellOnce(QStringLiteral("avahi: %1").arg(AvahiText(error)));
    return m_client != nullptr;
}

MdnsAnnouncement::~MdnsAnnouncement() {
    // Stopping first means no callback can run during the freeing. The client uses the poll and so
    // goes before it; the null checks cover a connect that broke off early.
    if (m_poll)
        avahi_threaded_poll_stop(m_poll);
    if (m_client)
        avahi_client_free(m_client); // its group with it: the service is withdrawn
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
}

// Sends a line at each call; only the waiting notice is held to one, by m_toldWaiting.
void MdnsAnnouncement::tellOnce(const QString& text) {
    if (m_tell)
        m_tell(
            QStringLiteral("the SCPI server is not announced on the network (mDNS): %1").arg(text));
}

// On avahi's thread, the first time inside avahi_client_new: the client is the one handed in.
void MdnsCallbacks::ClientChanged(AvahiClient* client, AvahiClientState state, void* self) {
    auto& me = *static_cast<MdnsAnnouncement*>(self);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        me.publish(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host's own name is being settled: announce again once it is.
        if (me.m_group)
            avahi_entry_group_reset(me.m_group);
        me.m_announced = false;
        break;
    case AVAHI_CLIENT_CONNECTING:
        // Never set back, so a daemon that goes away later is not reported as waiting a second
        // time.
        if (!me.m_toldWaiting) {
            me.m_toldWaiting = true;
            me.tellOnce(QStringLiteral("avahi-daemon is not running; it will be once the daemon "
                                       "starts"));
        }
        break;
    case AVAHI_CLIENT_FAILURE:
        me.m_announced = false;
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            // The daemon went away (a restart): wait for the next one, as avahi advises.
            avahi_client_free(client);
            // Freed with the client. It must be null before connectClient, whose first callback
            // may already publish and would otherwise use the dead group.
            me.m_group = nullptr;
            me.m_client = nullptr;
            me.connectClient();
        } else {
            me.tellOnce(QStringLiteral("avahi: %1").arg(AvahiText(avahi_client_errno(client))));
        }
        break;
    default:
        break;
    }
}

void MdnsCallbacks::GroupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    auto& me = *static_cast<MdnsAnnouncement*>(self);
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        // Only here is the service really up: a successful commit in publish merely starts the
        // registration.
        me.m_announced = true;
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Another host took the name: the next one, as avahi names them.
        me.takeNextName();
        me.m_announced = false;
        me.publish(avahi_entry_group_get_client(group));
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        me.m_announced = false;
        me.tellOnce(QStringLiteral("avahi: %1")
                        .arg(AvahiText(avahi_client_errno(avahi_entry_group_get_client(group)))));
        break;
    default:
        break;
    }
}

// Turns "bench" into "bench #2", and that into "bench #3". The assignment copies the text, so
// avahi's buffer can be freed at once.
void MdnsAnnouncement::takeNextName() {
    char* next = avahi_alternative_service_name(m_name.constData());
    m_name = next;
    avahi_free(next);
}

// May run many times for one object: the group is made on the first call and used again until its
// client is freed.
void MdnsAnnouncement::publish(AvahiClient* client) {
    if (!m_group) {
        m_group = avahi_entry_group_new(client, &MdnsCallbacks::GroupChanged, this);
        if (!m_group) {
            tellOnce(QStringLiteral("avahi: %1").arg(AvahiText(avahi_client_errno(client))));
            return;
        }
    }
    // Empties the group, so that publishing again does not add the service to an entry already
    // there.
    avahi_entry_group_reset(m_group);
    // Starts as a collision only to enter the loop. A collision reported here is with a name on
    // this host; one with another host arrives later, in GroupChanged.
    int added = AVAHI_ERR_COLLISION;
    for (int tries = 0; tries < kNamesTried && added == AVAHI_ERR_COLLISION; ++tries) {
        added = avahi_entry_group_add_service(
            m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name.constData(),
            kServiceType, nullptr, nullptr, static_cast<std::uint16_t>(m_port), nullptr);
        if (added == AVAHI_ERR_COLLISION)
            takeNextName();
    }
    if (added < 0 || avahi_entry_group_commit(m_group) < 0)
        tellOnce(QStringLiteral("avahi: %1").arg(AvahiText(avahi_client_errno(client))));
}

} // namespace probe

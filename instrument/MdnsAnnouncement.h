#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;

namespace probe {

// The instrument server said on the local network over mDNS (DNS-SD) as a `_scpi-raw._tcp`
// service, through avahi-daemon, so that test software browsing for instruments finds it. The
// announcement lasts as long as the object (avahi withdraws it when the program ends, however
// it ends). Runs on avahi's own thread. Without a daemon it waits for one, and says so once; a
// name another host holds is changed as avahi does ("probe-console on bench-7 #2").
class MdnsAnnouncement {
  public:
    static constexpr char kServiceType[] = "_scpi-raw._tcp";

    // `tell`: one line when it cannot announce now, or not at all; called on avahi's thread.
    // Null when avahi's client cannot even start (the reason told).
    static std::unique_ptr<MdnsAnnouncement> Start(const QString& name, int port,
                                                   std::function<void(const QString&)> tell);
    ~MdnsAnnouncement();
    MdnsAnnouncement(const MdnsAnnouncement&) = delete;
    MdnsAnnouncement& operator=(const MdnsAnnouncement&) = delete;

    // Whether the daemon has established it.
    bool announced() const { return m_announced.load(); }

  private:
    friend struct MdnsCallbacks; // avahi's callbacks, in the source

    MdnsAnnouncement(const QString& name, int port, std::function<void(const QString&)> tell);
    bool connect();
    bool connectClient();
    void publish(AvahiClient* client);
    void takeNextName();
    void tellOnce(const QString& text);

    QByteArray m_name; // UTF-8, as avahi takes it; changed on a collision
    const int m_port;
    std::function<void(const QString&)> m_tell;
    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    AvahiEntryGroup* m_group = nullptr;
    std::atomic<bool> m_announced{false};
    bool m_toldWaiting = false;
};

} // namespace probe

#pragma once

// An avahi-daemon of the test's own: a system D-Bus of its own in a folder of the test, and the
// daemon on it, in a mount namespace of its own (so that its pid file and socket under
// /run/avahi-daemon are its own, beside any daemon of the machine), announcing on loopback only
// under a host name of the test's. Both are ended with the object, by their process ids.
#include "WorkDir.h"

#include <QProcess>
#include <QString>

namespace probe::test {

class PrivateAvahi {
  public:
    PrivateAvahi();
    ~PrivateAvahi();
    PrivateAvahi(const PrivateAvahi&) = delete;
    PrivateAvahi& operator=(const PrivateAvahi&) = delete;

    // Empty when the daemon runs; otherwise why it could not (no avahi-daemon installed, no
    // namespace to be had...), for a test to skip with.
    const QString& trouble() const { return m_trouble; }
    // DBUS_SYSTEM_BUS_ADDRESS for the programs that announce and browse.
    QString busAddress() const;
    // What avahi-browse finds of a service type now, resolved, one line each
    // ("=;lo;IPv4;NAME;_scpi-raw._tcp;local;HOST;127.0.0.1;5025;").
    QStringList browse(const QString& type) const;

  private:
    bool waitForDaemon();

    WorkDir m_dir;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_trouble;
};

} // namespace probe::test

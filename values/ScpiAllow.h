#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

struct sockaddr;

namespace probe {

// Networks of clients: those the instrument server takes (its allow list), those that may change
// something (its control list). A default list names none and takes every client; a list written
// out takes those of its networks, and a blank one nobody. A client the allow list refuses is
// closed as it connects, with one error line, and never takes a client's place.
class ScpiAllowList {
  public:
    ScpiAllowList() = default; // every client
    static ScpiAllowList Nobody();

    // "192.168.1.0/24,10.1.2.3,fd00::/8": IPv4 or IPv6 addresses (an IPv6 one may stand in
    // brackets), each with the number of leading bits that count after "/" (all of them without);
    // separated by commas, blanks around them taken off. A blank text names no network: nobody
    // (an allow list that the programs refuse, a control list that lets nobody change anything).
    // The reason as text when a part cannot be used; host names are not taken.
    static std::variant<ScpiAllowList, QString> Parse(const QString& text);

    bool everyone() const { return m_everyone; }
    bool nobody() const { return !m_everyone && m_networks.empty(); }
    // Whether a client at `peer` (an AF_INET or AF_INET6 address) is in. An IPv4 client is in an
    // IPv4 network by its address and in an IPv6 one by its mapped address (::ffff:0:0/96 takes
    // every IPv4 client, ::ffff:127.0.0.1 the loopback one), whichever socket it came through.
    bool allows(const sockaddr* peer) const;
    // "192.168.1.0/24,10.1.2.3", as parsed (the host bits under the prefix kept as written);
    // empty for every client and for nobody.
    QString text() const { return m_parts.join(QLatin1Char(',')); }

    bool operator==(const ScpiAllowList& other) const {
        return m_everyone == other.m_everyone && text() == other.text();
    }

  private:
    struct Network {
        QByteArray address; // 4 or 16 bytes, network order
        int prefix = 0;     // leading bits that count
    };
    bool matches(const QByteArray& address) const;

    bool m_everyone = true;
    std::vector<Network> m_networks;
    QStringList m_parts;
};

// The address of a peer as people write it: "10.1.2.3", "::1"; IPv4 mapped into IPv6 as IPv4.
QString PeerText(const sockaddr* peer);

} // namespace probe

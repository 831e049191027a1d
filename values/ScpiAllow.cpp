/*
 * Decides which clients belong to a written list of networks. Parse turns each part of the text
 * into address bytes in network order and a prefix length; allows brings the peer's socket address
 * into the same form, and matches compares the two bit by bit. IPv4 addresses are held as 4 bytes
 * and IPv6 ones as 16, so the length alone tells the families apart. One part that cannot be used
 * refuses the whole text.
 */
#include "values/ScpiAllow.h"

#include "values/WholeNumber.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace probe {

namespace {

// Copies the bytes, so the result outlives the local address structure it was read from.
QByteArray Bytes(const void* data, std::size_t size) {
    return QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The peer's address, 4 bytes for IPv4 (mapped into IPv6 or not), 16 for IPv6; empty for any
// other family.
QByteArray PeerBytes(const sockaddr* peer) {
    if (!peer)
        return {};
    if (peer->sa_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(peer);
        return Bytes(&a->sin_addr, 4);
    }
    if (peer->sa_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(peer);
        // A socket that takes both families reports an IPv4 client as ::ffff:a.b.c.d; the last 4
        // of the 16 bytes are its IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr))
            return Bytes(a->sin6_addr.s6_addr + 12, 4);
        return Bytes(&a->sin6_addr, 16);
    }
    return {};
}

QString Why(const QString& part) {
    return QStringLiteral("\"%1\" is not a network of clients: ADDRESS or ADDRESS/BITS, an IPv4 "
                          "address (BITS up to 32) or an IPv6 one (up to 128)")
        .arg(part);
}

// An IPv4 address as IPv6 writes it mapped: ::ffff:a.b.c.d.
QByteArray Mapped(const QByteArray& four) {
    return QByteArray(10, '\0') + QByteArray(2, '\xff') + four;
}

} // namespace

ScpiAllowList ScpiAllowList::Nobody() {
    ScpiAllowList list;
    list.m_everyone = false;
    return list;
}

std::variant<ScpiAllowList, QString> ScpiAllowList::Parse(const QString& text) {
    // Starts from nobody, because a default list would let every client in whatever networks were
    // added to it.
    ScpiAllowList list = Nobody();
    if (text.trimmed().isEmpty())
        return list;
    // Empty parts are kept by the split and fail as addresses, so a trailing comma refuses the
    // text.
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        QString address = part.section(QLatin1Char('/'), 0, 0);
        const QString bits =
            part.contains(QLatin1Char('/')) ? part.section(QLatin1Char('/'), 1) : QString();
        if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
            address = address.mid(1, address.size() - 2);
        Network network;
        const QByteArray latin = address.toLatin1();
        in6_addr six{};
        in_addr four{};
        if (inet_pton(AF_INET, latin.constData(), &four) == 1)
            network.address = Bytes(&four, 4);
        else if (address.contains(QLatin1Char(':')) &&
                 inet_pton(AF_INET6, latin.constData(), &six) == 1)
            network.address = Bytes(&six, 16);
        else
            return Why(part);
        const int most = static_cast<int>(network.address.size()) * 8;
        network.prefix = most;
        if (part.contains(QLatin1Char('/'))) {
            const std::optional<long long> number = ReadWholeNumber(bits, most);
            if (!number || bits.size() > 3)
                return Why(part);
            network.prefix = static_cast<int>(*number);
        }
        list.m_networks.push_back(network);
        list.m_parts.append(part);
    }
    return list;
}

bool ScpiAllowList::matches(const QByteArray& address) const {
    for (const Network& network : m_networks) {
        if (network.address.size() != address.size())
            continue;
        // The prefix is split into whole bytes and leftover bits: /20 gives 2 bytes and 4 bits. A
        // prefix of 0 compares nothing and so takes every address of the same length.
        const int whole = network.prefix / 8;
        const int rest = network.prefix % 8;
        if (std::memcmp(network.address.constData(), address.constData(),
                        static_cast<std::size_t>(whole)) != 0)
            continue;
        const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
        if (rest == 0 || ((static_cast<unsigned char>(network.address[whole]) ^
                           static_cast<unsigned char>(address[whole])) &
                          mask) == 0)
            return true;
    }
    return false;
}

bool ScpiAllowList::allows(const sockaddr* peer) const {
    if (everyone())
        return true;
    const QByteArray address = PeerBytes(peer);
    return matches(address) || (address.size() == 4 && matches(Mapped(address)));
}

QString PeerText(const sockaddr* peer) {
    const QByteArray bytes = PeerBytes(peer);
    // Zeroed, so that a peer of another family yields an empty text.
    char text[INET6_ADDRSTRLEN] = {};
    if (bytes.size() == 4)
        inet_ntop(AF_INET, bytes.constData(), text, sizeof text);
    else if (bytes.size() == 16)
        inet_ntop(AF_INET6, bytes.constData(), text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace probe

/*
 * Reads, describes and classifies the address the SCPI server listens on. TakeScpiOption pulls the
 * option out of the command line and hands its value to ParseScpiListen, which splits off the port
 * and has inet_pton check the address as a literal, so no name is ever looked up. ListenNotice
 * builds on IsLoopback and ListenText to warn about an address beyond this machine. ListenForm
 * supplies the wording for a refused value.
 */
#include "values/ScpiListen.h"

#include "values/WholeNumber.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace probe {

namespace {

const QString kScpiOption = QStringLiteral("--scpi");

QString Usage(const QString& value) {
    return QStringLiteral("--scpi takes %1, not \"%2\"").arg(ListenForm(), value);
}

} // namespace

QString ListenForm() {
    return QStringLiteral("[ADDRESS:]PORT: a port from 1 to 65535, after an IPv4 address or an "
                          "IPv6 one in brackets");
}

std::variant<ScpiListen, QString> ParseScpiListen(const QString& value) {
    ScpiListen listen;
    QString portText = value;
    // The last colon is the one before the port, since an IPv6 address has colons of its own.
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    if (value.startsWith(QLatin1Char('['))) {
        const qsizetype close = value.indexOf(QLatin1Char(']'));
        // The port's colon must follow the bracket directly. In "[::1]" the last colon is at 2 and
        // the bracket at 4, so the missing port is noticed.
        if (close < 0 || colon != close + 1)
            return Usage(value);
        listen.address = value.mid(1, close - 1);
        listen.ipv6 = true;
        portText = value.mid(colon + 1);
    } else if (colon >= 0) {
        listen.address = value.left(colon);
        portText = value.mid(colon + 1);
    }
    const std::optional<long long> port = ReadWholeNumber(portText, 65535);
    // The length limit refuses ports padded with zeros beyond five digits, such as "005025".
    if (portText.size() > 5 || !port || *port < 1)
        return Usage(value);
    listen.port = static_cast<int>(*port);

    const QByteArray address = listen.address.toLatin1();
    if (listen.ipv6) {
        in6_addr parsed{};
        if (inet_pton(AF_INET6, address.constData(), &parsed) != 1)
            return Usage(value);
    } else {
        in_addr parsed{};
        if (inet_pton(AF_INET, address.constData(), &parsed) != 1)
            return Usage(value);
    }
    return listen;
}

bool IsLoopback(const ScpiListen& listen) {
    const QByteArray address = listen.address.toLatin1();
    if (listen.ipv6) {
        in6_addr parsed{};
        return inet_pton(AF_INET6, address.constData(), &parsed) == 1 &&
               IN6_IS_ADDR_LOOPBACK(&parsed);
    }
    in_addr parsed{};
    return inet_pton(AF_INET, address.constData(), &parsed) == 1 &&
           (ntohl(parsed.s_addr) >> 24) == 127;
}

QString ListenText(const ScpiListen& listen) {
    return (listen.ipv6 ? QLatin1Char('[') + listen.address + QLatin1Char(']') : listen.address) +
           QLatin1Char(':') + QString::number(listen.port);
}

QString ListenNotice(const ScpiListen& listen) {
    if (IsLoopback(listen))
        return {};
    return QStringLiteral("the SCPI server listens on %1, open to the network: whoever reaches "
                          "this machine there can read the probes")
        .arg(ListenText(listen));
}

bool TakeScpiOption(QStringList& words, std::optional<ScpiListen>& listen, QString& error) {
    listen.reset();
    bool given = false;
    // The index moves on only past words that stay; after a removal the next word already stands
    // at i.
    for (qsizetype i = 0; i < words.size();) {
        QString value;
        if (words[i] == kScpiOption) {
            if (i + 1 >= words.size()) {
                error = QStringLiteral("--scpi needs a port: --scpi [ADDRESS:]PORT");
                return false;
            }
            // The next word is the value whatever it looks like, so "--scpi --other" takes
            // "--other" and fails in the parser. It is copied before both words are removed.
            value = words[i + 1];
            words.remove(i, 2);
        } else if (words[i].startsWith(kScpiOption + QLatin1Char('='))) {
            value = words[i].mid(kScpiOption.size() + 1);
            words.remove(i);
        } else {
            ++i;
            continue;
        }
        if (given) {
            error = QStringLiteral("--scpi is given twice");
            return false;
        }
        given = true;
        auto parsed = ParseScpiListen(value);
        if (const QString* why = std::get_if<QString>(&parsed)) {
            error = *why;
            return false;
        }
        listen = std::get<ScpiListen>(parsed);
    }
    return true;
}

} // namespace probe

#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace probe {

// Where the instrument server listens: an IPv4 address, or an IPv6 one, and a TCP port.
struct ScpiListen {
    QString address = QStringLiteral("127.0.0.1"); // as inet_pton reads it, IPv6 without brackets
    int port = 5025;
    bool ipv6 = false;
    bool operator==(const ScpiListen&) const = default;
};

// The value of "--scpi [ADDRESS:]PORT" (and of the settings' "[scpi] listen="): "5025" is
// 127.0.0.1 port 5025; "0.0.0.0:5025" every IPv4 interface; "[::1]:5025" an IPv6 address. The
// port runs from 1 to 65535; host names are not taken, so that what listens is never a matter of
// name resolution. The reason as text when the value cannot be used.
std::variant<ScpiListen, QString> ParseScpiListen(const QString& value);

// What a listen value must be, for the reasons the programs give when one is not:
// "[ADDRESS:]PORT: a port from 1 to 65535, after ...".
QString ListenForm();

// Whether only this machine can reach it (127.0.0.0/8 or ::1).
bool IsLoopback(const ScpiListen& listen);

// "127.0.0.1:5025", "[::1]:5025".
QString ListenText(const ScpiListen& listen);

// What the program says on standard error when the server listens beyond loopback (empty for
// loopback): that anyone who reaches the address can read the probes.
QString ListenNotice(const ScpiListen& listen);

// Takes "--scpi VALUE" or "--scpi=VALUE" out of the words, at most once: the listen address, or
// none when the option is not there; false with the reason in error when it cannot be used.
bool TakeScpiOption(QStringList& words, std::optional<ScpiListen>& listen, QString& error);

} // namespace probe

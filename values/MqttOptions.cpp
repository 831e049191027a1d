/*
 * Picks the broker options out of a command line, checks them and hands the other arguments on in
 * their order. ReadMqttOptions first collects the raw values, then has ParseUrl take the URL apart
 * with ReadUser and IsPort, and last settles the CA file and the topic prefix, which PrefixError
 * checks. The first problem ends the work: its text goes into the error, and the options are
 * stored at the very end, so a caller looks at the error first. MqttBrokerText goes the other way
 * and writes options as a URL.
 */
#include "values/MqttOptions.h"

#include "values/WholeNumber.h"

#include <QByteArray>

namespace probe {

namespace {

const QString kUrlForm = QStringLiteral("mqtt://[user@]host[:port] or mqtts://[user@]host[:port]");

// One option that takes a value: "--name VALUE" or "--name=VALUE".
struct ValueOption {
    QString name;
    // Empty until the option is seen; "--mqtt-cafile=" stores an empty string instead, so it still
    // counts as given and can be refused for its missing name.
    std::optional<QString> value;
};

// The broker URL, or the reason it is not one.
struct ParsedUrl {
    MqttOptions options;
    QString error;
};

bool IsPort(const QString& text, int& port) {
    const std::optional<long long> number = ReadWholeNumber(text, 65535);
    // Five characters are as many as 65535 has, so a port padded with zeros beyond that is refused
    // whatever its value. `port` is written on success alone, which keeps the scheme's default
    // otherwise.
    if (text.size() > 5 || !number || *number < 1)
        return false;
    port = static_cast<int>(*number);
    return true;
}

// The user name as the broker gets it: %-escapes decoded first, so that "alice%3Apw" is taken
// for the password it holds and "a%00b" is not cut short at the NUL. Errors are said without
// quoting the name: what stands after a ':' is a password.
QString ReadUser(const QString& written, QString& user) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(written.toUtf8());
    user = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 decode to replacement characters, which encode to other bytes:
    // "%FF" comes back as three bytes and is refused here.
    if (user.toUtf8() != bytes)
        return QStringLiteral("the broker's user name is not UTF-8 once its %-escapes are "
                              "decoded");
    if (user.contains(QLatin1Char(':')))
        return QStringLiteral("the broker URL must not hold a password: give it in the "
                              "environment variable PROBE_CONSOLE_MQTT_PASSWORD");
    for (const QChar c : user)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the broker's user name holds a control character (NUL, ESC "
                                  "or the like, written as a %-escape or not)");
    return {};
}

// Cuts the URL down from the left: scheme, user name, then host and port. When `error` is set, the
// options may be half filled and must not be used.
ParsedUrl ParseUrl(const QString& url) {
    ParsedUrl parsed;
    MqttOptions& o = parsed.options;
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd < 0) {
        parsed.error = QStringLiteral("the broker URL must read ") + kUrlForm;
        return parsed;
    }
    const QString scheme = url.left(schemeEnd).toLower();
    if (scheme == QLatin1String("mqtts")) {
        o.tls = true;
        // The default for TLS, set before the port is read so that a port in the URL replaces it.
        o.port = 8883;
    } else if (scheme != QLatin1String("mqtt")) {
        parsed.error = QStringLiteral("unknown scheme \"%1\": the broker URL must read %2")
                           .arg(url.left(schemeEnd), kUrlForm);
        return parsed;
    }
    QString rest = url.mid(schemeEnd + 3);
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);

    // The last '@' divides, so a user name may hold one itself: "a@b@host" is user "a@b" at
    // "host".
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        if (at == 0) {
            parsed.error = QStringLiteral("the broker URL has an '@' but no user name before it");
            return parsed;
        }
        parsed.error = ReadUser(rest.left(at), o.user);
        if (!parsed.error.isEmpty())
            return parsed;
        // The user name goes before the search for a path or query, so a '/' or '?' within it is
        // not mistaken for one.
        rest = rest.mid(at + 1);
    }
    if (rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char('?')) ||
        rest.contains(QLatin1Char('#'))) {
        parsed.error = QStringLiteral("the broker URL takes no path or query: ") + kUrlForm;
        return parsed;
    }

    QString portText;
    // Keeps "host:" apart from "host": the first sends an empty text to IsPort, the second keeps
    // the scheme's port.
    bool hasPort = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) {
            parsed.error = QStringLiteral("the broker URL opens an address with '[' but does not "
                                          "close it with ']'");
            return parsed;
        }
        // For "[::1]:1883" the bracket closes at index 4, so the host is the 3 characters "::1"
        // and ":1883" is left for the port.
        o.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) {
                parsed.error = QStringLiteral("the broker URL has \"%1\" after the address where "
                                              "only :port may stand")
                                   .arg(after);
                return parsed;
            }
            hasPort = true;
            portText = after.mid(1);
        }
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        // With two colons and no brackets, nothing tells where an address ends and a port begins:
        // "::1:1883" could be either.
        if (colon >= 0 && rest.indexOf(QLatin1Char(':'), colon + 1) >= 0) {
            parsed.error = QStringLiteral("write an IPv6 address in brackets: mqtt://[::1]:1883");
            return parsed;
        }
        o.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = rest.mid(colon + 1);
        }
    }
    if (o.host.isEmpty()) {
        parsed.error = QStringLiteral("the broker URL names no host: ") + kUrlForm;
        return parsed;
    }
    for (const QChar c : o.host) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            parsed.error = QStringLiteral("the broker's host name holds a space or control "
                                          "character");
            return parsed;
        }
    }
    if (hasPort && !IsPort(portText, o.port)) {
        parsed.error = QStringLiteral("the broker's port \"%1\" is not a number from 1 to 65535")
                           .arg(portText);
        return parsed;
    }
    return parsed;
}

// A prefix that every topic of ours can stand under: no wildcard, no reserved "$" start.
QString PrefixError(const QString& prefix) {
    if (prefix.isEmpty())
        return QStringLiteral("the topic prefix is empty");
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')))
        return QStringLiteral("the topic prefix must not hold the wildcards + or #");
    if (prefix.startsWith(QLatin1Char('$')))
        return QStringLiteral("the topic prefix must not start with $ (the broker's own topics)");
    for (const QChar c : prefix)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the topic prefix holds a control character");
    return {};
}

} // namespace

// Works in two passes, because --mqtt-cafile and --mqtt-topic may stand before the --mqtt they
// depend on: the loop gathers values without judging them, and the checks that need the URL
// follow.
MqttCommandLine ReadMqttOptions(const QStringList& arguments, const QString& hostName) {
    MqttCommandLine result;
    ValueOption url{QStringLiteral("--mqtt"), {}};
    ValueOption caFile{QStringLiteral("--mqtt-cafile"), {}};
    ValueOption topic{QStringLiteral("--mqtt-topic"), {}};
    ValueOption* const ours[] = {&url, &caFile, &topic};

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Whatever starts with "--mqtt" is claimed here, so a mistyped "--mqtt-topics" is reported
        // as unknown instead of passing on in `rest`.
        if (!arg.startsWith(QLatin1String("--mqtt"))) {
            result.rest.append(arg);
            continue;
        }
        ValueOption* option = nullptr;
        QString value;
        for (ValueOption* candidate : ours) {
            if (arg == candidate->name) {
                if (i + 1 >= arguments.size()) {
                    result.error = candidate == &url
                                       ? QStringLiteral("--mqtt needs a broker URL: ") + kUrlForm
                                       : QStringLiteral("%1 needs a value").arg(candidate->name);
                    return result;
                }
                option = candidate;
                // The next argument is the value whatever it starts with; advancing i keeps the
                // loop from reading it again as an argument of its own.
                value = arguments[++i];
                break;
            }
            // The '=' belongs to the comparison: without it "--mqtt" would also match
            // "--mqtt-topic=lab".
            if (arg.startsWith(candidate->name + QLatin1Char('='))) {
                option = candidate;
                value = arg.mid(candidate->name.size() + 1);
                break;
            }
        }
        if (!option) {
            // The message names the part before the '=' and leaves the value out.
            result.error = QStringLiteral("unknown option \"%1\" (the broker options are --mqtt, "
                                          "--mqtt-cafile and --mqtt-topic)")
                               .arg(arg.section(QLatin1Char('='), 0, 0));
            return result;
        }
        if (option->value) {
            result.error = QStringLiteral("%1 is given twice").arg(option->name);
            return result;
        }
        option->value = value;
    }

    // Without a URL no broker is wanted, which is no error by itself; a CA file or topic without
    // one is, since it would have no effect.
    if (!url.value) {
        for (const ValueOption* option : {&caFile, &topic}) {
            if (option->value) {
                result.error = QStringLiteral("%1 needs --mqtt URL").arg(option->name);
                return result;
            }
        }
        return result;
    }
    ParsedUrl parsed = ParseUrl(*url.value);
    if (!parsed.error.isEmpty()) {
        result.error = parsed.error;
        return result;
    }
    MqttOptions& o = parsed.options;
    if (caFile.value) {
        if (!o.tls) {
            result.error = QStringLiteral("--mqtt-cafile is for a broker reached through TLS: "
                                          "mqtts://[user@]host[:port]");
            return result;
        }
        if (caFile.value->isEmpty()) {
            result.error = QStringLiteral("--mqtt-cafile needs a file name");
            return result;
        }
        o.caFile = *caFile.value;
    }
    if (topic.value) {
        o.topicPrefix = *topic.value;
        // "lab/field//" becomes "lab/field"; a lone "/" becomes empty, which PrefixError then
        // refuses.
        while (o.topicPrefix.endsWith(QLatin1Char('/')))
            o.topicPrefix.chop(1);
    } else {
        // An empty host name would leave a prefix ending in '/', so the bare word stands alone
        // then.
        o.topicPrefix = hostName.isEmpty() ? QStringLiteral("probe-console")
                                           : QStringLiteral("probe-console/") + hostName;
    }
    // The default prefix is checked as well, since it holds the host name the caller passed in.
    if (const QString error = PrefixError(o.topicPrefix); !error.isEmpty()) {
        result.error = error;
        return result;
    }
    result.options = o;
    return result;
}

QString MqttBrokerText(const MqttOptions& options) {
    QString text = options.tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://");
    if (!options.user.isEmpty())
        text += options.user + QLatin1Char('@');
    text += options.host.contains(QLatin1Char(':'))
                ? QLatin1Char('[') + options.host + QLatin1Char(']')
                : options.host;
    return text + QLatin1Char(':') + QString::number(options.port);
}

} // namespace probe

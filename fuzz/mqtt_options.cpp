// The broker options from any arguments: one argument a line, as UTF-8 (broken sequences
// included) and as single bytes.
#include "Expect.h"
#include "values/MqttOptions.h"

#include <QStringList>

#include <cstdint>

using namespace probe;
using probe::fuzz::Expect;

namespace {

// True for the Unicode control characters, U+0000 to U+001F and U+007F to U+009F, so a tab or DEL
// counts. A space does not, which is why the host is tested for one separately.
bool HasControl(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

void Check(const QStringList& arguments) {
    const MqttCommandLine read = ReadMqttOptions(arguments, QStringLiteral("bench7"));
    // Neither may be set as well: then no broker was asked for, and only the left arguments are
    // checked.
    Expect(!(read.options && !read.error.isEmpty()), "options and an error at once");
    if (!read.error.isEmpty())
        return;
    for (const QString& arg : read.rest) {
        Expect(!arg.startsWith(QStringLiteral("--mqtt")), "a broker option left for the program");
        Expect(arguments.contains(arg), "a left argument that was not given");
    }
    if (!read.options)
        return;
    const MqttOptions& o = *read.options;
    Expect(o.port >= 1 && o.port <= 65535, "port 1 to 65535");
    Expect(!o.host.isEmpty(), "a host");
    Expect(!HasControl(o.host) && !o.host.contains(QLatin1Char(' ')), "a host without controls");
    Expect(!o.user.contains(QLatin1Char(':')), "a user name that holds a password");
    Expect(!HasControl(o.user), "a user name with a control character");
    Expect(o.tls || o.caFile.isEmpty(), "a CA file without TLS");
    // "+" and "#" are MQTT's wildcards, barred from a topic that is published to, and a leading
    // "$" is kept for the broker's own topics.
    Expect(!o.topicPrefix.isEmpty() && !o.topicPrefix.startsWith(QLatin1Char('$')) &&
               !o.topicPrefix.contains(QLatin1Char('+')) &&
               !o.topicPrefix.contains(QLatin1Char('#')) && !HasControl(o.topicPrefix),
           "a topic prefix every topic can stand under");
    Expect(!MqttBrokerText(o).isEmpty(), "the broker as notices name it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // Empty parts stay, so empty input is one empty argument and "a\n\nb" gives three.
    Check(QString::fromUtf8(text, qsizetype(size)).split(QLatin1Char('\n')));
    // Here each byte is one character: 0x85 arrives as a control character, where broken UTF-8
    // would have become U+FFFD.
    Check(QString::fromLatin1(text, qsizetype(size)).split(QLatin1Char('\n')));
    return 0;
}

// The command-line options, from any text: the line comes as UTF-8 (broken sequences included)
// and as single bytes, as the platform may hand it over.
#include "Expect.h"
#include "assembly/CommandLineOptions.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdint>

using namespace probe;
using probe::fuzz::Expect;

namespace {

void Check(const QString& line, std::int16_t defaultPort) {
    const CommandLineOptions o = ReadCommandLineOptions(line, defaultPort);
    static const QRegularExpression prefix(QStringLiteral("^#-?\\d\\d$"));
    Expect(prefix.match(QString::fromLatin1(o.addrPrefix)).hasMatch(),
           "prefix \"#\" and two digits");
    if (!line.contains(QStringLiteral("IEEE=")))
        Expect(o.addrPrefix == "#00", "no address option gives #00");
    if (line.contains(QStringLiteral("COMM="))) {
        Expect(o.portNamed == -1, "the port option names the port");
        Expect(o.portNo >= 0 && o.portNo <= 9, "one character names port 0 to 9");
    } else {
        Expect(o.portNamed == 0 && o.portNo == defaultPort, "no port option keeps the default");
    }
    // The options read at most two characters as a number: -9 to 99. Any longer text gives a
    // number too, however large.
    const double two = LeadingNumber(line.left(2));
    Expect(two >= -9 && two <= 99, "two characters read as -9 to 99");
    Expect(!std::isnan(LeadingNumber(line)), "a number read from text is a number");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const std::int16_t defaultPort = size > 0 ? std::int16_t(1 + data[0] % 4) : 1;
    Check(QString::fromUtf8(text, qsizetype(size)), defaultPort);
    Check(QString::fromLatin1(text, qsizetype(size)), defaultPort);
    return 0;
}

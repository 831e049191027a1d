// Text from outside as plain text: what a terminal or a viewer could act on is shown, not kept.
#include "link/PlainText.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <utility>

using namespace probe;

namespace {

// Compares PlainText with the expected text for ordinary words, control characters, invisible
// formatting characters, markup and broken surrogate pairs. Printable text must come back
// unchanged.
TEST(PlainText, ShowsWhatWouldBeActedOnAndKeepsEverythingPrintable) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("minicom"), QStringLiteral("minicom")},
        {QStringLiteral("a\x1b[2Jb\a"), QStringLiteral("a\\x1b[2Jb\\x07")},
        {QStringLiteral("\t\r\n\x7f"), QStringLiteral("\\x09\\x0d\\x0a\\x7f")},
        {QString::fromLatin1("\x9b"
                             "31m \xb5"),
         QStringLiteral("\\x9b31m \u00b5")}, // C1; µ stays
        {QStringLiteral("evil\u202eexe.txt\u2028"), QStringLiteral("evil\\u202eexe.txt\\u2028")},
        {QStringLiteral("<h1>&amp; \\x1b</h1>"), QStringLiteral("<h1>&amp; \\x1b</h1>")},
        {QString::fromUtf8("probe \xF0\x9F\x93\xA1"), QString::fromUtf8("probe \xF0\x9F\x93\xA1")},
        {QString::fromUtf8("tag \xF3\xA0\x80\x81"), QStringLiteral("tag \\U000e0001")},
        {QStringLiteral("half ") + QChar(0xd83d) + QStringLiteral(" pair"),
         QStringLiteral("half \\ud83d pair")},
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(PlainText(text), plain) << text.toStdString();
}

} // namespace

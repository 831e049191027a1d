// The one reader of the whole numbers an operator gives: ASCII digits alone, up to a bound.
#include "values/WholeNumber.h"

#include <QString>

#include <gtest/gtest.h>

#include <limits>

using namespace probe;

namespace {

struct NumberCase {
    const char16_t* text;
    long long most;
    std::optional<long long> number;
};

TEST(WholeNumber, AsciiDigitsAloneUpToTheBound) {
    constexpr long long kLargest = std::numeric_limits<long long>::max();
    const NumberCase cases[] = {
        {u"0", 9, 0},
        {u"7", 9, 7},
        {u"0042", 99, 42}, // leading zeros are digits too
        {u"65535", 65535, 65535},
        {u"65536", 65535, std::nullopt},
        {u"9", 5, std::nullopt}, // one digit already past the bound
        {u"9223372036854775807", kLargest, kLargest},
        {u"9223372036854775808", kLargest, std::nullopt}, // would overflow
        {u"99999999999999999999999999", kLargest, std::nullopt},
        {u"", 99, std::nullopt},
        {u"+5", 99, std::nullopt},
        {u"-5", 99, std::nullopt},
        {u" 5", 99, std::nullopt},
        {u"5 ", 99, std::nullopt},
        {u"5.0", 99, std::nullopt},
        {u"0x1f", 99, std::nullopt},
        {u"\u0660\u0665", 99, std::nullopt}, // Arabic-Indic "05"
        {u"\uff15", 99, std::nullopt},       // fullwidth 5
        {u"\u0e55", 99, std::nullopt},       // Thai 5
        {u"\u00b2", 99, std::nullopt},       // superscript 2
        {u"1\u0660", 99, std::nullopt},      // a foreign digit after an ASCII one
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(ReadWholeNumber(QStringView(c.text), c.most), c.number)
            << QString::fromUtf16(c.text).toStdString() << " up to " << c.most;
}

} // namespace

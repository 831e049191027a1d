// The reading text of the panels and probe-cli.
#include "readings/ReadingText.h"
#include "QStringPrinting.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace probe;

namespace {

// Compares the texts made from readings and frequencies with fixed strings, edge cases such as
// negative zero, NaN and the infinities included. Each table row prints its input on failure, and
// the locale case changes a setting of the whole process and puts it back.
TEST(ReadingText, ThreeDecimalsTwoSpacesAndTheTrimmedUnit) {
    const QString unit = QStringLiteral("V\\m  ");
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {12.5f, "12.500  V\\m"},  {0.0f, "0.000  V\\m"},
        {-0.0f, "0.000  V\\m"},   {-3.75f, "-3.750  V\\m"},
        {0.0004f, "0.000  V\\m"}, {1234.5678f, "1234.568  V\\m"},
        {0.9996f, "1.000  V\\m"}, {std::numeric_limits<float>::quiet_NaN(), "NaN  V\\m"},
        {INFINITY, "Inf  V\\m"},  {-INFINITY, "-Inf  V\\m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadingText(c.value, unit), QString::fromLatin1(c.text)) << c.value;
}

TEST(ReadingText, IgnoresTheLocale) {
    const QLocale before;
    // German writes a decimal comma, so text that followed the default locale would come out as
    // 12,500.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(ReadingText(12.5f, "V\\m"), QStringLiteral("12.500  V\\m"));
    QLocale::setDefault(before);
}

TEST(FrequencyText, InTheLargestUnitItReachesWithoutTrailingZeros) {
    // 999999 Hz stays in kHz because it is only 0.999999 MHz.
    const std::pair<double, const char*> cases[] = {
        {200e6, "200 MHz"}, {1e9, "1 GHz"}, {1.5e9, "1.5 GHz"}, {87494822, "87.494822 MHz"},
        {9e3, "9 kHz"},     {50, "50 Hz"},  {0.5, "0.5 Hz"},    {999999, "999.999 kHz"},
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ(FrequencyText(hz), QString::fromLatin1(text)) << hz;
}

} // namespace

// The test context's values as the window and SCPI take them: a frequency with its unit, a
// forward power, a point's label; what is not one, and why.
#include "values/TestContextValues.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

// One written value and what its reader must answer. In the tables below, value is empty exactly
// where trouble is not None.
struct ValueCase {
    const char* text;
    std::optional<double> value;
    ValueTrouble trouble;
};

// The number is judged before its unit: "two hundred" is NotANumber, while "200 MV" and the
// half-written "200 M" fall to BadUnit. The upper bound itself is taken (1e12), 0 is not, and
// "inf" counts as no number rather than as out of range.
TEST(TestContextValues, AFrequencyInHzKhzMhzOrGhz) {
    const ValueCase cases[] = {
        {"200000000", 2e8, ValueTrouble::None},
        {"2e8", 2e8, ValueTrouble::None},
        {"+2E8 Hz", 2e8, ValueTrouble::None},
        {"200 MHz", 2e8, ValueTrouble::None},
        {"200MHZ", 2e8, ValueTrouble::None},
        {" 1.5 ghz ", 1.5e9, ValueTrouble::None},
        {"9 kHz", 9e3, ValueTrouble::None},
        {".5 MHZ", 5e5, ValueTrouble::None},
        {"1e12", 1e12, ValueTrouble::None},
        {"200 MV", std::nullopt, ValueTrouble::BadUnit},
        {"200 M", std::nullopt, ValueTrouble::BadUnit},
        {"two hundred", std::nullopt, ValueTrouble::NotANumber},
        {"1,5 GHz", std::nullopt, ValueTrouble::NotANumber},
        {"", std::nullopt, ValueTrouble::NotANumber},
        {"inf", std::nullopt, ValueTrouble::NotANumber},
        {"0", std::nullopt, ValueTrouble::OutOfRange},
        {"-80 MHz", std::nullopt, ValueTrouble::OutOfRange},
        {"1.1e12", std::nullopt, ValueTrouble::OutOfRange},
    };
    for (const ValueCase& c : cases) {
        // The results are compared with == and no tolerance, so " 1.5 ghz " must give exactly
        // 1.5e9 after its unit is applied.
        const ContextValue got = ParseFrequency(QString::fromLatin1(c.text));
        EXPECT_EQ(got.value, c.value) << c.text;
        EXPECT_EQ(got.trouble, c.trouble) << c.text;
        // The reason is there exactly when there is trouble, so callers can test either one.
        EXPECT_EQ(got.why.isEmpty(), c.trouble == ValueTrouble::None) << c.text;
    }
    EXPECT_EQ(ParseFrequency(u"200 MV").why, "\"200 MV\" is not a frequency such as 200 MHz");
    EXPECT_EQ(ParseFrequency(u"0").why, "0 is not a frequency above 0 Hz and at most 1 THz");
}

// Negative powers are ordinary values here, unlike frequencies: -200 is taken, and 201 is out of
// range.
TEST(TestContextValues, AForwardPowerInDbm) {
    const ValueCase cases[] = {
        {"30.5", 30.5, ValueTrouble::None},
        {"-3", -3, ValueTrouble::None},
        {"+10 dBm", 10, ValueTrouble::None},
        {"43.512DBM", 43.512, ValueTrouble::None},
        {"-200", -200, ValueTrouble::None},
        {"10 W", std::nullopt, ValueTrouble::BadUnit},
        {"SAT", std::nullopt, ValueTrouble::NotANumber},
        {"201", std::nullopt, ValueTrouble::OutOfRange},
    };
    for (const ValueCase& c : cases) {
        const ContextValue got = ParseForwardDbm(QString::fromLatin1(c.text));
        EXPECT_EQ(got.value, c.value) << c.text;
        EXPECT_EQ(got.trouble, c.trouble) << c.text;
    }
}

// An empty answer means the label is taken, and so is an empty label. The letters A to P are 16
// characters and pass; adding Q makes 17. Space and ~ are the two ends of printable ASCII, so the
// third label tests both, while a tab and U+00D8 fall outside.
TEST(TestContextValues, APointsLabelIsUpToSixteenPrintableAsciiCharacters) {
    EXPECT_EQ(PointLabelTrouble(u""), "");
    EXPECT_EQ(PointLabelTrouble(u"A1"), "");
    EXPECT_EQ(PointLabelTrouble(u"mast 2, left ~!"), "");
    EXPECT_EQ(PointLabelTrouble(u"ABCDEFGHIJKLMNOP"), "");
    EXPECT_EQ(PointLabelTrouble(u"ABCDEFGHIJKLMNOPQ"), "a point's label has at most 16 characters");
    EXPECT_EQ(PointLabelTrouble(u"A\t1"), "a point's label holds printable ASCII characters only");
    EXPECT_EQ(PointLabelTrouble(u"Sonde \u00d8"),
              "a point's label holds printable ASCII characters only");
}

} // namespace

// The alarms' settings as the file gives them, and the units the window shows.
#include "values/AlarmSettings.h"
#include "values/DisplayUnit.h"

#include "ParsedAlarmSettings.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

using namespace probe;
using probe::test::ParsedAlarmSettings;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AlarmSettings, ReadsEveryKeyAndPerProbeOverrides) {
    const AlarmSettings s = ParsedAlarmSettings({{"limit", "10"},
                                                 {"warning", "80%"},
                                                 {"average", "360"},
                                                 {"lower", "2"},
                                                 {"limit.05", "3.5"},
                                                 {"limit.07", "off"},
                                                 {"lower.07", "1"},
                                                 {"hysteresis", "2"}});
    EXPECT_TRUE(s.any());
    EXPECT_EQ(s.limitFor(1), 10);
    EXPECT_EQ(s.limitFor(5), 3.5);
    EXPECT_EQ(s.limitFor(7), std::nullopt);
    EXPECT_EQ(s.warningFor(5), 2.8);
    EXPECT_EQ(s.warningFor(7), std::nullopt);
    EXPECT_EQ(s.lowerFor(7), 1);
    EXPECT_EQ(s.lowerFor(8), 2);
    EXPECT_EQ(s.averageSeconds, 360);
    EXPECT_EQ(s.hysteresisPercent, 2);
}

TEST(AlarmSettings, NothingSetJudgesNothing) {
    EXPECT_FALSE(ParsedAlarmSettings({}).any());
    EXPECT_FALSE(ParsedAlarmSettings({{"average", "60"}, {"limit.05", "off"}}).any());
}

TEST(AlarmSettings, LeavesOutWhatMakesNoSenseAndSaysWhy) {
    QStringList problems;
    const AlarmSettings s = ParsedAlarmSettings({{"limit", "ten"},
                                                 {"lower", "-1"},
                                                 {"warning", "100"},
                                                 {"average", "-5"},
                                                 {"limit.5", "3"},
                                                 {"limit.123", "3"},
                                                 {"limit", "inf"},
                                                 {"colour", "red"}},
                                                &problems);
    EXPECT_FALSE(s.any());
    EXPECT_FALSE(s.warningPercent);
    EXPECT_EQ(s.averageSeconds, 0);
    ASSERT_EQ(problems.size(), 8) << problems.join('\n').toStdString();
    EXPECT_EQ(problems[0], "[alarms] limit=ten: not a number");
    EXPECT_EQ(problems[1], "[alarms] lower=-1: must be above 0 V/m");
    EXPECT_EQ(problems[4], "[alarms] limit.5: not a setting of the alarms");
}

TEST(AlarmSettings, KeysReadBackAsTheSameSettings) {
    const std::vector<std::vector<std::pair<QString, QString>>> files = {
        {},
        {{"limit", "10"}},
        {{"limit", "0.1"}, {"warning", "80"}, {"average", "360"}, {"hysteresis", "2.5"}},
        {{"lower", "1.5"}, {"limit.05", "3.5"}, {"limit.07", "off"}, {"lower.07", "off"}},
    };
    for (const auto& file : files) {
        const AlarmSettings s = ParsedAlarmSettings(file);
        const std::map<QString, QString> keys = AlarmSettingsKeys(s);
        EXPECT_EQ(keys, (std::map<QString, QString>(file.begin(), file.end())));
        const AlarmSettings again = ParsedAlarmSettings({keys.begin(), keys.end()});
        EXPECT_EQ(AlarmSettingsKeys(again), keys);
    }
    // Defaults written out by hand are no keys of their own.
    EXPECT_TRUE(
        AlarmSettingsKeys(ParsedAlarmSettings({{"average", "0"}, {"hysteresis", "5"}})).empty());
}

TEST(DisplayUnit, ConvertsFromVoltsPerMetre) {
    using U = DisplayUnit;
    struct Case {
        double e;
        U unit;
        double shown;
    } const cases[] = {
        {12.5, U::VoltsPerMetre, 12.5},
        {1, U::DecibelMicrovoltPerMetre, 120},
        {10, U::DecibelMicrovoltPerMetre, 140},
        {0.001, U::DecibelMicrovoltPerMetre, 60},
        {0, U::DecibelMicrovoltPerMetre, -kInf},
        {-3, U::DecibelMicrovoltPerMetre, -kInf},
        {kInf, U::DecibelMicrovoltPerMetre, kInf},
        {-kInf, U::DecibelMicrovoltPerMetre, -kInf},
        {61.4, U::WattsPerSquareMetre, 61.4 * 61.4 / 377},
        {0, U::WattsPerSquareMetre, 0},
        {-2, U::WattsPerSquareMetre, -4.0 / 377},
        {kInf, U::WattsPerSquareMetre, kInf},
        {61.4, U::MilliwattsPerSquareCm, 61.4 * 61.4 / 3770},
        {5, U::PercentOfLimit, 50},
        {-1, U::PercentOfLimit, -10},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DisplayedValue(c.e, c.unit, 10.0), c.shown)
            << c.e << " in " << DisplayUnitSetting(c.unit).toStdString();
    for (const U unit : kDisplayUnits)
        EXPECT_TRUE(std::isnan(DisplayedValue(kNaN, unit, 10.0)));
    EXPECT_TRUE(std::isnan(DisplayedValue(5, U::PercentOfLimit, std::nullopt)));
}

TEST(DisplayUnit, NamesAndSettings) {
    for (const DisplayUnit unit : kDisplayUnits) {
        EXPECT_EQ(ParseDisplayUnit(DisplayUnitSetting(unit)), unit);
        EXPECT_EQ(ParseDisplayUnit(DisplayUnitText(unit)), unit);
    }
    EXPECT_EQ(DisplayUnitText(DisplayUnit::DecibelMicrovoltPerMetre), "dBµV/m");
    EXPECT_EQ(ParseDisplayUnit(" dbuv/m "), DisplayUnit::DecibelMicrovoltPerMetre);
    EXPECT_FALSE(ParseDisplayUnit("V\\m"));
    DisplayUnit unit = DisplayUnit::WattsPerSquareMetre;
    EXPECT_EQ(TakeDisplaySetting(unit, "unit", "furlongs"),
              "[display] unit=furlongs: not one of V/m, dBuV/m, W/m2, mW/cm2, % of limit");
    EXPECT_EQ(unit, DisplayUnit::WattsPerSquareMetre) << "a word it does not know changes nothing";
    EXPECT_EQ(TakeDisplaySetting(unit, "colour", "red"), "") << "not the window's";
    EXPECT_EQ(TakeDisplaySetting(unit, " Unit ", "% of limit"), "");
    EXPECT_EQ(unit, DisplayUnit::PercentOfLimit);
}

} // namespace

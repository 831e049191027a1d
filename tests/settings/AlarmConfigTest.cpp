// The alarms' and the display's groups of a settings file.
#include "settings/AlarmConfig.h"

#include "QStringPrinting.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace probe;

namespace {

TEST(AlarmSettings, FromASettingsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("probe-console.conf");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ports]\n1=/dev/ttyUSB0\n[alarms]\nlimit=10\nwarning=80\nlimit.05=3,5\n"
                "lower.07=1.5\n[display]\nunit=% of limit\n");
    }
    QSettings settings(path, QSettings::IniFormat);
    QStringList problems;
    const AlarmSettings s = ReadAlarmSettings(settings, problems);
    EXPECT_EQ(s.limit, 10);
    EXPECT_EQ(s.warningPercent, 80);
    EXPECT_EQ(s.lowerFor(7), 1.5);
    // A comma is not a decimal point here, and says so rather than reading as 3 or 5.
    EXPECT_EQ(s.limitFor(5), 10);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0], "[alarms] limit.05=3,5: not a number");
    EXPECT_EQ(ParseDisplaySettings(SettingsGroup(settings, "display"), problems),
              DisplayUnit::PercentOfLimit);
}

TEST(AlarmConfig, AMissingFileSetsNoAlarms) {
    QTemporaryDir dir;
    const AlarmConfig none = ReadAlarmConfig(dir.filePath("missing.conf"));
    EXPECT_FALSE(none.alarms.any());
    EXPECT_EQ(none.unit, DisplayUnit::VoltsPerMetre);
    EXPECT_TRUE(none.problems.isEmpty());
}

} // namespace

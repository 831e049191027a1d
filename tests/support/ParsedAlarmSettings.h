#pragma once

#include "values/AlarmSettings.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace probe::test {

// The alarms' settings from keys and values as a file gives them. Without `problems`, the keys
// are expected to hold none.
inline AlarmSettings ParsedAlarmSettings(const std::vector<std::pair<QString, QString>>& keys,
                                         QStringList* problems = nullptr) {
    QStringList p;
    AlarmSettings s = ParseAlarmSettings(keys, p);
    if (problems)
        *problems = p;
    else
        EXPECT_TRUE(p.isEmpty()) << p.join('\n').toStdString();
    return s;
}

} // namespace probe::test

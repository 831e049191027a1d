/*
 * Reads the [alarms] group key by key into an AlarmSettings, answers which limit, bound and
 * warning level hold for a probe, and writes the settings back as keys. ParseAlarmSettings hands
 * each pair to TakeAlarmSetting, which stores a value that passes its checks or returns why not,
 * and then asks AlarmSettingsTrouble about the group as a whole. A probe's own entry has three
 * states that reading, lookup and writing share: missing means the global value applies, empty
 * means exempt, and a number replaces the global one.
 */
#include "values/AlarmSettings.h"

#include "values/WholeNumber.h"

#include <cmath>

namespace probe {

namespace {

// One day, 86400 s; the message for a refused average spells the number out, so the two change
// together.
constexpr double kLongestAverageSeconds = 24 * 60 * 60;

std::optional<double> Number(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool IsOff(const QString& text) {
    return text.trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
}

// "limit.05" -> 5; -1 when the key does not name a probe that way.
int ProbeOfKey(const QString& key, const QString& stem) {
    if (!key.startsWith(stem + QLatin1Char('.')))
        return -1;
    const QString digits = key.mid(stem.size() + 1);
    // Two digits exactly, as PutProbes writes them: "limit.05" is probe 5, while "limit.5" and
    // "limit.005" name none.
    if (digits.size() != 2)
        return -1;
    return static_cast<int>(ReadWholeNumber(digits, 99).value_or(-1));
}

} // namespace

bool AlarmSettings::any() const {
    if (limit || lower)
        return true;
    // An entry may be empty ("off"), so the map's size says nothing: limit.05=off alone leaves
    // nothing to judge.
    for (const auto& [address, v] : probeLimits)
        if (v)
            return true;
    for (const auto& [address, v] : probeLowers)
        if (v)
            return true;
    return false;
}

std::optional<double> AlarmSettings::limitFor(int address) const {
    const auto own = probeLimits.find(address);
    // A found entry is returned even when empty: with limit=10 and limit.05=off, probe 5 gets no
    // limit rather than 10.
    return own != probeLimits.end() ? own->second : limit;
}

std::optional<double> AlarmSettings::lowerFor(int address) const {
    const auto own = probeLowers.find(address);
    return own != probeLowers.end() ? own->second : lower;
}

std::optional<double> AlarmSettings::warningFor(int address) const {
    const std::optional<double> l = limitFor(address);
    if (!l || !warningPercent)
        return std::nullopt;
    // With limit=10 and warning=80 this is 10 * 80 / 100 = 8 V/m; a probe with its own limit of
    // 3.5 is warned at 2.8.
    return *l * *warningPercent / 100;
}

QString TakeAlarmSetting(AlarmSettings& s, const QString& rawKey, const QString& value) {
    const QString key = rawKey.trimmed().toLower();
    const auto problem = [&](const QString& why) {
        return QStringLiteral("[alarms] %1=%2: %3").arg(rawKey, value, why);
    };
    const std::optional<double> v = Number(value);
    // A level in V/m above zero, or "off" where a probe may be exempted; why not, or empty.
    const auto level = [&](std::optional<double>& into, bool offAllowed) -> QString {
        if (offAllowed && IsOff(value)) {
            into.reset();
            return {};
        }
        if (!v)
            return problem(QStringLiteral("not a number"));
        if (*v <= 0)
            return problem(QStringLiteral("must be above 0 V/m"));
        into = *v;
        return {};
    };
    // A probe's own level, which "off" exempts from the global one.
    const auto probeLevel = [&](std::map<int, std::optional<double>>& levels, int address) {
        // Filled apart from the map: a refused value must not leave an empty entry there, which
        // would exempt the probe.
        std::optional<double> own;
        const QString why = level(own, true);
        if (why.isEmpty())
            levels[address] = own;
        return why;
    };
    if (key == QLatin1String("limit"))
        return level(s.limit, false);
    if (key == QLatin1String("lower"))
        return level(s.lower, false);
    if (const int a = ProbeOfKey(key, QStringLiteral("limit")); a >= 0)
        return probeLevel(s.probeLimits, a);
    if (const int a = ProbeOfKey(key, QStringLiteral("lower")); a >= 0)
        return probeLevel(s.probeLowers, a);
    if (key == QLatin1String("warning")) {
        QString text = value.trimmed();
        if (text.endsWith(QLatin1Char('%')))
            text.chop(1);
        // Read afresh because v is empty for "80%"; Number trims again, so "80 %" works too.
        const std::optional<double> w = Number(text);
        if (!w)
            return problem(QStringLiteral("not a number"));
        if (*w <= 0 || *w >= 100)
            return problem(QStringLiteral("must be a share of the limit above 0 and below 100"));
        s.warningPercent = *w;
        return {};
    }
    if (key == QLatin1String("average")) {
        if (!v)
            return problem(QStringLiteral("not a number"));
        if (*v < 0 || *v > kLongestAverageSeconds)
            return problem(QStringLiteral("must be 0 to 86400 seconds"));
        s.averageSeconds = *v;
        return {};
    }
    if (key == QLatin1String("hysteresis")) {
        if (!v)
            return problem(QStringLiteral("not a number"));
        if (*v < 0 || *v >= 50)
            return problem(QStringLiteral("must be 0 to below 50 percent"));
        s.hysteresisPercent = *v;
        return {};
    }
    return QStringLiteral("[alarms] %1: not a setting of the alarms").arg(rawKey);
}

QString AlarmSettingsTrouble(const AlarmSettings& s) {
    if (s.warningPercent && !s.any())
        return QStringLiteral("[alarms] warning=: there is no limit to take a share of");
    return {};
}

AlarmSettings ParseAlarmSettings(const std::vector<std::pair<QString, QString>>& keys,
                                 QStringList& problems) {
    AlarmSettings s;
    for (const auto& [key, value] : keys)
        if (const QString why = TakeAlarmSetting(s, key, value); !why.isEmpty())
            problems << why;
    // Asked after the last key, since warning= may stand before the limit it refers to.
    if (const QString why = AlarmSettingsTrouble(s); !why.isEmpty())
        problems << why;
    return s;
}

namespace {

QString SettingNumber(double v) {
    // Fifteen significant digits give a short decimal back as typed: 0.1 stays "0.1", where 17
    // would print 0.10000000000000001.
    return QString::number(v, 'g', 15);
}

void PutProbes(std::map<QString, QString>& keys, const QString& stem,
               const std::map<int, std::optional<double>>& own) {
    // An exempt probe is written as "off" rather than skipped, or reading back would put it under
    // the global value; address 5 is padded to "05" because ProbeOfKey takes two digits.
    for (const auto& [address, v] : own)
        keys[QStringLiteral("%1.%2").arg(stem).arg(address, 2, 10, QLatin1Char('0'))] =
            v ? SettingNumber(*v) : QStringLiteral("off");
}

} // namespace

std::map<QString, QString> AlarmSettingsKeys(const AlarmSettings& s) {
    // A fresh object supplies the defaults, so a default changed in the struct is followed here.
    const AlarmSettings defaults;
    std::map<QString, QString> keys;
    if (s.limit)
        keys[QStringLiteral("limit")] = SettingNumber(*s.limit);
    if (s.lower)
        keys[QStringLiteral("lower")] = SettingNumber(*s.lower);
    if (s.warningPercent)
        keys[QStringLiteral("warning")] = SettingNumber(*s.warningPercent);
    if (s.averageSeconds != defaults.averageSeconds)
        keys[QStringLiteral("average")] = SettingNumber(s.averageSeconds);
    if (s.hysteresisPercent != defaults.hysteresisPercent)
        keys[QStringLiteral("hysteresis")] = SettingNumber(s.hysteresisPercent);
    PutProbes(keys, QStringLiteral("limit"), s.probeLimits);
    PutProbes(keys, QStringLiteral("lower"), s.probeLowers);
    return keys;
}

} // namespace probe

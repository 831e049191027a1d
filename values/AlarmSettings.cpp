#include "values/AlarmSettings.h"

#include <cmath>

namespace probe {

namespace {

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
    if (digits.size() != 2 || !digits[0].isDigit() || !digits[1].isDigit())
        return -1;
    return digits.toInt();
}

} // namespace

bool AlarmSettings::any() const {
    if (limit || lower)
        return true;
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
    return *l * *warningPercent / 100;
}

AlarmSettings ParseAlarmSettings(const std::vector<std::pair<QString, QString>>& keys,
                                 QStringList& problems) {
    AlarmSettings s;
    // Named references, not a structured binding: clang 14 cannot capture one in a lambda.
    for (const auto& entry : keys) {
        const QString& rawKey = entry.first;
        const QString& value = entry.second;
        const QString key = rawKey.trimmed().toLower();
        const auto problem = [&](const QString& why) {
            problems << QStringLiteral("[alarms] %1=%2: %3").arg(rawKey, value, why);
        };
        const std::optional<double> v = Number(value);
        // A level in V/m above zero, or "off" where a probe may be exempted.
        const auto level = [&](bool offAllowed) -> std::optional<std::optional<double>> {
            if (offAllowed && IsOff(value))
                return std::optional<double>{};
            if (!v) {
                problem(QStringLiteral("not a number"));
                return std::nullopt;
            }
            if (*v <= 0) {
                problem(QStringLiteral("must be above 0 V/m"));
                return std::nullopt;
            }
            return std::optional<double>{*v};
        };
        if (key == QLatin1String("limit")) {
            if (const auto l = level(false))
                s.limit = *l;
        } else if (key == QLatin1String("lower")) {
            if (const auto l = level(false))
                s.lower = *l;
        } else if (const int a = ProbeOfKey(key, QStringLiteral("limit")); a >= 0) {
            if (const auto l = level(true))
                s.probeLimits[a] = *l;
        } else if (const int a = ProbeOfKey(key, QStringLiteral("lower")); a >= 0) {
            if (const auto l = level(true))
                s.probeLowers[a] = *l;
        } else if (key == QLatin1String("warning")) {
            QString text = value.trimmed();
            if (text.endsWith(QLatin1Char('%')))
                text.chop(1);
            const std::optional<double> w = Number(text);
            if (!w)
                problem(QStringLiteral("not a number"));
            else if (*w <= 0 || *w >= 100)
                problem(QStringLiteral("must be a share of the limit above 0 and below 100"));
            else
                s.warningPercent = *w;
        } else if (key == QLatin1String("average")) {
            if (!v)
                problem(QStringLiteral("not a number"));
            else if (*v < 0 || *v > kLongestAverageSeconds)
                problem(QStringLiteral("must be 0 to 86400 seconds"));
            else
                s.averageSeconds = *v;
        } else if (key == QLatin1String("hysteresis")) {
            if (!v)
                problem(QStringLiteral("not a number"));
            else if (*v < 0 || *v >= 50)
                problem(QStringLiteral("must be 0 to below 50 percent"));
            else
                s.hysteresisPercent = *v;
        } else {
            problems << QStringLiteral("[alarms] %1: not a setting of the alarms").arg(rawKey);
        }
    }
    if (s.warningPercent && !s.any())
        problems << QStringLiteral("[alarms] warning=: there is no limit to take a share of");
    return s;
}

namespace {

QString SettingNumber(double v) {
    return QString::number(v, 'g', 15);
}

void PutProbes(std::map<QString, QString>& keys, const QString& stem,
               const std::map<int, std::optional<double>>& own) {
    for (const auto& [address, v] : own)
        keys[QStringLiteral("%1.%2").arg(stem).arg(address, 2, 10, QLatin1Char('0'))] =
            v ? SettingNumber(*v) : QStringLiteral("off");
}

} // namespace

std::map<QString, QString> AlarmSettingsKeys(const AlarmSettings& s) {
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

#include "values/LineRecovery.h"

namespace probe {

namespace {

// A whole number from `least` to `most`; nothing for anything else.
bool WholeNumber(const QString& text, long long least, long long most, long long& number) {
    const QString digits = text.trimmed();
    bool ok = !digits.isEmpty();
    for (const QChar c : digits)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    number = ok ? digits.toLongLong(&ok) : 0;
    return ok && number >= least && number <= most;
}

} // namespace

QString TakeReconnect(LineRecovery& recovery, const QString& what, const QString& value) {
    const QString word = value.trimmed().toLower();
    if (word != QLatin1String("true") && word != QLatin1String("false"))
        return QStringLiteral("%1%2 is neither true nor false").arg(what, value);
    recovery.reconnect = word == QLatin1String("true");
    return {};
}

QString TakeRetryOff(LineRecovery& recovery, const QString& what, const QString& value) {
    long long seconds = 0;
    if (!WholeNumber(value, 0, kLongestRetryOff.count(), seconds))
        return QStringLiteral("%1%2: not a number of seconds from 0 (never) to %3")
            .arg(what, value)
            .arg(kLongestRetryOff.count());
    recovery.retryOff = std::chrono::seconds(seconds);
    return {};
}

QString TakeIdentityTries(LineRecovery& recovery, const QString& what, const QString& value) {
    long long tries = 0;
    if (!WholeNumber(value, 1, kMostIdentityTries, tries))
        return QStringLiteral("%1%2: not a number of tries from 1 to %3")
            .arg(what, value)
            .arg(kMostIdentityTries);
    recovery.identityTries = static_cast<int>(tries);
    return {};
}

QString RetryOffText(std::chrono::seconds after) {
    if (after.count() <= 0)
        return QStringLiteral("never");
    if (after.count() % 3600 == 0)
        return QStringLiteral("%1 h").arg(after.count() / 3600);
    if (after.count() % 60 == 0)
        return QStringLiteral("%1 min").arg(after.count() / 60);
    return QStringLiteral("%1 s").arg(after.count());
}

} // namespace probe

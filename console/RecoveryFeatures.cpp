/*
 * Offers the recovery settings as submenus and applies what is picked. Each entry's action copies
 * the recovery in force, changes one field and passes the copy to choose() with the key and text
 * to save. choose() gives it to the Console first and writes it second. The states and the lists
 * read the Console, not the saved settings, so they show what is in force even after a failed
 * write.
 */
#include "console/RecoveryFeatures.h"

#include "console/ConsoleAssembly.h"

#include <algorithm>
#include <chrono>

namespace probe {

namespace {

// The choices of the menu, and the one in force when the settings file set another.
template <class Value> std::vector<Value> WithCurrent(std::vector<Value> choices, Value current) {
    // With 30 s in force, 0, 10, 60, 600, 3600 becomes 0, 10, 30, 60, 600, 3600; with 60 the list
    // stays as given. A list is sorted only when a value is added, so callers pass theirs in
    // ascending order.
    if (std::find(choices.begin(), choices.end(), current) == choices.end()) {
        choices.push_back(current);
        std::sort(choices.begin(), choices.end());
    }
    return choices;
}

} // namespace

const LineRecovery& RecoveryFeature::current() const {
    return m_assembly.console().recovery();
}

void RecoveryFeature::choose(const LineRecovery& chosen, const QString& key, const QString& value) {
    // Picking the choice already in force neither restarts anything nor writes the file. `chosen`
    // has to be a copy: a reference to the Console's own recovery would always compare equal.
    if (chosen == current())
        return;
    m_assembly.console().setRecovery(chosen);
    // In force even when the file cannot be written (a notice says so), as the other dialogs.
    if (m_settings.save({{key, value}}))
        m_settings.saved().recovery = chosen;
}

QString ReconnectFeature::state() const {
    return current().reconnect ? QStringLiteral("on") : QStringLiteral("off");
}

std::vector<MenuEntry> ReconnectFeature::choices() {
    std::vector<MenuEntry> entries;
    for (const bool on : {true, false})
        entries.push_back({on ? QStringLiteral("On") : QStringLiteral("Off"),
                           [this, on] {
                               // Copied at the click, not when the menu was built, so a change
                               // made to another field in between is kept.
                               LineRecovery chosen = current();
                               chosen.reconnect = on;
                               choose(chosen, QStringLiteral("line/reconnect"),
                                      on ? QStringLiteral("true") : QStringLiteral("false"));
                           },
                           {},
                           {}});
    return entries;
}

QString RetryOffFeature::state() const {
    // Zero has no delay to name, so its words stand without "after".
    return current().retryOff.count() > 0
               ? QStringLiteral("after %1").arg(RetryOffText(current().retryOff))
               : RetryOffText(current().retryOff);
}

std::vector<MenuEntry> RetryOffFeature::choices() {
    using std::chrono::seconds;
    std::vector<MenuEntry> entries;
    // Zero stands for never: Console::NoteSwitchedOff() then notes no probe for a retry. The
    // others are saved as plain seconds, ten minutes as "600".
    for (const seconds after :
         WithCurrent<seconds>({seconds(0), seconds(10), seconds(60), seconds(600), seconds(3600)},
                              current().retryOff)) {
        const QString words = after.count() > 0
                                  ? QStringLiteral("After %1").arg(RetryOffText(after))
                                  : QStringLiteral("Never");
        entries.push_back({words,
                           [this, after] {
                               LineRecovery chosen = current();
                               chosen.retryOff = after;
                               choose(chosen, QStringLiteral("polling/retry_off"),
                                      QString::number(after.count()));
                           },
                           {},
                           {}});
    }
    return entries;
}

QString IdentityTriesFeature::state() const {
    return QString::number(current().identityTries);
}

std::vector<MenuEntry> IdentityTriesFeature::choices() {
    std::vector<MenuEntry> entries;
    // The count includes the first query, so 1 means no repeat and 3 up to two more in
    // Console::AskIdentity().
    for (const int tries : WithCurrent<int>({1, 2, 3, 5}, current().identityTries))
        entries.push_back({QString::number(tries),
                           [this, tries] {
                               LineRecovery chosen = current();
                               chosen.identityTries = tries;
                               choose(chosen, QStringLiteral("scan/identity_tries"),
                                      QString::number(tries));
                           },
                           {},
                           {}});
    return entries;
}

} // namespace probe

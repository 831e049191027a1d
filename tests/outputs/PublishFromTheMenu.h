#pragma once

#include "RealConsole.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace probe::test {

// Publish to a broker..., opened from the window's menu as an operator does: the broker's URL,
// the topic "bench" and the password typed in (the password key by key from xdotool's standard
// input, never its command line), then Connect. The dialog stays open.
inline testing::AssertionResult ConnectFromTheMenu(RealConsole& console, const QString& url,
                                                   const QByteArray& password) {
    if (console.openFromMenu(MenuEntryAt::Publish, QStringLiteral("^Publish")).isEmpty())
        return testing::AssertionFailure() << "no Publish dialog";
    console.xdotool({"key", "alt+u", "ctrl+a"});
    console.xdotool({"type", "--delay", "20", url});
    console.xdotool({"key", "alt+s"});
    console.xdotool({"type", "--delay", "20", "bench"});
    console.xdotool({"key", "alt+p"});
    console.typeSecret(password);
    console.xdotool({"key", "alt+o"});
    return testing::AssertionSuccess();
}

} // namespace probe::test

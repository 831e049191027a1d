#pragma once

#include "Broker.h"
#include "RealConsole.h"
#include "Subscriber.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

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

// A broker that lets in the user "bench" with its password alone (a fresh one, never shown),
// and the test's subscriber to the console's topics, in as that user: what Publish to a
// broker... connects to.
class BenchBroker {
  public:
    explicit BenchBroker(const QString& folder)
        : password(RandomPassword()), m_passwords(folder + QStringLiteral("/passwords")),
          m_passwordFile(MakePasswordFile(m_passwords, QStringLiteral("bench"), password)),
          m_broker({m_passwords, std::nullopt, {}}) {}

    // The broker listening and the subscriber in, or why not.
    testing::AssertionResult start() {
        if (!m_passwordFile)
            return testing::AssertionFailure() << "no password file";
        if (!m_broker.start())
            return testing::AssertionFailure() << m_broker.log().toStdString();
        m_subscriber.emplace(m_broker.port(), "probe-console/#", "bench", password);
        if (!m_subscriber->subscribed())
            return testing::AssertionFailure() << "the subscriber was not let in";
        return testing::AssertionSuccess();
    }

    // Waits until a console has said "online" `times` times in all (false after the limit).
    bool cameOnline(std::size_t times) {
        return m_subscriber->waitFor([times](const std::vector<Received>& messages) {
            return std::size_t(
                       std::count_if(messages.begin(), messages.end(), [](const Received& m) {
                           return m.topic.endsWith("/status") && m.payload == "online";
                       })) >= times;
        });
    }

    int port() const { return m_broker.port(); }

    const QByteArray password;

  private:
    QString m_passwords;
    bool m_passwordFile;
    Broker m_broker;
    std::optional<Subscriber> m_subscriber;
};

} // namespace probe::test

#pragma once

#include "console/BrokerPassword.h"
#include "console/MenuFeature.h"
#include "console/MenuSettings.h"
#include "values/MqttOptions.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace probe {

class ConsoleAssembly;
class MqttPublisher;
class PublishDialog;

// A broker's URL as Publish to a broker... shows it: without its user, and the user apart, its
// %-escapes decoded ("mqtt://lab%2Fbench@host" gives "mqtt://host" and "lab/bench").
struct UrlAndUser {
    QString url;
    QString user;
};
UrlAndUser SplitUser(const QString& url);

// The URL the dialog's fields make: the user of the User field, else the URL's own, written once
// and %-escaped as a URL's user must be ("lab/bench" as "lab%2Fbench"). Nothing, with why in
// `error`, when the URL and the field name two different users.
std::optional<QString> JoinUser(const QString& url, const QString& user, QString& error);

// Publish to a broker...: connects a publisher in place of the one that runs, with the password
// typed or the keyring's (BrokerPasswords), and disconnects it; the menu and the dialog say
// where it publishes and whether it is connected. What Connect used is saved ([mqtt], never the
// password); Disconnect takes the URL out, so that the next start publishes nowhere. Once the
// window shows, the settings' broker that waits for its password is started.
class PublishFeature final : public MenuFeature {
  public:
    // `running`: the broker of the publisher the program started; `awaiting`: the settings'
    // broker that starts once its password is found. `keyring` must outlive the feature.
    PublishFeature(ConsoleAssembly& assembly, MenuSettings& settings,
                   std::optional<MqttOptions> running, std::optional<MqttOptions> awaiting,
                   SecretStore& keyring, QByteArray environmentPassword);

    QString text() const override { return QStringLiteral("Publish to a broker..."); }
    QString state() const override;
    void open() override;
    QString aboutLine() const override { return brokerText(); }
    // "Broker mqtt://host:1883 connected since 10:41:07", "... lost since 10:45:02", or "Not
    // publishing": since the strip first saw it so (it looks once a second).
    QString stripText() const override;
    void windowShown() override;

  private:
    MqttPublisher* publisher() const;
    // "Publishing to mqtt://host:1883, connected" or "Not publishing".
    QString brokerText() const;
    void connectTo(PublishDialog& dialog);
    void disconnectBroker();
    // Asks for a broker's password in a field that never echoes, beside the window.
    void askPassword(const MqttOptions& broker, const QString& why,
                     std::function<void(std::optional<QByteArray>)> answer);
    void save(const QString& url, const QString& topic, const QString& caFile);

    ConsoleAssembly& m_assembly;
    MenuSettings& m_settings;
    std::optional<MqttOptions> m_broker; // the broker of the publisher that runs
    std::optional<MqttOptions> m_awaiting;
    BrokerPasswords m_passwords;
    // How the strip last saw the broker, and since when.
    struct Seen {
        const MqttPublisher* publisher = nullptr;
        bool connected = false;
        bool wasConnected = false;
        std::chrono::system_clock::time_point since;
    };
    mutable Seen m_seen;
};

} // namespace probe

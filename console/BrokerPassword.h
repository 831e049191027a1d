#pragma once

#include "values/MqttOptions.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace QKeychain {
class Job;
}

namespace probe {

struct ProgramOptions;

// The broker's name in the keyring: its scheme, user, host and port
// ("mqtts://ann@broker.example:8883"). Never a password.
QString BrokerKey(const MqttOptions& broker);

// What a store of secrets answered.
struct StoreAnswer {
    enum class Kind { Done, NotFound, Unavailable };
    Kind kind = Kind::Done;
    QByteArray secret; // what a read found
    QString trouble;   // Unavailable: why, in the operator's words, never with the secret
};

// Secrets kept by name, answered later (the desktop's keyring answers over D-Bus): the caller
// goes on with its events meanwhile, and `done` runs once the store has answered.
class SecretStore {
  public:
    using Done = std::function<void(StoreAnswer)>;
    virtual ~SecretStore() = default;
    virtual void read(const QString& key, Done done) = 0;
    virtual void write(const QString& key, const QByteArray& secret, Done done) = 0;
};

// The desktop's keyring (the Secret Service), under the service "probe-console". Never falls
// back to a file in the clear. An answer that comes after the store has gone is dropped.
//
// The keyring library talks to the Secret Service through libsecret, whose answers arrive on
// GLib's main context; the console runs Qt's own event dispatcher, which never turns that
// context. So while a job is out, a timer turns it without blocking, and not otherwise.
class KeyringStore : public QObject, public SecretStore {
  public:
    KeyringStore();
    void read(const QString& key, Done done) override;
    void write(const QString& key, const QByteArray& secret, Done done) override;

  private:
    static constexpr std::chrono::milliseconds kGlibTurn{10};
    void run(QKeychain::Job* job, std::function<void()> finished);

    QTimer m_glibTurns;
    int m_jobs = 0;
};

// Asks the operator for a broker's password, saying `why`; `answer` gets what was typed, or
// nothing when the operator declined.
using PasswordAsker = std::function<void(const MqttOptions& broker, const QString& why,
                                         std::function<void(std::optional<QByteArray>)> answer)>;

// Where the console's broker password comes from: PROBE_CONSOLE_MQTT_PASSWORD wins; then the
// one this run already has; then the keyring's; where the keyring has none, or none can be used,
// the operator is asked, once per broker and run. What the operator types is stored in the
// keyring (where one can be used) and kept in memory for this run. Keyring trouble is told once
// a run, in a notice.
class BrokerPasswords {
  public:
    BrokerPasswords(SecretStore& store, QByteArray environmentPassword, PasswordAsker ask,
                    std::function<void(const QString&)> notice);

    bool fromEnvironment() const { return !m_environment.isEmpty(); }

    // Hands `ready` the password for `broker`, at once or once the keyring or the operator has
    // answered; empty for a broker without a user, or when the operator declined.
    void find(const MqttOptions& broker, std::function<void(QByteArray)> ready);
    // Typed in Publish to a broker...: kept for this run and stored in the keyring.
    void typed(const MqttOptions& broker, const QByteArray& password);

  private:
    void keyringAnswered(const MqttOptions& broker, const StoreAnswer& answer,
                         const std::function<void(QByteArray)>& ready);
    void ask(const MqttOptions& broker, const QString& why,
             const std::function<void(QByteArray)>& ready);
    void keyringTrouble(const QString& trouble);

    SecretStore& m_store;
    QByteArray m_environment;
    PasswordAsker m_ask;
    std::function<void(const QString&)> m_notice;
    QHash<QString, QByteArray> m_thisRun; // by BrokerKey
    QSet<QString> m_asked;                // asked this run, answered or not
    bool m_keyringFailed = false;         // told once; from then on the operator is asked
};

// A broker that the settings file starts, whose URL names a user, with no password from the
// environment: taken out of `options`, so that the console starts it once the password is
// found. Nothing for a broker named on the command line, which starts as it always has.
std::optional<MqttOptions> TakeBrokerAwaitingPassword(ProgramOptions& options);

} // namespace probe

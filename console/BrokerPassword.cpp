/*
 * Supplies an MQTT broker's password without blocking the event loop: every step takes a callback
 * and passes the result on. A lookup tries the environment, then this run's memory, then the
 * keyring, and last the operator, whose answer flows back through the memory and into the keyring.
 * BrokerKey names a broker alike in the memory, in the set of brokers asked about and in the
 * store. The first keyring failure sets a flag that sends later lookups straight to the operator
 * and stops further writes.
 */
#include "console/BrokerPassword.h"

#include "assembly/ProgramOptions.h"
#include "assembly/SecretMemory.h"

#include <glib.h>
#include <qt6keychain/keychain.h>

namespace probe {

namespace {

// Reads and writes must share this name: entries stored under one service are not found under
// another.
const QString kService = QStringLiteral("probe-console");

// Only NoError passes the secret on. There is no default label, so an error value not listed also
// ends in the general answer at the bottom.
StoreAnswer AnswerOf(const QKeychain::Job& job, QByteArray secret) {
    switch (job.error()) {
    case QKeychain::NoError:
        return {StoreAnswer::Kind::Done, std::move(secret), {}};
    case QKeychain::EntryNotFound:
        return {StoreAnswer::Kind::NotFound, {}, {}};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {StoreAnswer::Kind::Unavailable,
                {},
                QStringLiteral("the keyring is locked or refused access")};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {
            StoreAnswer::Kind::Unavailable, {}, QStringLiteral("no keyring runs on this desktop")};
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    return {StoreAnswer::Kind::Unavailable,
            {},
            QStringLiteral("the keyring failed: %1").arg(job.errorString())};
}

} // namespace

QString BrokerKey(const MqttOptions& broker) {
    // MqttBrokerText names exactly these four, an IPv6 host in brackets.
    return MqttBrokerText(broker);
}

KeyringStore::KeyringStore() {
    // Only the interval is set here; run() starts the timer. The null context is GLib's default
    // one, and each turn returns at once when nothing is ready.
    m_glibTurns.setInterval(kGlibTurn);
    connect(&m_glibTurns, &QTimer::timeout, this,
            [] { g_main_context_iteration(nullptr, /*may_block=*/FALSE); });
}

void KeyringStore::read(const QString& key, Done done) {
    auto* job = new QKeychain::ReadPasswordJob(kService, this);
    job->setKey(key);
    run(job, [job, done = std::move(done)] {
        if (!job->binaryData().isEmpty())
            GuardSecretMemory();
        done(AnswerOf(*job, job->binaryData()));
    });
}

void KeyringStore::write(const QString& key, const QByteArray& secret, Done done) {
    auto* job = new QKeychain::WritePasswordJob(kService, this);
    job->setKey(key);
    job->setBinaryData(secret);
    run(job, [job, done = std::move(done)] { done(AnswerOf(*job, {})); });
}

void KeyringStore::run(QKeychain::Job* job, std::function<void()> finished) {
    job->setInsecureFallback(false);
    // The count drops before `finished` runs, because that callback may start another job. With
    // one job out, 1 becomes 0 and the timer stops; a write started from the callback makes it 1
    // and starts the timer again. With two out, 2 becomes 1 and the timer keeps turning.
    connect(job, &QKeychain::Job::finished, this, [this, finished = std::move(finished)] {
        if (--m_jobs == 0)
            m_glibTurns.stop();
        finished();
    });
    ++m_jobs;
    m_glibTurns.start();
    job->start();
}

BrokerPasswords::BrokerPasswords(SecretStore& store, QByteArray environmentPassword,
                                 PasswordAsker ask, std::function<void(const QString&)> notice)
    : m_store(store), m_environment(std::move(environmentPassword)), m_ask(std::move(ask)),
      m_notice(std::move(notice)) {}

// `ready` may run before this returns. A broker already asked about but without a kept password,
// as after a refusal, gets an empty one from value().
void BrokerPasswords::find(const MqttOptions& broker, std::function<void(QByteArray)> ready) {
    if (fromEnvironment()) {
        ready(m_environment);
        return;
    }
    const QString key = BrokerKey(broker);
    if (broker.user.isEmpty() || m_asked.contains(key) || m_thisRun.contains(key)) {
        ready(m_thisRun.value(key));
        return;
    }
    if (m_keyringFailed) {
        ask(broker, QStringLiteral("The desktop's keyring cannot be used."), ready);
        return;
    }
    // The broker is captured by value because the answer may come after the caller's object has
    // gone; this object itself must outlive the pending read.
    m_store.read(key, [this, broker, ready = std::move(ready)](const StoreAnswer& answer) {
        keyringAnswered(broker, answer, ready);
    });
}

void BrokerPasswords::keyringAnswered(const MqttOptions& broker, const StoreAnswer& answer,
                                      const std::function<void(QByteArray)>& ready) {
    switch (answer.kind) {
    case StoreAnswer::Kind::Done:
        // Even an empty secret is recorded, so the next lookup neither reads the keyring nor asks.
        m_thisRun.insert(BrokerKey(broker), answer.secret);
        ready(answer.secret);
        return;
    case StoreAnswer::Kind::NotFound:
        ask(broker, QStringLiteral("The desktop's keyring holds no password for this broker."),
            ready);
        return;
    case StoreAnswer::Kind::Unavailable:
        // Told first, so that the notice comes before the question.
        keyringTrouble(answer.trouble);
        ask(broker, QStringLiteral("The desktop's keyring cannot be used."), ready);
        return;
    }
}

void BrokerPasswords::ask(const MqttOptions& broker, const QString& why,
                          const std::function<void(QByteArray)>& ready) {
    // Marked before asking, so a refusal counts too and the question is not repeated.
    m_asked.insert(BrokerKey(broker));
    m_ask(broker, why, [this, broker, ready](std::optional<QByteArray> typed) {
        // An empty entry is treated as a refusal: nothing is kept or stored.
        if (typed && !typed->isEmpty())
            this->typed(broker, *typed);
        ready(typed.value_or(QByteArray()));
    });
}

void BrokerPasswords::typed(const MqttOptions& broker, const QByteArray& password) {
    const QString key = BrokerKey(broker);
    // Kept in memory before the write, so a failing keyring does not lose it for this run.
    m_thisRun.insert(key, password);
    if (m_keyringFailed || broker.user.isEmpty())
        return;
    m_store.write(key, password, [this](const StoreAnswer& answer) {
        if (answer.kind == StoreAnswer::Kind::Unavailable)
            keyringTrouble(answer.trouble);
    });
}

void BrokerPasswords::keyringTrouble(const QString& trouble) {
    // exchange returns the old flag: false the first time, so the notice goes out, and true from
    // then on.
    if (std::exchange(m_keyringFailed, true))
        return;
    m_notice(QStringLiteral("The broker's password cannot be kept in the desktop's keyring (%1): "
                            "it is asked for once and kept for this run only.")
                 .arg(trouble));
}

std::optional<MqttOptions> TakeBrokerAwaitingPassword(ProgramOptions& options) {
    if (!options.mqtt || options.mqtt->user.isEmpty() || !options.mqttPassword.isEmpty() ||
        options.given.contains(QLatin1String("--mqtt")))
        return std::nullopt;
    // Moves the broker out and leaves the option empty, so a second call returns nothing.
    return std::exchange(options.mqtt, std::nullopt);
}

} // namespace probe

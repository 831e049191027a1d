// Where the broker's password comes from: the environment, this run, the keyring, the operator;
// on a store of secrets that answers later, as the desktop's keyring does.
#include "assembly/ProgramOptions.h"
#include "console/BrokerPassword.h"

#include "QStringPrinting.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace probe;

namespace {

class FakeStore : public SecretStore {
  public:
    void read(const QString& key, Done done) override {
        ++reads;
        m_pending.push_back([this, key, done = std::move(done)] {
            if (!trouble.isEmpty())
                done({StoreAnswer::Kind::Unavailable, {}, trouble});
            else if (!kept.contains(key))
                done({StoreAnswer::Kind::NotFound, {}, {}});
            else
                done({StoreAnswer::Kind::Done, kept.value(key), {}});
        });
    }
    void write(const QString& key, const QByteArray& secret, Done done) override {
        m_pending.push_back([this, key, secret, done = std::move(done)] {
            if (!trouble.isEmpty()) {
                done({StoreAnswer::Kind::Unavailable, {}, trouble});
                return;
            }
            kept.insert(key, secret);
            done({});
        });
    }
    // The store answers what it was asked, in order.
    void answer() {
        while (!m_pending.empty()) {
            auto next = std::move(m_pending.front());
            m_pending.pop_front();
            next();
        }
    }

    QMap<QString, QByteArray> kept;
    QString trouble; // set: no keyring can be used, and this is why
    int reads = 0;

  private:
    std::deque<std::function<void()>> m_pending;
};

MqttOptions Broker(const QString& user = QStringLiteral("ann")) {
    MqttOptions broker;
    broker.tls = true;
    broker.host = QStringLiteral("broker.example");
    broker.port = 8883;
    broker.user = user;
    return broker;
}
const QString kKey = QStringLiteral("mqtts://ann@broker.example:8883");

struct Rig {
    explicit Rig(QByteArray environment = {})
        : passwords(
              store, std::move(environment),
              [this](const MqttOptions& broker, const QString& why,
                     std::function<void(std::optional<QByteArray>)> answer) {
                  asked.push_back(MqttBrokerText(broker) + QLatin1Char(' ') + why);
                  answerAsked = std::move(answer);
              },
              [this](const QString& text) { notices.push_back(text); }) {}

    // What find() handed on; nothing while it has not. An answer that comes later (the operator
    // asked) lands in `handed`.
    std::optional<QByteArray> find(const MqttOptions& broker = Broker()) {
        handed.reset();
        passwords.find(broker, [this](QByteArray password) { handed = std::move(password); });
        store.answer();
        return handed;
    }

    std::optional<QByteArray> handed;

    FakeStore store;
    std::vector<QString> asked;
    std::function<void(std::optional<QByteArray>)> answerAsked;
    std::vector<QString> notices;
    BrokerPasswords passwords;
};

TEST(BrokerPasswords, TheEnvironmentWinsOverTheKeyringAndWhatIsTyped) {
    Rig rig("from-env");
    rig.store.kept.insert(kKey, "from-keyring");
    rig.passwords.typed(Broker(), "typed");
    EXPECT_EQ(rig.find(), "from-env");
    EXPECT_EQ(rig.store.reads, 0);
    EXPECT_TRUE(rig.asked.empty());
}

TEST(BrokerPasswords, TheKeyringsPasswordComesWhenTheKeyringAnswersAndIsKeptForTheRun) {
    Rig rig;
    rig.store.kept.insert(kKey, "from-keyring");
    std::optional<QByteArray> found;
    rig.passwords.find(Broker(), [&found](QByteArray password) { found = std::move(password); });
    EXPECT_FALSE(found) << "handed on before the keyring answered";
    rig.store.answer();
    EXPECT_EQ(found, "from-keyring");
    EXPECT_EQ(rig.find(), "from-keyring");
    EXPECT_EQ(rig.store.reads, 1);
    EXPECT_TRUE(rig.asked.empty());
    EXPECT_TRUE(rig.notices.empty());
}

// Typed in the menu: kept under the broker's scheme, user, host and port, and used at once.
TEST(BrokerPasswords, ATypedPasswordIsStoredUnderTheBrokerAlone) {
    Rig rig;
    rig.passwords.typed(Broker(), "typed-pw");
    rig.store.answer();
    EXPECT_EQ(rig.store.kept, (QMap<QString, QByteArray>{{kKey, "typed-pw"}}));
    EXPECT_EQ(rig.find(), "typed-pw");
    EXPECT_EQ(rig.store.reads, 0);
    MqttOptions otherPort = Broker();
    otherPort.port = 8884;
    rig.store.kept.insert(BrokerKey(otherPort), "other");
    EXPECT_EQ(rig.find(otherPort), "other");
}

// No keyring: told once in a notice without any secret, asked once per broker and run, the
// answer kept in memory and not written anywhere.
TEST(BrokerPasswords, WithoutAKeyringTheOperatorIsAskedOncePerRun) {
    Rig rig;
    rig.store.trouble = QStringLiteral("no keyring runs on this desktop");
    std::optional<QByteArray> found;
    rig.passwords.find(Broker(), [&found](QByteArray password) { found = std::move(password); });
    rig.store.answer();
    ASSERT_EQ(rig.asked.size(), 1u);
    EXPECT_TRUE(rig.asked[0].startsWith(kKey + QStringLiteral(" The desktop's keyring cannot")))
        << rig.asked[0].toStdString();
    ASSERT_EQ(rig.notices.size(), 1u);
    EXPECT_TRUE(rig.notices[0].contains("no keyring runs on this desktop"))
        << rig.notices[0].toStdString();
    EXPECT_FALSE(found);
    rig.answerAsked(QByteArray("asked-pw"));
    EXPECT_EQ(found, "asked-pw");

    EXPECT_EQ(rig.find(), "asked-pw");
    EXPECT_EQ(rig.asked.size(), 1u);
    EXPECT_EQ(rig.store.reads, 1);
    EXPECT_TRUE(rig.store.kept.isEmpty());
    // Another broker: asked without a second try of the keyring or a second notice.
    EXPECT_FALSE(rig.find(Broker(QStringLiteral("bob"))));
    EXPECT_EQ(rig.asked.size(), 2u);
    EXPECT_EQ(rig.store.reads, 1);
    EXPECT_EQ(rig.notices.size(), 1u);
    for (const QString& text : rig.notices)
        EXPECT_FALSE(text.contains("asked-pw"));
}

TEST(BrokerPasswords, AKeyringWithoutThePasswordAsksAndKeepsWhatIsTyped) {
    Rig rig;
    EXPECT_FALSE(rig.find());
    ASSERT_EQ(rig.asked.size(), 1u);
    EXPECT_TRUE(rig.asked[0].contains("holds no password")) << rig.asked[0].toStdString();
    rig.answerAsked(QByteArray("asked-pw"));
    EXPECT_EQ(rig.handed, QByteArray("asked-pw"));
    rig.store.answer();
    EXPECT_EQ(rig.store.kept.value(kKey), "asked-pw");
    EXPECT_TRUE(rig.notices.empty());
}

TEST(BrokerPasswords, DecliningIsNotAskedAgainThisRun) {
    Rig rig;
    EXPECT_FALSE(rig.find());
    rig.answerAsked(std::nullopt);
    EXPECT_EQ(rig.find(), QByteArray());
    EXPECT_EQ(rig.asked.size(), 1u);
    EXPECT_TRUE(rig.store.kept.isEmpty());
}

TEST(BrokerPasswords, ABrokerWithoutAUserNeedsNoPassword) {
    Rig rig;
    EXPECT_EQ(rig.find(Broker(QString())), QByteArray());
    EXPECT_EQ(rig.store.reads, 0);
    EXPECT_TRUE(rig.asked.empty());
}

// A keyring that refuses to store (locked): told once; the typed password serves this run.
TEST(BrokerPasswords, AStoreThatRefusesIsToldOnceAndTheRunGoesOn) {
    Rig rig;
    rig.store.trouble = QStringLiteral("the keyring is locked or refused access");
    rig.passwords.typed(Broker(), "typed-pw");
    rig.store.answer();
    rig.passwords.typed(Broker(), "typed-again");
    rig.store.answer();
    ASSERT_EQ(rig.notices.size(), 1u);
    EXPECT_TRUE(rig.notices[0].contains("locked")) << rig.notices[0].toStdString();
    EXPECT_FALSE(rig.notices[0].contains("typed")) << rig.notices[0].toStdString();
    EXPECT_EQ(rig.find(), "typed-again");
}

struct AwaitingCase {
    const char* name;
    QStringList arguments; // the command line
    const char* url;       // the settings file's [mqtt] url
    QByteArray environment;
    bool awaits;
};
void PrintTo(const AwaitingCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokerAwaitingPassword : public testing::TestWithParam<AwaitingCase> {};

// Only the settings file's broker with a user and no password from the environment waits for
// the keyring; the others start as they always have.
TEST_P(BrokerAwaitingPassword, IsTakenOutOfTheOptions) {
    const AwaitingCase& c = GetParam();
    QTemporaryDir dir;
    StartEnvironment environment;
    environment.mqttPassword = c.environment;
    environment.hostName = QStringLiteral("bench");
    environment.settings.user = dir.filePath(QStringLiteral("probe-console.conf"));
    QFile file(environment.settings.user);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("[mqtt]\nurl=") + c.url + '\n');
    file.close();
    ProgramOptions options = ReadProgramOptions(Program::Console, c.arguments, environment);
    ASSERT_TRUE(options.mqtt) << options.error.toStdString();
    const MqttOptions broker = *options.mqtt;
    const std::optional<MqttOptions> taken = TakeBrokerAwaitingPassword(options);
    EXPECT_EQ(taken.has_value(), c.awaits);
    EXPECT_EQ(options.mqtt.has_value(), !c.awaits);
    if (taken) {
        EXPECT_EQ(*taken, broker);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokerAwaitingPassword,
    testing::Values(AwaitingCase{"SettingsWithAUser", {}, "mqtt://ann@127.0.0.1:1", {}, true},
                    AwaitingCase{"SettingsWithoutAUser", {}, "mqtt://127.0.0.1:1", {}, false},
                    AwaitingCase{"FromTheEnvironment", {}, "mqtt://ann@127.0.0.1:1", "pw", false},
                    AwaitingCase{"OnTheCommandLine",
                                 {"--mqtt", "mqtt://ann@127.0.0.1:2"},
                                 "mqtt://ann@127.0.0.1:1",
                                 {},
                                 false}));

} // namespace

// The publisher against a real mosquitto on a loopback port, with a real client subscribed: what
// arrives, what stays retained, the last will, a broker that is down, a full queue, passwords.
#include "Broker.h"
#include "MqttRig.h"
#include "QStringPrinting.h"
#include "Subscriber.h"
#include "mqtt/MqttMessage.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <limits>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

const QString kPrefix = QStringLiteral("lab/bench3");
// In MQTT the # matches every level below the prefix, so this one subscription brings the readings
// and the status topic.
const QByteArray kAll = "lab/bench3/#";
const QByteArray kStatus = "lab/bench3/status";

// Topic and payload must both match exactly and in the same message.
bool HasPayload(const std::vector<Received>& messages, const QByteArray& topic,
                const QByteArray& payload) {
    for (const Received& m : messages)
        if (m.topic == topic && m.payload == payload)
            return true;
    return false;
}

// Counts what is not on the status topic. This holds only for messages from a subscription under
// kPrefix, where nothing but readings and the status is expected.
int ReadingsIn(const std::vector<Received>& messages) {
    int n = 0;
    for (const Received& m : messages)
        n += m.topic != kStatus ? 1 : 0;
    return n;
}

// The last payload on each topic as a subscriber that comes later finds it: the retained ones.
bool RetainedAre(int port, const std::vector<std::pair<QByteArray, QByteArray>>& expected,
                 const QByteArray& user = {}, const QByteArray& password = {}) {
    // A new client is needed here. The broker sets the retained flag on messages it sends because
    // of a new subscription, while a client already subscribed gets the same messages live,
    // without the flag.
    Subscriber late(port, kAll, user, password);
    // Retained messages may come in any order and one by one, so the whole list is checked again
    // on each call. Topics that are not expected are ignored.
    return late.waitFor([&](const std::vector<Received>& got) {
        for (const auto& [topic, payload] : expected) {
            bool found = false;
            for (const Received& m : got)
                found = found || (m.topic == topic && m.payload == payload && m.retained);
            if (!found)
                return false;
        }
        return true;
    });
}

TEST(MqttPublisher, GoodFailedAndOffReadsArriveAsJsonAtQos1AndStayRetained) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    // Subscribed before the publisher starts, so the messages arrive live and none can be missed.
    Subscriber subscriber(broker.port(), kAll);
    ASSERT_TRUE(subscriber.subscribed());
    auto publisher = StartPublisher(LoopbackOptions(broker.port(), kPrefix));
    ASSERT_TRUE(publisher);

    const LevelRead reads[] = {
        MakeRead(3, ReadStatus::Good, 12.5f),
        MakeRead(5, ReadStatus::Failed, 7.0f),
        MakeRead(7, ReadStatus::Off, 0.0f),
        MakeRead(9, ReadStatus::Good, std::numeric_limits<float>::infinity(),
                 QStringLiteral("FT71W \"9\" \\ 0909")),
    };
    for (const LevelRead& read : reads)
        publisher->levelRead(read);

    ASSERT_TRUE(subscriber.waitFor([](const auto& got) { return ReadingsIn(got) == 4; }));
    std::vector<std::pair<QByteArray, QByteArray>> expected;
    for (const LevelRead& read : reads) {
        const QByteArray topic = MqttReadingTopic(kPrefix, read.address);
        const std::vector<QByteArray> payloads = subscriber.payloads(topic);
        // QoS 1 promises delivery at least once and permits duplicates. With a broker that stays
        // up, the test asks for exactly one message per topic.
        ASSERT_EQ(payloads.size(), 1u) << topic.toStdString();
        EXPECT_EQ(payloads[0], MqttReadingMessage(read));
        expected.emplace_back(topic, MqttReadingMessage(read));
    }
    // This takes in the status message too. A broker delivers at the lower of the publishing and
    // the subscribed QoS, so a 1 here shows that both were at least 1.
    for (const Received& m : subscriber.messages())
        EXPECT_EQ(m.qos, 1) << m.topic.toStdString();
    // The subscriber can have a message before the broker's acknowledgement gets back to the
    // publisher, so the count is waited for and not read at once.
    EXPECT_TRUE(Eventually([&] { return publisher->counts().delivered == 4; }));

    expected.emplace_back(kStatus, "online");
    EXPECT_TRUE(RetainedAre(broker.port(), expected));
    const MqttCounts counts = publisher->counts();
    // Failed and off reads count as reads and are delivered like good ones: two good, one failed
    // and one off make 4.
    EXPECT_EQ(counts.reads, 4u);
    EXPECT_EQ(counts.dropped, 0u);
    EXPECT_TRUE(counts.connected);
    EXPECT_TRUE(publisher->takeNotices().isEmpty());
}

// probe-cli with "--count 2" ends a few milliseconds after it starts, often before the broker has
// answered: the end waits for the connection being made, not only for one already made.
TEST(MqttPublisher, AnOrderlyEndSendsTheQueueThenSaysOfflineConnectedOrNotYet) {
    for (const bool connectedFirst : {true, false}) {
        SCOPED_TRACE(connectedFirst ? "connected first" : "ended while connecting");
        Broker broker;
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        Subscriber subscriber(broker.port(), kAll);
        ASSERT_TRUE(subscriber.subscribed());
        auto publisher = StartPublisher(LoopbackOptions(broker.port(), kPrefix));
        ASSERT_TRUE(publisher);
        // Only the first variant waits for the connection. In the second, the reads and the end
        // follow the start at once.
        if (connectedFirst) {
            ASSERT_TRUE(subscriber.waitFor(
                [](const auto& got) { return HasPayload(got, kStatus, "online"); }));
        }

        // The addresses run from 1 to 4, so many reads share a topic. The retained message on a
        // topic is replaced each time, but a live subscriber must still get every one of the 500.
        const int reads = connectedFirst ? 500 : 2;
        for (int i = 1; i <= reads; ++i)
            publisher->levelRead(MakeRead(1 + i % 4, ReadStatus::Good, float(i)));
        // Destroying the publisher is the orderly end under test. The queue has to go out first
        // and "offline" after it, before the connection closes.
        publisher.reset();

        // Looking at the last message, and not for "offline" anywhere in the list, also checks the
        // order: a reading sent after it would fail here.
        ASSERT_TRUE(subscriber.waitFor([](const auto& got) {
            return !got.empty() && got.back().topic == kStatus && got.back().payload == "offline";
        })) << "offline is not the last word";
        // No second wait is needed, because "offline" came last and the readings sent before it
        // should be in already.
        EXPECT_EQ(ReadingsIn(subscriber.messages()), reads);
        EXPECT_TRUE(RetainedAre(broker.port(), {{kStatus, "offline"}}));
    }
}

TEST(MqttPublisher, AConsoleThatVanishesLeavesOfflineAsItsLastWill) {
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("passwords"));
    const QByteArray password = RandomPassword();
    ASSERT_TRUE(MakePasswordFile(passwordFile, QStringLiteral("alice"), password));
    // With a password file the broker asks for a login, so the subscriber has to sign in as alice
    // as well.
    Broker broker({passwordFile, {}, {}});
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), kAll, "alice", password);
    ASSERT_TRUE(subscriber.subscribed());

    // A program of its own, as the console is, with the password in its environment.
    QProcess child;
    // Setting a process environment replaces the whole of it, so the system's own variables are
    // copied first and the password is added to them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PROBE_CONSOLE_MQTT_PASSWORD"),
                       QString::fromLatin1(password));
    child.setProcessEnvironment(environment);
    // Error output joins standard output, so the search for the password at the end covers both
    // streams.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec. The kernel then kills the child if the thread that
    // started it dies, so a crashed test leaves no publisher running.
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The command line names the user but not the password, which goes through the environment
    // only.
    child.start(QStringLiteral(PUBLISHER_CHILD_EXE),
                {QStringLiteral("--mqtt"),
                 QStringLiteral("mqtt://alice@127.0.0.1:%1").arg(broker.port()),
                 QStringLiteral("--mqtt-topic"), kPrefix});
    ASSERT_TRUE(child.waitForStarted());
    // "online" shows that the broker has accepted the connection, and the will was handed over as
    // part of connecting. Killing the child before that point would test nothing.
    ASSERT_TRUE(subscriber.waitFor([](const auto& got) {
        return HasPayload(got, kStatus, "online") && ReadingsIn(got) == 1;
    })) << child.readAll().toStdString();

    // kill() sends SIGKILL on Unix, which the child cannot catch. No clean-up runs, so the
    // "offline" that follows can come only from the broker.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_TRUE(subscriber.waitFor([](const auto& got) {
        return !got.empty() && got.back().topic == kStatus && got.back().payload == "offline";
    }));
    EXPECT_TRUE(RetainedAre(broker.port(), {{kStatus, "offline"}}, "alice", password));
    // The earlier readAll() is evaluated only if its check fails, so this one still holds all the
    // child printed.
    EXPECT_FALSE(child.readAll().contains(password)) << "the program printed the password";
}

TEST(MqttPublisher, NoticesReachTheOwnersThreadThroughItsEventLoop) {
    QObject owner;
    // These are written by the callback without a lock. That works because the callback is
    // expected on this same thread, as the check of shownOn below confirms.
    QStringList shown;
    QThread* shownOn = nullptr;
    QString error;
    // Nothing listens on the free port, so the first attempt to connect fails and gives one
    // notice. The owner passed with the callback decides which thread it runs on.
    auto publisher = MqttPublisher::Start(LoopbackOptions(FreeLoopbackPort(), kPrefix), {},
                                          {&owner,
                                           [&](const QString& text) {
                                               shown.append(text);
                                               shownOn = QThread::currentThread();
                                           }},
                                          error);
    ASSERT_TRUE(publisher) << error.toStdString();
    publisher->levelRead(MakeRead(1, ReadStatus::Good, 1.0f));

    EXPECT_TRUE(Eventually([&] {
        // The test runs no event loop of its own, so a call queued for this thread gets its turn
        // only here. Without this line the wait would run out.
        QCoreApplication::processEvents();
        return !shown.isEmpty();
    }));
    // An assertion, because the next check reads the first element.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("cannot reach the broker at mqtt://127.0.0.1:")))
        << shown[0].toStdString();
    EXPECT_EQ(shownOn, owner.thread());
    // A notice that went to the callback must not also be kept for takeNotices().
    EXPECT_TRUE(publisher->takeNotices().isEmpty()) << "a notice was given twice";
}

TEST(MqttPublisher, ABrokerDownAtStartIsToldOnceAndGetsTheReadingsWhenItComes) {
    Broker broker;
    // The port is known before the broker is started, so the publisher can be pointed at a broker
    // that is still down.
    auto publisher = StartPublisher(LoopbackOptions(broker.port(), kPrefix));
    ASSERT_TRUE(publisher);
    NoticeLog notices;
    constexpr int kReads = 20;
    LevelRead lastOf[5];
    for (int i = 1; i <= kReads; ++i) {
        // Five probes take turns and each slot keeps the newest read of one of them. After 20
        // reads the slots hold numbers 16 to 20; number 20 is in slot 0 and belongs to address 1.
        lastOf[i % 5] = MakeRead(1 + i % 5, ReadStatus::Good, float(i));
        publisher->levelRead(lastOf[i % 5]);
    }
    // Two attempts prove that the publisher tries again by itself. Notices are gathered on each
    // pass, so a second one for the same trouble would show in the count below.
    ASSERT_TRUE(Eventually([&] {
        notices.take(*publisher);
        return publisher->counts().attempts >= 2;
    })) << "the publisher does not try again";
    ASSERT_EQ(notices.all.size(), 1) << notices.all.join('\n').toStdString();
    EXPECT_EQ(notices.count("cannot reach the broker"), 1);
    EXPECT_EQ(publisher->counts().delivered, 0u);

    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    // All 20 were made while the broker was down, so reaching this count shows they were held and
    // sent after the connection.
    EXPECT_TRUE(Eventually([&] { return publisher->counts().delivered == kReads; }));
    notices.take(*publisher);
    // One notice for the outage and one for its end, the first still being in the log.
    ASSERT_EQ(notices.all.size(), 2) << notices.all.join('\n').toStdString();
    EXPECT_EQ(notices.count("again"), 1);
    EXPECT_EQ(notices.count("dropped"), 0);
    // The retained reading of each probe is its newest.
    std::vector<std::pair<QByteArray, QByteArray>> expected;
    for (const LevelRead& read : lastOf)
        expected.emplace_back(MqttReadingTopic(kPrefix, read.address), MqttReadingMessage(read));
    EXPECT_TRUE(RetainedAre(broker.port(), expected));
}

TEST(MqttPublisher, AFullQueueDropsTheOldestCountsThemAndSendsTheRest) {
    Broker broker;
    auto publisher = StartPublisher(LoopbackOptions(broker.port(), kPrefix));
    ASSERT_TRUE(publisher);
    constexpr int kOver = 50;
    // The broker is not running yet, so nothing leaves the queue. The reads beyond the limit must
    // push out as many old ones: with 50 over, numbers 1 to 50 go.
    const int reads = int(MqttPublisher::kQueueLimit) + kOver;
    LevelRead lastOf[10];
    for (int i = 1; i <= reads; ++i) {
        lastOf[i % 10] = MakeRead(10 + i % 10, ReadStatus::Good, float(i));
        publisher->levelRead(lastOf[i % 10]);
    }
    // Read without waiting, since the drop has to be counted by the time levelRead() returns.
    EXPECT_EQ(publisher->counts().dropped, unsigned(kOver));

    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    // A full queue goes out one acknowledged message after another, so this wait gets a longer
    // limit of 60 seconds.
    EXPECT_TRUE(Eventually(
        [&] { return publisher->counts().delivered == MqttPublisher::kQueueLimit; }, 60s))
        << publisher->counts().delivered;
    std::vector<std::pair<QByteArray, QByteArray>> expected;
    for (const LevelRead& read : lastOf)
        expected.emplace_back(MqttReadingTopic(kPrefix, read.address), MqttReadingMessage(read));
    // Had the queue turned away new reads instead of old ones, the newest read of each of the ten
    // probes would be missing here.
    EXPECT_TRUE(RetainedAre(broker.port(), expected));
    NoticeLog notices;
    notices.take(*publisher);
    EXPECT_EQ(notices.count("50 readings were dropped"), 1) << notices.all.join('\n').toStdString();
}

// A broker that wants a password, with a subscriber already signed in to watch what gets through.
// Google Test builds the fixture anew for each test, so the password is a fresh one each time.
class MqttPassword : public testing::Test {
  protected:
    // The order matters: the password file must exist before the broker starts, and the broker
    // must run before the subscriber connects. This work is not in the constructor because the
    // ASSERT macros return from the function and cannot be used there.
    void SetUp() override {
        ASSERT_TRUE(MakePasswordFile(m_dir.filePath(QStringLiteral("passwords")),
                                     QStringLiteral("alice"), m_password));
        m_broker.emplace(Broker::Setup{m_dir.filePath(QStringLiteral("passwords")), {}, {}});
        ASSERT_TRUE(m_broker->start()) << m_broker->log().toStdString();
        m_subscriber.emplace(m_broker->port(), kAll, "alice", m_password);
        ASSERT_TRUE(m_subscriber->subscribed());
    }
    // Gives the user name only. The password is passed separately to StartPublisher, which lets
    // the tests choose a right or a wrong one.
    MqttOptions aliceOptions() const {
        MqttOptions options = LoopbackOptions(m_broker->port(), kPrefix);
        options.user = QStringLiteral("alice");
        return options;
    }

    // Members are destroyed in reverse order: first the subscriber, then the broker, then the
    // directory with the broker's password file. Keep the directory above the broker.
    QTemporaryDir m_dir;
    const QByteArray m_password = RandomPassword();
    // Optional, because the broker can be set up only after the password file has been written,
    // and the subscriber needs the broker's port.
    std::optional<Broker> m_broker;
    std::optional<Subscriber> m_subscriber;
};

TEST_F(MqttPassword, TheRightOneIsLetIn) {
    auto publisher = StartPublisher(aliceOptions(), m_password);
    ASSERT_TRUE(publisher);
    publisher->levelRead(MakeRead(4, ReadStatus::Good, 4.5f));
    EXPECT_TRUE(m_subscriber->waitFor([](const auto& got) { return ReadingsIn(got) == 1; }));
    EXPECT_TRUE(publisher->takeNotices().isEmpty());
}

TEST_F(MqttPassword, AWrongOneIsToldOnceAndNothingIsPublished) {
    const QByteArray wrong = RandomPassword();
    auto publisher = StartPublisher(aliceOptions(), wrong);
    ASSERT_TRUE(publisher);
    publisher->levelRead(MakeRead(4, ReadStatus::Good, 4.5f));
    NoticeLog notices;
    // Three attempts with the same wrong password show that the publisher keeps trying, while the
    // checks below allow a single notice.
    ASSERT_TRUE(Eventually([&] {
        notices.take(*publisher);
        return publisher->counts().attempts >= 3;
    })) << "the publisher does not try again";
    // Taken once more, because a notice may have come between the last take and the look at the
    // attempts.
    notices.take(*publisher);
    ASSERT_EQ(notices.all.size(), 1) << notices.all.join('\n').toStdString();
    EXPECT_EQ(notices.count("refused the connection"), 1) << notices.all.join('\n').toStdString();
    // Both passwords are looked for: the wrong one the publisher was given and the right one the
    // broker knows.
    for (const QString& notice : notices.all) {
        EXPECT_FALSE(notice.contains(QString::fromLatin1(wrong))) << "a notice shows the password";
        EXPECT_FALSE(notice.contains(QString::fromLatin1(m_password)))
            << "a notice shows the password";
    }
    EXPECT_EQ(publisher->counts().delivered, 0u);
    // The subscriber listens to everything under the prefix, so an empty list rules out the
    // "online" status as well as the reading.
    EXPECT_TRUE(m_subscriber->messages().empty());
}

TEST(MqttPublisherStart, RefusesOptionsThatCannotWork) {
    QString error;
    // No broker is needed, because both refusals are expected from Start() itself. The first set
    // of options has a password but no user to go with it.
    MqttOptions options = LoopbackOptions(1883, kPrefix);
    EXPECT_FALSE(MqttPublisher::Start(options, "secret", {}, error));
    EXPECT_TRUE(error.contains(QStringLiteral("names no user"))) << error.toStdString();
    // The error may be shown to the operator, so it must not repeat the password it complains
    // about.
    EXPECT_FALSE(error.contains(QStringLiteral("secret")));

    options.tls = true;
    options.caFile = QStringLiteral("/nonexistent/ca.pem");
    // Cleared so that the text compared below can come only from the second call. That call passes
    // no password, which keeps the first refusal out of the way.
    error.clear();
    EXPECT_FALSE(MqttPublisher::Start(options, {}, {}, error));
    EXPECT_EQ(error, QStringLiteral("cannot read the CA file /nonexistent/ca.pem"));
}

} // namespace

// A broker stopped and started 20 times while reads come at the line's pace (about 87 a second):
// after every return the publishing resumes by itself, every reading reaches the broker in the
// end, and each outage is told once with its end.
#include "Broker.h"
#include "MqttRig.h"
#include "Subscriber.h"
#include "mqtt/MqttMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

const QString kRestartsPrefix = QStringLiteral("lab/restarts");
const QByteArray kRestartsAll = "lab/restarts/#";
constexpr int kRounds = 20;
constexpr int kProbes = 8;
// One read every 11.5 ms, and 1000 / 11.5 is about 87 a second.
constexpr auto kReadPeriod = std::chrono::microseconds(11500);

// The reading of a message, which the producer numbers 1, 2, 3...
long long NumberOf(const Received& message) {
    // The status messages have no such field and give -1, which is below any number the producer
    // makes.
    const qsizetype at = message.payload.indexOf("\"reading\": ");
    if (at < 0)
        return -1;
    // The text searched for is 11 characters long, so the number starts at + 11 and ends at the
    // next comma: from "reading": 412, "unit" the part taken is 412.
    return message.payload.mid(at + 11).split(',').value(0).toLongLong();
}

// Calls levelRead at the pace of the line from a thread of its own, as the polling loop would.
class Producer {
  public:
    // The thread starts in the body, when all the other members have been initialised. The
    // publisher is held by reference and must outlive the producer.
    explicit Producer(MqttPublisher& publisher) : m_publisher(publisher) {
        m_thread = std::thread([this] { run(); });
    }
    // A std::thread that is destroyed while still joinable ends the program, so a test that
    // returns early on a failed assertion depends on this call.
    ~Producer() { stop(); }

    // May be called twice, as the test does it once and the destructor again; joinable() makes the
    // second call do nothing. On return no further levelRead() is running.
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    long long made() const { return m_made; }
    std::chrono::nanoseconds longestCall() const { return m_longest; }
    // Returns a copy made under the lock, so the caller can go through it while the thread goes on
    // writing.
    std::vector<LevelRead> lastOfEachProbe() const {
        std::lock_guard lock(m_mutex);
        return {std::begin(m_last), std::end(m_last)};
    }

  private:
    void run() {
        auto next = std::chrono::steady_clock::now();
        while (!m_stop) {
            // Only this thread writes m_made, so adding one to the value it reads loses nothing.
            const long long number = m_made + 1;
            const LevelRead read =
                MakeRead(1 + int(number % kProbes), ReadStatus::Good, float(number));
            const auto before = std::chrono::steady_clock::now();
            m_publisher.levelRead(read);
            // The maximum is loaded and stored in two steps, which is enough as no other thread
            // writes it. It is atomic so that the test can read it.
            m_longest = std::max<std::chrono::nanoseconds>(
                m_longest, std::chrono::steady_clock::now() - before);
            {
                std::lock_guard lock(m_mutex);
                // The slot goes with the address: number 17 lands in slot 1 and belongs to address
                // 2.
                m_last[number % kProbes] = read;
            }
            // Set after levelRead() has returned, so made() does not count a reading that the
            // publisher has not been given.
            m_made = number;
            // The next time is reckoned from the previous one and not from now. After a slow call
            // the loop catches up, and the average pace stays that of the line.
            next += kReadPeriod;
            std::this_thread::sleep_until(next);
        }
    }

    MqttPublisher& m_publisher;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_made{0};
    std::atomic<std::chrono::nanoseconds> m_longest{std::chrono::nanoseconds(0)};
    mutable std::mutex m_mutex;
    LevelRead m_last[kProbes];
    // Declared last, so the thread is the first member to be destroyed and everything run() uses
    // is still there until then.
    std::thread m_thread;
};

TEST(MqttRestarts, PublishingResumesAfterEachOfTwentyBrokerRestarts) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), kRestartsAll);
    ASSERT_TRUE(subscriber.subscribed());
    auto publisher = StartPublisher(LoopbackOptions(broker.port(), kRestartsPrefix));
    ASSERT_TRUE(publisher);
    NoticeLog notices;
    Producer producer(*publisher);
    // The first round must break a working connection. Otherwise its notice would be that the
    // broker cannot be reached, and the count of lost connections would be one short.
    ASSERT_TRUE(Eventually([&] { return publisher->counts().delivered > 0; }));

    // Odd rounds kill the broker and even ones stop it in order, which makes ten of each.
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // A crash one time, an orderly stop the next.
        if (round % 2)
            broker.kill();
        else
            broker.terminate();
        // Waits until the publisher has seen the loss. A broker that came back sooner could hide
        // the outage and upset the count of notices.
        ASSERT_TRUE(Eventually([&] { return !publisher->counts().connected; }));
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        // Taken once the broker is up again, so that old readings from the queue do not satisfy
        // the wait. With 300 made by now, the test waits for 301 or a later one.
        const long long madeBefore = producer.made();
        ASSERT_TRUE(subscriber.waitFor(
            [&](const std::vector<Received>& got) {
                return !got.empty() && NumberOf(got.back()) > madeBefore;
            },
            20s))
            << "no reading made after the broker came back has arrived";
        notices.take(*publisher);
    }
    // Stopped before the totals are compared, or the number made would keep moving ahead of the
    // number delivered.
    producer.stop();

    const long long made = producer.made();
    EXPECT_TRUE(Eventually([&] { return publisher->counts().delivered == quint64(made); }))
        << publisher->counts().delivered << " of " << made << " delivered";
    const MqttCounts counts = publisher->counts();
    EXPECT_EQ(counts.reads, quint64(made));
    // Nothing may be dropped, so the reads made during an outage must fit into the publisher's
    // queue.
    EXPECT_EQ(counts.dropped, 0u);
    notices.take(*publisher);
    EXPECT_EQ(notices.count("lost the connection"), kRounds)
        << notices.all.join('\n').toStdString();
    EXPECT_EQ(notices.count("again"), kRounds) << notices.all.join('\n').toStdString();
    // Twenty losses and twenty returns make 40. The total leaves no room for a notice of any other
    // kind, such as one for a failed attempt between the two.
    EXPECT_EQ(notices.all.size(), 2 * kRounds) << notices.all.join('\n').toStdString();

    // The broker keeps each probe's newest reading.
    Subscriber late(broker.port(), kRestartsAll);
    const std::vector<LevelRead> last = producer.lastOfEachProbe();
    // The producer has stopped and its readings are delivered, so what this late client gets is
    // what the broker had retained. The flag itself is not checked here.
    EXPECT_TRUE(late.waitFor([&](const std::vector<Received>& got) {
        for (const LevelRead& read : last) {
            const QByteArray topic = MqttReadingTopic(kRestartsPrefix, read.address);
            bool found = false;
            for (const Received& m : got)
                found = found || (m.topic == topic && m.payload == MqttReadingMessage(read));
            if (!found)
                return false;
        }
        return true;
    }));

    const auto longestUs =
        std::chrono::duration_cast<std::chrono::microseconds>(producer.longestCall()).count();
    // Properties go into the test report. The longest call is recorded and printed for the reader,
    // and no limit is set on it.
    RecordProperty("reads", int(made));
    RecordProperty("longest_levelRead_us", int(longestUs));
    std::cout << "[ figures  ] " << made << " reads through " << kRounds
              << " broker restarts; the longest levelRead() took " << longestUs << " us\n";
}

} // namespace

#pragma once

#include "ManualClock.h"
#include "link/CommPort.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace probe::test {

// A scripted serial port on a manual clock. Each frame written can schedule reply pieces that
// arrive some time after it; waiting for input advances the clock to the next arrival or to the
// end of the timeout. Everything the program did with the port is recorded.
class FakePort final : public CommPort {
  public:
    struct Piece {
        Clock::Duration after; // since the frame was written
        QByteArray bytes;
    };
    using Responder = std::function<std::vector<Piece>(const QByteArray& frame)>;

    explicit FakePort(ManualClock& clock) : m_clock(clock) {}

    // Set-up
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    void reply(const QByteArray& frame, std::vector<Piece> pieces); // fixed answer to one frame
    // These ports refuse to open, as "/dev/fake<n>: no such device".
    void setMissing(std::set<int> ports) { m_missing = std::move(ports); }
    // What the port tells after it opened (a USB adapter that holds replies back).
    void setOpenAdvice(const QString& advice) { m_openAdvice = advice; }
    void arrive(Clock::Duration after, const QByteArray& bytes); // unasked input
    // Something that happens `after` from now on the manual clock while the program waits for
    // input (a client changes a setting between a query and its reply): the wait that would pass
    // that time stops there, runs it, and goes on. Input due before it comes first.
    void happen(Clock::Duration after, std::function<void()> action);
    void setReadCost(Clock::Duration cost) { m_readCost = cost; }
    void loseAfterWrites(int writes) { m_loseAfterWrites = writes; }
    // The line is lost at `at` on the manual clock, as a pulled cable would be: a wait for input
    // that would pass that time returns then, with the port closed and lost; whatever the port
    // does later finds it so.
    void loseAt(Clock::Duration at) { m_loseAt = at; }

    // CommPort
    void setCommPort(std::int16_t port) override;
    std::int16_t commPort() const override { return m_commPort; }
    void setSettings(const QString& settings) override { m_settings = settings; }
    void setPortOpen(bool open) override;
    bool portOpen() const override { return m_open; }
    QString openAdvice() const override { return m_openAdvice; }
    void output(const QByteArray& text) override;
    QByteArray input() override;
    int inBufferCount() override;
    bool waitForInput(std::chrono::nanoseconds timeout) override;
    bool takeLost() override;
    void setLostHandler(std::function<void()> handler) override {
        m_lostHandler = std::move(handler);
    }

    // What happened
    struct Event {
        enum Kind { SetPort, Open, Close, Output, Input } kind;
        int port;
        QByteArray bytes;
        Clock::Duration at;
    };
    const std::vector<Event>& events() const { return m_events; }
    std::vector<QByteArray> frames() const; // every Output, in order
    std::vector<int> openAttempts() const;  // port of every Open, failed or not
    QString settings() const { return m_settings; }
    int waits() const { return m_waits; }
    void clearRecord() { m_events.clear(); }

  private:
    void deliverDue();
    void runHappeningsBefore(Clock::Duration deadline);
    void lose();
    void loseIfDue();

    ManualClock& m_clock;
    Responder m_responder;
    std::map<QByteArray, std::vector<Piece>> m_replies;
    QString m_openAdvice;
    std::set<int> m_missing;
    std::deque<std::pair<Clock::Duration, QByteArray>> m_pending;       // (due time, bytes), sorted
    std::multimap<Clock::Duration, std::function<void()>> m_happenings; // by due time
    QByteArray m_buffer;
    std::vector<Event> m_events;
    QString m_settings;
    Clock::Duration m_readCost{};
    std::int16_t m_commPort = 1;
    bool m_open = false;
    bool m_lost = false;
    int m_loseAfterWrites = -1;
    std::optional<Clock::Duration> m_loseAt;
    int m_waits = 0;
    std::function<void()> m_lostHandler;
};

} // namespace probe::test

// The outputs' list: an output retired while the program runs ends on a thread of its own, and
// the program's end waits for it; one added while the program polls hears what stands.
#include "readings/Outputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace probe;
using namespace std::chrono_literals;

namespace {

// An output whose end waits until the test lets it go, as a publisher's waits for a broker.
class SlowToEnd final : public ReadingOutput {
  public:
    SlowToEnd(std::shared_future<void> letGo, int& reads, bool& ended)
        : m_letGo(std::move(letGo)), m_reads(reads), m_ended(ended) {}
    ~SlowToEnd() override { m_ended = true; }
    void levelRead(const LevelRead&) override { ++m_reads; }
    void programEnds() override { m_letGo.wait(); }

  private:
    std::shared_future<void> m_letGo;
    int& m_reads;
    bool& m_ended;
};

TEST(Outputs, ARetiredOutputEndsOffTheCallersThreadAndTheProgramsEndWaitsForIt) {
    std::promise<void> letGo;
    int reads = 0;
    bool ended = false;
    Outputs outputs;
    auto owned = std::make_unique<SlowToEnd>(letGo.get_future().share(), reads, ended);
    const ReadingOutput* slow = owned.get();
    outputs.add(std::move(owned));
    outputs.levelRead({});

    // retire() returns while the end still waits; the output takes no further read.
    const std::shared_future<void> gone = outputs.retire(slow);
    EXPECT_EQ(gone.wait_for(0s), std::future_status::timeout);
    outputs.levelRead({});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(outputs.find<SlowToEnd>(), nullptr);

    // The program's end waits for it: let go from another thread while it waits.
    auto release = std::async(std::launch::async, [&] {
        EXPECT_EQ(gone.wait_for(50ms), std::future_status::timeout) << "ended before its time";
        letGo.set_value();
    });
    outputs.programEnds();
    EXPECT_EQ(gone.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(ended);
    release.get();
}

TEST(Outputs, RetiringWhatItDoesNotOwnTakesItOutAtOnce) {
    struct Counting final : ReadingOutput {
        void levelRead(const LevelRead&) override { ++reads; }
        int reads = 0;
    } borrowed;
    Outputs outputs;
    outputs.add(&borrowed);
    EXPECT_EQ(outputs.retire(&borrowed).wait_for(0s), std::future_status::ready);
    EXPECT_EQ(outputs.retire(nullptr).wait_for(0s), std::future_status::ready);
    outputs.levelRead({});
    EXPECT_EQ(borrowed.reads, 0);
}

} // namespace

namespace {

// What an output hears, as words: "scan 2,3,4", "start", "3 off".
class Hears final : public ReadingOutput {
  public:
    void levelRead(const LevelRead&) override {}
    void scanStarted() override { heard.push_back("start"); }
    void scanEnded(const std::vector<ScannedProbe>& probes) override {
        std::string scan = "scan";
        for (const ScannedProbe& p : probes)
            scan += (scan.size() == 4 ? " " : ",") + std::to_string(p.address);
        heard.push_back(scan);
    }
    void pollingSwitched(int address, bool on) override {
        heard.push_back(std::to_string(address) + (on ? " on" : " off"));
    }
    std::vector<std::string> heard;
};

// An output started while the program polls (the menu's instrument server) hears what stands:
// the last scan, the probes not polled now (by a switch or by their fourth failure), and a scan
// that runs.
TEST(Outputs, AnOutputAddedLateHearsWhatStands) {
    Outputs outputs;
    outputs.scanEnded({{2, {}}, {3, {}}, {4, {}}});
    outputs.pollingSwitched(3, false);
    LevelRead off;
    off.address = 4;
    off.status = ReadStatus::Off;
    outputs.levelRead(off);
    outputs.pollingSwitched(2, false);
    outputs.pollingSwitched(2, true); // on again: it stands polled
    Hears late;
    outputs.add(&late);
    EXPECT_EQ(late.heard, (std::vector<std::string>{"scan 2,3,4", "3 off", "4 off"}));

    outputs.scanStarted();
    Hears later;
    outputs.add(&later);
    EXPECT_EQ(later.heard, (std::vector<std::string>{"scan 2,3,4", "3 off", "4 off", "start"}));
    outputs.scanEnded({{5, {}}}); // a new scan: nothing is off
    Hears last;
    outputs.add(&last);
    EXPECT_EQ(last.heard, (std::vector<std::string>{"scan 5"}));
    outputs.remove(&late);
    outputs.remove(&later);
    outputs.remove(&last);
}

} // namespace

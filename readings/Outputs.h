#pragma once

#include "readings/LevelRead.h"

#include <QStringList>

#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace probe {

// The outputs of readings a program runs, in the order every read reaches them: those it owns
// (built for it by BuildOutputs) and those it borrows (the console's lamps' words and trend
// history). It is itself an output: the polling loop hands each read to it once. Those it owns
// go in the reverse order of their coming, so an output added after another (the publisher's
// notice relay after the publisher) is still there while the other ends.
class Outputs final : public ReadingOutput {
  public:
    Outputs() = default;
    ~Outputs() override;
    Outputs(Outputs&&) noexcept = default;
    Outputs& operator=(Outputs&& other) noexcept;
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    // An output added after a scan ended is handed that scan's probes at once, as those already
    // there were, and the probes switched off since: one started while the program polls knows
    // what the loop polls.
    void add(ReadingOutput* borrowed); // null adds nothing
    void add(std::unique_ptr<ReadingOutput> owned);
    // Takes an output out of the list (null or one not in it: nothing); one it owns goes (is
    // destroyed) at once. For an output the operator stops while the program runs.
    void remove(const ReadingOutput* output);
    // Takes an output out of the list as remove() does, but one it owns ends (programEnds, then
    // its destruction) on a thread of its own: for an output whose end may wait on something
    // slow (a broker that does not answer), so that the caller, the window's thread, goes on
    // meanwhile. programEnds() and the destructor wait for those ends, each bounded by the
    // output's own. The future is ready once the output has gone (at once for one not owned).
    std::shared_future<void> retire(const ReadingOutput* output);

    void levelRead(const LevelRead& read) override;
    void scanStarted() override;
    void scanEnded(const std::vector<ScannedProbe>& probes) override;
    void pollingSwitched(int address, bool on) override;
    void programEnds() override;
    QString shortfall() const override; // every output's, one a line
    bool destinationGone() const override;

    // The first output of that type, or null: for the tests and the benchmarks.
    template <class T> T* find() const {
        for (ReadingOutput* output : m_order)
            if (T* found = dynamic_cast<T*>(output))
                return found;
        return nullptr;
    }

  private:
    void clear();
    void joinRetired();

    std::vector<ReadingOutput*> m_order;
    std::vector<std::unique_ptr<ReadingOutput>> m_owned;
    std::optional<std::vector<ScannedProbe>> m_lastScan; // none before the first scan ends
    std::vector<int> m_switchedOff; // probes of the last scan not polled now, in switching order
    int m_scansRunning = 0;
    std::vector<std::thread> m_retiring; // the ends retire() began
};

} // namespace probe

#pragma once

#include "readings/ReadContext.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

namespace probe {

// The test context in force: the one source that every level query takes its context from, and
// that both programs' setters write to (an instrument client with the control right, the
// window's "Test context..." dialog). Nothing is set at the start. The frequency, polarisation
// and forward power hold for every probe; the point is each probe's own (a mast of four probes
// at four points). Set from any thread; current() copies under a short lock.
class TestContext final : public ReadContextSource {
  public:
    // Bus addresses 0 to 99 have a point each.
    static constexpr int kAddresses = 100;

    struct State {
        std::optional<double> frequencyHz;
        Polarisation polarisation = Polarisation::NotSet;
        ForwardPower forward;
        std::array<PointLabel, kAddresses> points{};
        bool operator==(const State&) const = default;
    };

    void setFrequency(std::optional<double> hz);
    void setPolarisation(Polarisation polarisation);
    void setForwardPower(ForwardPower forward);
    // The point of every probe.
    void setPoint(const PointLabel& point);
    // The point of the probes at these addresses (those beyond 99 have none).
    void setPoint(const PointLabel& point, std::span<const int> addresses);
    // Nothing set any more.
    void clear();

    State state() const;
    // Counts the changes: whoever shows the context looks again when it has grown.
    std::uint64_t version() const { return m_version.load(std::memory_order_acquire); }

    ReadContext current(int address) override;

  private:
    void changed() { m_version.fetch_add(1, std::memory_order_acq_rel); }

    mutable std::mutex m_mutex;
    State m_state;
    std::atomic<std::uint64_t> m_version{0};
};

// A label as the context keeps it: its first kPointLength characters, each Latin-1 (the setters
// take printable ASCII alone).
PointLabel PointLabelOf(const QString& text);

} // namespace probe

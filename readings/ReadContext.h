#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace probe {

// The antenna's polarisation under test.
enum class Polarisation : std::uint8_t { NotSet, Horizontal, Vertical };

// The forward power at the antenna, as the test executive read it from its power meter, or the
// word that the amplifier reached its limit before the field did.
struct ForwardPower {
    enum class Kind : std::uint8_t { NotSet, Measured, Saturated };
    Kind kind = Kind::NotSet;
    double dbm = 0; // Measured only
    bool operator==(const ForwardPower&) const = default;
};

// A test point's label ("A1", "LIN"): up to kPointLength printable ASCII characters, the rest
// NUL. All NUL: no point set.
inline constexpr std::size_t kPointLength = 16;
using PointLabel = std::array<char, kPointLength>;

// What the programs add to every reading beside the probe's own answer: the conditions of the
// test it was taken in. A reading takes the context in force the moment its level query leaves
// the console, not when its reply is shown, so a change that comes while a probe is being asked
// belongs to the next reading. Each attribute has a value that means "not set"; the outputs that
// show it write it.
//
// A plain value of fixed size: numbers, enumerations, a std::array<char, N> for a short label,
// no QString or container. Each reading copies it at its query without an allocation, and the
// instrument's board keeps it for clients on other threads without a lock.
struct ReadContext {
    std::optional<double> frequencyHz; // the frequency being measured
    Polarisation polarisation = Polarisation::NotSet;
    PointLabel point{}; // where this reading's probe stands
    ForwardPower forward;

    bool operator==(const ReadContext&) const = default;
};
static_assert(std::is_trivially_copyable_v<ReadContext>,
              "a reading's context is copied at every query and kept without a lock: fixed-size "
              "fields only");

// The label as text ("" when none is set).
inline QString PointText(const PointLabel& point) {
    qsizetype size = 0;
    while (size < qsizetype(point.size()) && point[std::size_t(size)] != '\0')
        ++size;
    return QString::fromLatin1(point.data(), size);
}

// Where the read cycle takes the context in force from, at each query, on the polling thread.
// Whoever sets the context (on any thread) keeps it here; current() must not wait longer than a
// copy under a short lock takes.
class ReadContextSource {
  public:
    // The context of a reading of the probe at `address`.
    virtual ReadContext current(int address) = 0;

  protected:
    ~ReadContextSource() = default;
};

} // namespace probe

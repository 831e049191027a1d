#pragma once

#include <type_traits>

namespace probe {

// What the programs add to every reading beside the probe's own answer: the conditions of the
// test it was taken in. A reading takes the context in force the moment its level query leaves
// the console, not when its reply is shown, so a change that comes while a probe is being asked
// belongs to the next reading. It has no attribute yet; each is a field here with a
// value that means "not set", and the outputs that show it write it.
//
// A plain value of fixed size: numbers, enumerations, a std::array<char, N> for a short label,
// no QString or container. Each reading copies it at its query without an allocation, and the
// instrument's board keeps it for clients on other threads without a lock.
struct ReadContext {
    bool operator==(const ReadContext&) const = default;
};
static_assert(std::is_trivially_copyable_v<ReadContext>,
              "a reading's context is copied at every query and kept without a lock: fixed-size "
              "fields only");

// Where the read cycle takes the context in force from, at each query, on the polling thread.
// Whoever sets the context (on any thread) keeps it here; current() must not wait longer than a
// copy under a short lock takes.
class ReadContextSource {
  public:
    virtual ReadContext current() = 0;

  protected:
    ~ReadContextSource() = default;
};

} // namespace probe

#pragma once

// What the line saw of the polling: from frame `from` on (after the scan), level queries alone,
// to the `polled` addresses only, ascending in each pass; every pass starts again at the first
// polled address.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace probe::test {

inline void ExpectPollingPasses(const std::vector<std::string>& frames, std::size_t from,
                                const std::set<int>& polled) {
    ASSERT_FALSE(polled.empty());
    int previous = 0;
    for (std::size_t i = from; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].substr(3), "?T*") << i;
        const int address = std::stoi(frames[i].substr(1, 2));
        EXPECT_TRUE(polled.count(address)) << frames[i];
        if (address <= previous) {
            EXPECT_EQ(address, *polled.begin())
                << "a pass starts at the first polled address: " << i;
        }
        previous = address;
    }
}

} // namespace probe::test

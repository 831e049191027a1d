#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace probesim::test {

// The console's end of the line, with plain POSIX calls: opens the device raw, writes frames
// and reads what comes back, with the arrival time of every read.
class PtyClient {
  public:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point at;
        std::string bytes;
    };

    explicit PtyClient(const std::string& path); // throws std::system_error
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    // Drops stale input and writes the frame. Returns the moment just before the write: nothing
    // the far end does in answer can come earlier, however late this thread runs.
    Clock::time_point send(std::string_view frame);

    // Reads until `count` bytes have come or `timeout` has passed.
    std::string readUntil(std::size_t count, std::chrono::milliseconds timeout);

    // Waits up to firstWithin for a first byte, then reads until nothing has come for `quiet`.
    std::vector<Chunk> collect(std::chrono::milliseconds firstWithin,
                               std::chrono::milliseconds quiet);

    // True when the far end hung up within `timeout` (poll reports POLLHUP or read fails).
    bool waitForHangUp(std::chrono::milliseconds timeout);

  private:
    int m_fd = -1;
};

std::string joined(const std::vector<PtyClient::Chunk>& chunks);
// "54 00 00 80 3F"
std::string hex(std::string_view bytes);

} // namespace probesim::test

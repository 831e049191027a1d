#pragma once

// What may stand where a program expects a small file of its own (its settings, a CA file): a
// FIFO, a link to a device that never ends, a folder, a socket. Plain C++ and POSIX.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace probe::test {

enum class NotAFile { Fifo, DeviceLink, Folder, Socket };

// Makes one at `path`; false when it could not be made.
inline bool MakeNotAFile(NotAFile kind, const std::string& path) {
    switch (kind) {
    case NotAFile::Fifo:
        return ::mkfifo(path.c_str(), 0600) == 0;
    case NotAFile::DeviceLink:
        // Read from, it never ends: a reader without a bound reads until memory runs out.
        return ::symlink("/dev/zero", path.c_str()) == 0;
    case NotAFile::Folder:
        return std::filesystem::create_directories(path);
    case NotAFile::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool made =
            fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket's name stays in the folder
        return made;
    }
    }
    return false;
}

// Lets go of a reader that waits on the FIFO at `path` for a writer (one that opens it without
// O_NONBLOCK): from `bound` on, a writer opens it and closes it again every 100 ms, so the reader
// reads an end and goes on, and a test of a reader that must not wait fails instead of hanging.
// The bound is there only because a hang is the fault; a reader that never waits never meets it.
class FifoRelease {
  public:
    FifoRelease(std::string path, std::chrono::seconds bound)
        : m_thread([this, path = std::move(path), bound] {
              std::unique_lock lock(m_mutex);
              for (auto wait = std::chrono::milliseconds(bound);
                   !m_done.wait_for(lock, wait, [this] { return m_stop; });
                   wait = std::chrono::milliseconds(100)) {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0)
                      ::close(fd);
              }
          }) {}
    ~FifoRelease() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

  private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the rest is there
};

} // namespace probe::test

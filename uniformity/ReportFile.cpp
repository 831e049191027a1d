/*
 * Writes a whole text to a temporary file and renames it over the target. The first errno is kept,
 * so the steps after a failure are skipped, yet the descriptor is closed either way and the
 * temporary file is removed.
 */
#include "uniformity/ReportFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace probe::uniformity {

namespace {

constexpr mode_t kReportMode = 0644; // a report is for everyone in the lab to read

std::string Why(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

std::string ReplaceFile(const std::string& path, const std::string& text) {
    // The same directory also means the same file system, which rename needs.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Why("cannot make a file beside it", errno);
    std::size_t written = 0;
    int error = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file readable by its owner alone; the mode is widened before the rename
    // makes it visible.
    if (error == 0 && ::fchmod(fd, kReportMode) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return Why("cannot be written", error);
    }
    return {};
}

} // namespace probe::uniformity

/*
 * Opens a pseudo-terminal pair, owns its two descriptors, and manages a symbolic link to a target
 * path. Pty::open() makes the master first, since granting, unlocking and naming the slave all
 * work through it, and then opens and configures the slave. Moving a Pty hands over both
 * descriptors and leaves -1 behind, so each one is closed by a single owner.
 */
#include "sim/Pty.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace probesim {

namespace {

// Must directly follow the failed call, while errno still holds its reason. The exception unwinds
// through open(), where the local Pty closes whatever was already opened.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

Pty Pty::open() {
    Pty pty;
    pty.m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.m_master < 0)
        fail("posix_openpt");
    if (::grantpt(pty.m_master) != 0)
        fail("grantpt");
    if (::unlockpt(pty.m_master) != 0)
        fail("unlockpt");
    char name[PATH_MAX];
    if (::ptsname_r(pty.m_master, name, sizeof name) != 0)
        fail("ptsname");
    pty.m_slavePath = name;
    const int flags = ::fcntl(pty.m_master, F_GETFL);
    if (flags < 0 || ::fcntl(pty.m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        fail("fcntl on the pty master");

    pty.m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (pty.m_slave < 0)
        fail("open the pty slave");
    termios tio{};
    if (::tcgetattr(pty.m_slave, &tio) != 0)
        fail("tcgetattr on the pty slave");
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(pty.m_slave, TCSANOW, &tio) != 0)
        fail("tcsetattr on the pty slave");
    return pty;
}

Pty::Pty(Pty&& other) noexcept
    : m_master(std::exchange(other.m_master, -1)), m_slave(std::exchange(other.m_slave, -1)),
      m_slavePath(std::move(other.m_slavePath)) {}

Pty& Pty::operator=(Pty&& other) noexcept {
    if (this != &other) {
        close();
        m_master = std::exchange(other.m_master, -1);
        m_slave = std::exchange(other.m_slave, -1);
        m_slavePath = std::move(other.m_slavePath);
    }
    return *this;
}

Pty::~Pty() {
    close();
}

void Pty::close() {
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // The -1 makes a later close(), such as the destructor's, do nothing.
    m_slave = m_master = -1;
}

void pointLink(const std::string& path, const std::string& target) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        throw std::runtime_error(path + " exists and is not a symbolic link; not replacing it");
    // The temporary name lies in the same directory as path, so rename() can replace an old link
    // atomically and path is not missing in between.
    const std::string temp = path + ".probe-sim-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved first because unlink() may overwrite errno.
        const int err = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot make the link " + path + " -> " + target + ": " +
                                 std::strerror(err));
    }
}

void removeLink(const std::string& path, const std::string& target) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    // readlink() adds no terminating zero, so n alone bounds the text.
    if (n < 0 || std::string(buf, static_cast<std::size_t>(n)) != target)
        return;
    ::unlink(path.c_str());
}

} // namespace probesim

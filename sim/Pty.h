#pragma once

#include <string>

namespace probesim {

// A pseudo-terminal pair. The simulator talks on the master; the console opens the slave device.
// We keep a slave descriptor of our own open for the pair's whole life: without it the master
// reads EIO (and polls as hung up) every time the console closes its port, until it reopens.
class Pty {
  public:
    Pty() = default; // closed
    // Opens a fresh pair, the slave in raw mode (no echo, no line editing, no CR/LF mapping) at
    // 9600 8N1. Throws std::system_error.
    static Pty open();

    Pty(Pty&& other) noexcept;
    Pty& operator=(Pty&& other) noexcept;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty();

    bool isOpen() const { return m_master >= 0; }
    int master() const { return m_master; } // non-blocking
    const std::string& slavePath() const { return m_slavePath; }

    // Closes both sides: a console that has the slave open sees the line hang up.
    void close();

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// `--link PATH`: a symbolic link at a fixed name that follows the pty across restarts.
// Points path at target, replacing an old symbolic link there in one step; refuses to replace
// anything that is not a symbolic link. Throws std::runtime_error with a readable reason.
void pointLink(const std::string& path, const std::string& target);
// Removes the link, but only while it still points at target (another simulator may own it now).
void removeLink(const std::string& path, const std::string& target);

} // namespace probesim

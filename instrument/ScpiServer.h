#pragma once

#include "instrument/InstrumentControl.h"
#include "instrument/MdnsAnnouncement.h"
#include "instrument/ReadingBoard.h"
#include "instrument/ScpiSession.h"
#include "link/Clock.h"
#include "readings/LevelRead.h"
#include "values/ScpiAllow.h"
#include "values/ScpiListen.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace probe {

struct ScpiServerOptions {
    ScpiListen listen;                               // port 0: one the system picks (tests)
    ScpiAllowList allow;                             // the clients it takes; none named: every one
    ScpiAllowList control = ScpiAllowList::Nobody(); // those that may change something
    InstrumentControl* program = nullptr;            // takes their changes; null: none can
    TestContext* context = nullptr;                  // the test context they set; null: none can
    InstrumentIdentity identity;                     // what *IDN? tells
    // A connection that sends nothing for this long is closed; none: never (TCP keepalive finds
    // the peers that went away without a word, and a new client takes the place of the one
    // idle longest when every place is taken).
    std::optional<std::chrono::milliseconds> idleLimit;
    int maxClients = 16;
    // At most one message of a client runs in this time: four clients asking as fast as they
    // can then cost the machine a few percent, and the polling loop keeps its pace.
    std::chrono::microseconds messageInterval{1000};
    // The longest message taken, line end excluded; a longer one is -363 and is dropped.
    qsizetype maxMessage = 4096;
    // Said on the local network over mDNS as `_scpi-raw._tcp` when it listens beyond loopback.
    bool announce = true;
    // Where it tells (a line) that it listens beyond loopback, and of trouble with the
    // announcement; none: nowhere.
    std::function<void(const QString&)> tell;
};

// The instrument on the network: SCPI over a raw TCP socket. An output of readings like the
// recording: the polling loop hands it every read, every scan and every switch of the polling,
// which it keeps on its board; it never touches the serial line. A client with the control right
// changes what is polled through the program's own meter switches (InstrumentControl).
//
// Its threads: one accepts connections, and each client has one of its own, which reads the
// client's messages, runs them on its session and writes the reply in one send. A client
// therefore never waits for the polling loop nor the loop for a client, and a slow or silent
// client holds up nobody but itself (READ? waits on its own thread). Plain POSIX sockets, not Qt
// Network: probe-cli's poll runs no event loop, and a blocking thread per client keeps READ?'s
// wait a plain condition wait.
class ScpiServer final : public ReadingOutput {
  public:
    // Listens, or null with the reason in error (the address is taken, not this machine's...).
    static std::unique_ptr<ScpiServer> Start(ScpiServerOptions options, QString& error);
    // Closes every connection and waits for the threads.
    ~ScpiServer() override;
    ScpiServer(const ScpiServer&) = delete;
    ScpiServer& operator=(const ScpiServer&) = delete;

    void levelRead(const LevelRead& read) override { m_board.levelRead(read); }
    void scanStarted() override { m_board.scanStarted(); }
    void scanEnded(const std::vector<ScannedProbe>& probes) override { m_board.scanEnded(probes); }
    void pollingSwitched(int address, bool on) override { m_board.pollingSwitched(address, on); }
    // An alarm of the probe at `address` was raised or cleared (the alarms tell it).
    void alarmChanged(int address, bool raised) { m_board.alarmChanged(address, raised); }

    // Where it listens, the port it took included, and whom it lets in.
    const ScpiListen& listening() const { return m_listening; }
    const ScpiAllowList& allowed() const { return m_options.allow; }
    // How many clients are connected now.
    int clients() const;
    const ReadingBoard& board() const { return m_board; }
    // Whether avahi-daemon has it announced now (false when it is not to be announced).
    bool announced() const { return m_announcement && m_announcement->announced(); }

  private:
    struct Client {
        int fd = -1;
        bool control = false;
        std::thread thread;
        std::atomic<bool> done{false};
        std::atomic<bool> busy{false}; // running a message
        std::atomic<std::chrono::steady_clock::rep> lastHeard{0};
    };

    ScpiServer(ScpiServerOptions options, int listenFd, int wakeRead, int wakeWrite);
    void acceptLoop();
    void take(int fd, const sockaddr* peer);
    void serve(Client& client);
    // Joins and closes the clients whose threads have ended. Under m_clientsMutex.
    void reapEnded();
    // Closes the client idle longest to make room; false when every one is busy. Under
    // m_clientsMutex.
    bool closeLongestIdle();

    const ScpiServerOptions m_options;
    ScpiListen m_listening;
    ReadingBoard m_board;
    SystemWallClock m_wallClock;
    const int m_listenFd;
    const int m_wakeRead; // a byte here ends the accepting thread
    const int m_wakeWrite;
    mutable std::mutex m_clientsMutex;
    std::list<Client> m_clients;
    std::unique_ptr<MdnsAnnouncement> m_announcement;
    std::thread m_acceptor;
};

// The server for --scpi (or [scpi] listen): *IDN? names `model` (probe-console, probe-cli) and
// the installation's serial number, kept in `stateFolder` (InstallationSerial); where it listens
// beyond loopback, standard error says so once after "<model>: ", and the server announces itself
// on the network unless told not to. Null with the reason in error when it cannot listen.
std::unique_ptr<ScpiServer> StartScpiServer(ScpiServerOptions options, const QString& model,
                                            const QString& stateFolder, QString& error);

} // namespace probe

#pragma once

#include "instrument/ReadingBoard.h"
#include "instrument/ScpiSession.h"
#include "link/Clock.h"
#include "readings/LevelRead.h"
#include "values/ScpiAllow.h"
#include "values/ScpiListen.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace probe {

struct ScpiServerOptions {
    ScpiListen listen;           // port 0: one the system picks (tests)
    ScpiAllowList allow;         // the clients it takes; none named: every one
    InstrumentIdentity identity; // what *IDN? tells
    // A connection that sends nothing for this long is closed, so that clients that went away
    // without a word cannot hold the places for ever.
    std::chrono::milliseconds idleLimit{std::chrono::minutes(10)};
    // How long READ? waits for the next read of its addresses.
    std::chrono::milliseconds readLimit{std::chrono::seconds(10)};
    int maxClients = 16;
    // At most one message of a client runs in this time: four clients asking as fast as they
    // can then cost the machine a few percent, and the polling loop keeps its pace.
    std::chrono::microseconds messageInterval{1000};
    // The longest message taken, line end excluded; a longer one is -363 and is dropped.
    qsizetype maxMessage = 4096;
};

// The instrument on the network: SCPI over a raw TCP socket, read-only. An output of readings
// like the recording: the polling loop hands it every read and the end of every scan, which it
// keeps on its board; it never touches the serial line.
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
    void scanEnded(const std::vector<ScannedProbe>& probes) override { m_board.scanEnded(probes); }

    // Where it listens, the port it took included, and whom it lets in.
    const ScpiListen& listening() const { return m_listening; }
    const ScpiAllowList& allowed() const { return m_options.allow; }
    // How many clients are connected now.
    int clients() const;
    const ReadingBoard& board() const { return m_board; }

  private:
    struct Client {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    ScpiServer(ScpiServerOptions options, int listenFd, int wakeRead, int wakeWrite);
    void acceptLoop();
    void serve(Client& client);
    // Joins and closes the clients whose threads have ended. Under m_clientsMutex.
    void reapEnded();

    const ScpiServerOptions m_options;
    ScpiListen m_listening;
    ReadingBoard m_board;
    SystemWallClock m_wallClock;
    const int m_listenFd;
    const int m_wakeRead; // a byte here ends the accepting thread
    const int m_wakeWrite;
    mutable std::mutex m_clientsMutex;
    std::list<Client> m_clients;
    std::thread m_acceptor;
};

// The server for --scpi (and --scpi-allow): *IDN? names `model` (probe-console, probe-cli) on
// this host. Where it listens beyond loopback, standard error says so once, after "<model>: ".
// Null with the reason in error when it cannot listen.
std::unique_ptr<ScpiServer> StartScpiServer(const ScpiListen& listen, const ScpiAllowList& allow,
                                            const QString& model, QString& error);

} // namespace probe

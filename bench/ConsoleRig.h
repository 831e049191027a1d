#pragma once

// The console as it runs on a desk, minus the desk: probe-sim in-process on a real
// pseudo-terminal, the real QSerialPort adapter and steady clock, and the window FORM1 shown on
// the offscreen platform so that every repaint really paints.
#include "console/ConsoleAssembly.h"
#include "link/SerialCommPort.h"
#include "sim/Simulator.h"

#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace probe::bench {

inline constexpr int kBusProbes = 42; // one probe per panel: 01 to 42

// A probe that answers at once: identity "FT71W 01NN", a reading that changes at every read.
probesim::ProbeConfig InstantProbe(int address);

// probe-sim serving probes 01 to `probes`, paced at 9600 8N1 or not. Port 1 of the console opens
// its device; ports 2 to 9 name nothing, so no benchmark ever opens a device of the machine.
class SimBus {
  public:
    // usbLatency: replies held as a USB adapter's latency timer holds them (0: none).
    SimBus(bool paced, int probes, std::chrono::nanoseconds usbLatency = {});
    probesim::Simulator& sim() { return m_sim; }
    PortMap ports() const;
    std::string device() const { return m_sim.devicePath(); }
    // Level frames ("#NN?T*") received since the last clearLogs().
    int levelFrames() const;
    // For each level frame after the first since the last clearLogs(): what the poll before it
    // took beyond its 11 byte times, in ms. On the paced line that is the time from the reply's
    // last byte, as probe-sim scheduled it, to the next frame's first byte reaching probe-sim:
    // the poller's turnaround, plus the pty's and the simulator's own delays.
    std::vector<double> pollGaps() const;
    void makeSilent(int address); // the probe stops answering
    void makeInstant(int address);

  private:
    QTemporaryDir m_nothing;
    probesim::Simulator m_sim;
};

// Wall and CPU time of one stretch of work. CPU is the whole process: the console's thread and
// the simulator's, which sleeps unless bytes move.
struct Stretch {
    double wall = 0;
    double cpu = 0;
};

class StretchTimer {
  public:
    StretchTimer();
    Stretch stop() const;

  private:
    std::chrono::steady_clock::time_point m_wall;
    double m_cpu;
};

class BenchUi final : public UiHooks {
  public:
    explicit BenchUi(Form1& form) : m_form(form) {}
    bool selectOption(int index) override { return m_form.selectOption(index); }
    void messageBox(const QString& text, MessageIcon) override;
    void portTrouble(int, const QString& trouble) override {
        if (!trouble.isEmpty())
            messages << trouble;
    }
    // Notices stop nothing; the one expected here (a broker that cannot be reached) is kept
    // quietly, and a lost line shows as failed reads anyway.
    void notice(const QString& text) override { notices << text; }
    void endProgram() override;
    QStringList messages;
    QStringList notices;

  private:
    Form1& m_form;
};

// The console's assembly on the bus's port, started as the program starts it and shown. Its
// scratch file lives in a folder of its own.
class ConsoleRig {
  public:
    explicit ConsoleRig(const SimBus& bus);
    ~ConsoleRig();

    // Start over 01 to last; throws unless every probe was found.
    Stretch scan(int last);
    // The polling loop, stopped by switching TimerLev off once `length` has passed: it ends
    // after the pass in which that happened.
    Stretch pollFor(std::chrono::milliseconds length);
    // The polling loop until it ends by itself (every polled probe switched off).
    Stretch pollUntilIdle();
    // Panel k's switch as the operator clicks it.
    void clickMeter(int k, bool on);
    // Throws unless probes 01 to `probes` are all still switched on with a fresh reading: a run
    // that lost replies measured something else.
    void requireAllRead(int probes);
    // The link alone: ReadLevel over first to last, pass after pass, nothing else; polls per
    // second. Throws when a reply is lost.
    double linkAlone(int first, int last, int passes);
    // Closes the console's port, so that another poller may have the line, and opens it again.
    void releasePort();
    void retakePort();

    Link link() { return {m_port, m_clock}; }
    SerialCommPort& port() { return m_port; }
    ConsoleAssembly& assembly() { return m_assembly; }
    Form1& form() { return m_assembly.form(); }
    ConsoleState& state() { return m_assembly.state(); }
    Console& console() { return m_assembly.console(); }
    BenchUi& ui() { return static_cast<BenchUi&>(m_assembly.ui()); }

  private:
    QTemporaryDir m_work;
    SerialCommPort m_port;
    SteadyClock m_clock;
    ConsoleAssembly m_assembly;
};

// The console's parts for a benchmark on this bus: its port map, a scratch file in `folder`, and
// hooks that report messages on stderr. Port and clock are the caller's when given.
ConsoleParts BenchParts(const SimBus& bus, const QTemporaryDir& folder);

} // namespace probe::bench

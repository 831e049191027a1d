#pragma once

#include "assembly/OutputBuilder.h"
#include "assembly/ProgramOptions.h"
#include "assembly/UiHooks.h"
#include "console/AlarmListStore.h"
#include "console/Console.h"
#include "console/ConsoleAlarms.h"
#include "console/ConsoleInstrument.h"
#include "console/Devices.h"
#include "console/Form1.h"
#include "console/TrendWindows.h"
#include "link/Clock.h"
#include "link/CommPort.h"
#include "link/LevelDecoding.h"
#include "link/PortMap.h"
#include "readings/Corrections.h"
#include "readings/Outputs.h"
#include "readings/TestContext.h"
#include "readings/TrendHistory.h"

#include <functional>
#include <memory>

namespace probe {

// Everything the running console is built from. The scratch file must be named (the programs
// name "flt2str" in their current directory). What else is left empty is the real thing: a
// serial port on the port map, the steady and the system clock, and the desktop's message boxes
// with a program end that stops at once. `options` says which outputs run besides the window's
// own (none by default).
struct ConsoleParts {
    PortMap portMap;
    ProgramOptions options;
    ScratchFile scratchFile{QString()};
    CommPort* port = nullptr;
    Clock* clock = nullptr;
    WallClock* wallClock = nullptr;
    std::function<std::unique_ptr<UiHooks>(Form1&, CommPort&)> makeUi;
};

// The running console, built in one place: port, clocks, shared state, the window, the message
// and program-end hooks, the console's handlers and the lost-port wiring, the trend history
// with its windows (always: the history writes and sends nothing), the window's side of the
// alarms (the unit it shows, and the alarms' states when the settings set any), and the outputs
// of readings (BuildOutputs: the lamps' words, the trend history, and those the options and the
// settings ask for; one that cannot start is told in a message box and the console runs without
// it), the test context that every reading takes (nothing set at the start) and the probes'
// correction tables the options name. The outputs are the first to go, while their notices still
// have a window. The programs, the benchmarks and every test that runs a whole console build it
// here.
class ConsoleAssembly {
  public:
    // Throws std::invalid_argument when the scratch file is not named.
    explicit ConsoleAssembly(ConsoleParts parts);
    ~ConsoleAssembly();
    ConsoleAssembly(const ConsoleAssembly&) = delete;
    ConsoleAssembly& operator=(const ConsoleAssembly&) = delete;

    // As the program starts: load with the command line (the arguments after the program's
    // name, as one text), then show the window and ask for its first activation, which sends the
    // version query.
    void Load(const QString& commandLine) { m_console.Load(commandLine); }
    void Show();
    // The operator chose other devices for the ports: the port buttons' tooltips say so at once,
    // and the next opening of a port (a click on its button) opens its new device. A port
    // handed in by a test keeps its own map.
    void setPortMap(const PortMap& portMap);

    Form1& form() { return m_form; }
    Console& console() { return m_console; }
    ConsoleState& state() { return m_state; }
    CommPort& port() { return m_port; }
    Clock& clock() { return m_clock; }
    WallClock& wallClock() { return m_wallClock; }
    UiHooks& ui() { return *m_ui; }
    const ScratchFile& scratchFile() const { return m_scratchFile; }
    TrendHistory& trendHistory() { return m_trendHistory; }
    TrendWindows& trendWindows() { return m_trendWindows; }
    ConsoleAlarms& alarms() { return m_alarms; }
    // What the instrument server's clients with the control right switch through.
    ConsoleInstrument& instrument() { return m_instrument; }
    Outputs& outputs() { return m_outputs; }
    TestContext& testContext() { return m_testContext; }
    // The tables the options name; null when none are.
    Corrections* corrections() { return m_corrections.get(); }
    // Where the console's outputs run: trouble in a message box (refused) or a notice. An output
    // started later (the menu's Record... and Publish to a broker...) is built with it too.
    OutputSite outputSite();
    // Where the alarms' list is kept from run to run (the state folder's alarms.json); null when
    // the console keeps no state.
    AlarmListStore* alarmList() { return m_alarmList.get(); }
    // The folder a picture is first proposed in: the recording's while one runs, else the
    // desktop's pictures folder. The bench's name, as a picture says it: the topic the console
    // publishes under, else this machine's name.
    QString pictureFolder();
    QString benchName();

  private:
    std::unique_ptr<CommPort> m_ownPort;
    CommPort& m_port;
    std::unique_ptr<Clock> m_ownClock;
    Clock& m_clock;
    std::unique_ptr<WallClock> m_ownWallClock;
    WallClock& m_wallClock;
    ScratchFile m_scratchFile;
    QString m_picturesFolder;
    QString m_hostName;
    ConsoleState m_state;
    Form1 m_form;
    std::unique_ptr<UiHooks> m_ui;
    Console m_console;
    TrendHistory m_trendHistory;
    TrendWindows m_trendWindows;
    std::unique_ptr<AlarmListStore> m_alarmList; // outlives the alarms, which write to it
    ConsoleAlarms m_alarms;                      // outlives the outputs, which borrow it
    QString m_alarmListTrouble;                  // told once the window shows
    ConsoleInstrument m_instrument;              // likewise: the instrument server calls it
    QString m_stateFolder;
    TestContext m_testContext;                  // likewise: the instrument server sets it
    std::unique_ptr<Corrections> m_corrections; // the read cycle's, for as long as the console
    Outputs m_outputs;
};

} // namespace probe

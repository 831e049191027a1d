#pragma once

#include "RecordingUi.h"
#include "WorkDir.h"
#include "console/ConsoleAssembly.h"

namespace probe::test {

// The console's assembly as the tests run it: the port and clock they hand in, hooks that record
// what the operator would be told, and a scratch file in a folder of its own.
struct ConsoleUnderTest {
    // An empty scratchPath puts "flt2str" in the console's own folder; no wall clock is the
    // system's.
    // `options` says which outputs run besides the window's own, as the program's would.
    ConsoleUnderTest(CommPort& port, Clock& clock, PortMap portMap = {}, QString scratchPath = {},
                     WallClock* wallClock = nullptr, ProgramOptions options = {});

    // Types the range into the address fields and presses Start.
    void scan(const QString& start, const QString& stop);
    QString scratchPath() const;

    WorkDir work;
    ConsoleAssembly assembly;
    RecordingUi& ui;
    Form1& form;
    ConsoleState& state;
    Console& console;
};

} // namespace probe::test

/*
 * Assembles a console around the port and clock a test hands in, with a RecordingUi as its user
 * interface, and starts scans through the form's address fields and the Start handler.
 */
#include "ConsoleUnderTest.h"

namespace probe::test {

namespace {

ConsoleParts Parts(const WorkDir& work, CommPort& port, Clock& clock, PortMap portMap,
                   const QString& scratchPath, WallClock* wallClock, ProgramOptions options) {
    ConsoleParts parts;
    parts.options = std::move(options);
    parts.portMap = std::move(portMap);
    parts.scratchFile = ScratchFile(
        scratchPath.isEmpty() ? work.filePath(QString::fromLatin1(kScratchFileName)) : scratchPath);
    parts.port = &port;
    parts.clock = &clock;
    parts.wallClock = wallClock;
    // The hook keeps a reference to the form, so the form must outlive any call of select.
    parts.makeUi = [](Form1& form, CommPort&) {
        auto ui = std::make_unique<RecordingUi>();
        ui->select = [&form](int index) { return form.selectOption(index); };
        return ui;
    };
    return parts;
}

} // namespace

// Initialisation follows the member order in the header: work must exist before Parts asks it for
// a path, and assembly before references into it are bound. The cast holds because makeUi creates
// a RecordingUi.
ConsoleUnderTest::ConsoleUnderTest(CommPort& port, Clock& clock, PortMap portMap,
                                   QString scratchPath, WallClock* wallClock,
                                   ProgramOptions options)
    : assembly(
          Parts(work, port, clock, std::move(portMap), scratchPath, wallClock, std::move(options))),
      ui(static_cast<RecordingUi&>(assembly.ui())), form(assembly.form()), state(assembly.state()),
      console(assembly.console()) {}

QString ConsoleUnderTest::scratchPath() const {
    return assembly.scratchFile().path();
}

void ConsoleUnderTest::scan(const QString& start, const QString& stop) {
    form.setMasked1Text(0, start);
    form.setMasked1Text(1, stop);
    console.CmdStartClick();
}

} // namespace probe::test

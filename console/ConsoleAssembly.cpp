/*
 * Builds the console from its parts and wires them together. Each of the port and the clocks is
 * either borrowed from the caller or made and owned here. The member initialisers set up the
 * window and what it shows, then the constructor's body starts the corrections and the outputs,
 * which reach back into those members through outputSite(). Destruction first cuts the callbacks
 * that could still come in.
 */
#include "console/ConsoleAssembly.h"

#include "assembly/StartCorrections.h"
#include "console/DesktopUi.h"
#include "link/PortOpening.h"
#include "link/SerialCommPort.h"
#include "mqtt/MqttPublisher.h"
#include "readings/CsvRecorder.h"

#include <QFileInfo>

#include <stdexcept>

namespace probe {

namespace {

// A borrowed part leaves `own` empty, which is how setPortMap later tells the two cases apart.
// `own` must be declared before the reference it serves, since it is filled while that reference
// is initialised.
template <class Interface, class Real, class... Args>
Interface& OwnOrBorrow(Interface* given, std::unique_ptr<Interface>& own, Args&&... args) {
    if (given)
        return *given;
    own = std::make_unique<Real>(std::forward<Args>(args)...);
    return *own;
}

// Called from the member initialisers ahead of the form, so an unnamed file throws before there is
// a window.
const ScratchFile& Named(const ScratchFile& file) {
    if (file.path().isEmpty())
        throw std::invalid_argument("the console's scratch file is not named");
    return file;
}

std::unique_ptr<UiHooks> MakeUi(const ConsoleParts& parts, Form1& form, CommPort& port) {
    if (parts.makeUi)
        return parts.makeUi(form, port);
    return std::make_unique<DesktopUi>(form, port);
}

// Without a state folder there is no store, and keepListIn(nullptr) then leaves the list in memory
// only.
std::unique_ptr<AlarmListStore> AlarmList(const QString& stateFolder, Form1& form, UiHooks& ui) {
    if (stateFolder.isEmpty())
        return nullptr;
    // Its trouble comes from its own thread: told on the window's.
    return std::make_unique<AlarmListStore>(
        stateFolder + QStringLiteral("/alarms.json"), [&form, &ui](const QString& trouble) {
            // With the form as context, the call runs in the form's thread, and Qt drops it if the
            // form is gone by then.
            QMetaObject::invokeMethod(
                &form, [&ui, trouble] { ui.notice(trouble); }, Qt::QueuedConnection);
        });
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order here, so a new
// member must be declared after those it uses. keepListIn runs as an initialiser to read the list
// before any output starts; its trouble is held back until Show().
ConsoleAssembly::ConsoleAssembly(ConsoleParts parts)
    : m_port(OwnOrBorrow<CommPort, SerialCommPort>(parts.port, m_ownPort, parts.portMap)),
      m_clock(OwnOrBorrow<Clock, SteadyClock>(parts.clock, m_ownClock)),
      m_wallClock(OwnOrBorrow<WallClock, SystemWallClock>(parts.wallClock, m_ownWallClock)),
      m_scratchFile(Named(parts.scratchFile)), m_picturesFolder(parts.options.picturesFolder),
      m_hostName(parts.options.hostName), m_ui(MakeUi(parts, m_form, m_port)),
      m_console(m_form, m_state, {m_port, m_clock}, *m_ui,
                {parts.portMap, parts.scratchFile, m_wallClock}),
      m_trendHistory(m_wallClock.now()),
      m_trendWindows(m_form, m_state, m_trendHistory, m_wallClock,
                     {[this] { return pictureFolder(); }, [this] { return benchName(); }}),
      m_alarmList(AlarmList(parts.options.stateFolder, m_form, *m_ui)),
      m_alarms(m_form, m_console, m_trendWindows, m_state, parts.options.settings.alarms,
               parts.options.settings.display.unit),
      m_alarmListTrouble(m_alarms.keepListIn(m_alarmList.get())),
      m_instrument(m_console, m_form, m_state, m_port), m_stateFolder(parts.options.stateFolder) {
    // outputSite() hands out pointers to the alarms, the instrument and the test context, so it is
    // called only here, once all members exist.
    m_corrections = StartCorrections(parts.options, outputSite());
    m_console.setReadContext(&m_testContext);
    m_console.setCorrections(m_corrections.get());
    m_outputs = BuildOutputs(parts.options, outputSite());
    m_console.addReadingOutput(m_outputs);
    // After the alarms: what they hand it as the program ends is written before it ends.
    if (m_alarmList)
        m_console.addReadingOutput(*m_alarmList);
    m_console.setRecovery(parts.options.recovery);
    // A line lost while nothing asks it (no scan, no polling) is told at once as well.
    m_port.setLostHandler([this] { m_console.NoticeLostPort(); });
}

ConsoleAssembly::~ConsoleAssembly() {
    // A borrowed port can outlive the console, and its handler captures this. Stopping the timer
    // then keeps polling from starting while the members go.
    m_port.setLostHandler({});
    m_form.setTimerLevEnabled(false);
}

// Each call makes a fresh site over the same members. Its callbacks capture this, so whatever is
// built with it must not outlive the assembly.
OutputSite ConsoleAssembly::outputSite() {
    OutputSite site;
    site.refused = [this](const QString& why, Refusal) {
        m_ui->messageBox(why, MessageIcon::Exclamation);
    };
    site.notice = [this](const QString& text) { m_ui->notice(text); };
    site.outputNotice = [this](const QString& output, const QString& text) {
        m_ui->outputNotice(output, text);
    };
    site.noticeContext = &m_form;
    site.testContext = &m_testContext;
    site.lampWords = &m_console.lampWords();
    site.trendHistory = &m_trendHistory;
    site.programName = QStringLiteral("probe-console");
    site.stateFolder = m_stateFolder;
    site.instrumentControl = &m_instrument;
    site.alarmWindow = &m_alarms;
    return site;
}

void ConsoleAssembly::setPortMap(const PortMap& portMap) {
    // The cast holds because an owned port is always made as a SerialCommPort in the constructor.
    if (m_ownPort)
        static_cast<SerialCommPort&>(*m_ownPort).setPortMap(portMap);
    // Buttons count from 0 and ports from 1: button 0 names the device of port 1.
    for (int i = 0; i < kOptionButtons; ++i)
        m_form.setPortDevice(i, portMap.device(i + 1));
}

void ConsoleAssembly::Show() {
    m_form.show();
    // A desktop activates a newly shown window; a bare X server (a kiosk, Xvfb) has no window
    // manager to do it, so ask for it: the first activation starts the version read.
    m_form.activateWindow();
    // The exchange empties the text, so a second Show() does not tell it again.
    if (!m_alarmListTrouble.isEmpty())
        m_ui->notice(std::exchange(m_alarmListTrouble, {}));
}

QString ConsoleAssembly::pictureFolder() {
    // Looked up at each call, so it follows a recording started or ended later: for
    // "/data/run1.csv" the folder is "/data".
    if (const CsvRecorder* recorder = m_outputs.find<CsvRecorder>())
        return QFileInfo(recorder->path()).absolutePath();
    return m_picturesFolder;
}

QString ConsoleAssembly::benchName() {
    // Also looked up at each call, so the name changes as soon as a publisher joins or leaves the
    // outputs.
    if (const MqttPublisher* publisher = m_outputs.find<MqttPublisher>())
        return publisher->topicPrefix();
    return m_hostName;
}

} // namespace probe

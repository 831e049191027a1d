/*
 * Runs the real console against a simulated bus and times it. SimBus starts the simulator and
 * names its device as port 1; ConsoleRig opens that port through the console's own start-up, and
 * its scan and polling calls drive the console's handlers directly, on the caller's thread,
 * between the start and stop of a StretchTimer. The simulator's frame log gives a second view of
 * the same polls, as counts and gaps. A port that does not open, an incomplete scan or a lost
 * reply ends in an exception, so that no figure comes from a faulty run.
 */
#include "ConsoleRig.h"

#include "Benches.h"
#include "EventLoopWaits.h"
#include "ProcessUse.h"
#include "link/ProbeQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace probe::bench {

namespace {

probesim::SimConfig busConfig(bool paced, int probes, std::chrono::nanoseconds usbLatency) {
    probesim::SimConfig config;
    config.pace = paced;
    config.usbLatency = usbLatency;
    for (int a = 1; a <= probes; ++a)
        config.probes.push_back(InstantProbe(a));
    return config;
}

} // namespace

probesim::ProbeConfig InstantProbe(int address) {
    probesim::ProbeConfig p;
    p.address = address;
    p.ident = "FT71W 01" + probesim::twoDigits(address);
    // A reading that changes at every read, as on a real bus, so that every poll repaints its
    // panel's reading: from NN to NN + 10 over ten seconds, some 0.5 between two reads of one probe
    // among 42.
    p.value.kind = probesim::Waveform::Kind::Ramp;
    p.value.from = address;
    p.value.to = address + 10;
    p.value.period = std::chrono::seconds(10);
    return p;
}

SimBus::SimBus(bool paced, int probes, std::chrono::nanoseconds usbLatency)
    : m_sim(busConfig(paced, probes, usbLatency)) {
    m_sim.start();
}

PortMap SimBus::ports() const {
    PortMap map;
    // The whole range gets paths inside an empty temporary folder first; port 1 is named
    // afterwards, so that the simulator's device is the name that stands.
    for (int n = kFirstPort; n <= kLastPort; ++n)
        map.name(n, m_nothing.filePath(QStringLiteral("none%1").arg(n)));
    map.name(1, QString::fromStdString(m_sim.devicePath()));
    return map;
}

namespace {

// "#07?T*" has six bytes with "?T*" from index 3. The size is tested first because compare throws
// when its start lies beyond the end of a shorter frame.
bool isLevelFrame(const probesim::WireEntry& e) {
    return e.bytes.size() == 6 && e.bytes.compare(3, 3, "?T*") == 0;
}

} // namespace

int SimBus::levelFrames() const {
    int n = 0;
    for (const auto& e : m_sim.frames())
        n += isLevelFrame(e) ? 1 : 0;
    return n;
}

std::vector<double> SimBus::pollGaps() const {
    // A frame is logged when its last byte is complete at the box, six byte times after its first
    // byte came; the reply's last byte is due five byte times after that (kPollBytes in all).
    std::vector<double> gaps;
    std::optional<probesim::SimTime> previous;
    for (const auto& e : m_sim.frames()) {
        if (!isLevelFrame(e))
            continue;
        // At 960 bytes per second 11 byte times last about 11.46 ms, so frames logged 12 ms apart
        // give a gap of about 0.54 ms. Other frames are skipped without resetting previous, so
        // their time counts in the gap.
        if (previous)
            gaps.push_back(std::chrono::duration<double, std::milli>(
                               e.at - *previous - kPollBytes * probesim::kByteTime)
                               .count());
        previous = e.at;
    }
    return gaps;
}

// Starts from the same configuration as makeInstant, so only the fault differs and makeInstant
// takes it away again.
void SimBus::makeSilent(int address) {
    probesim::ProbeConfig p = InstantProbe(address);
    p.fault.kind = probesim::FaultKind::Silent;
    m_sim.setProbe(p);
}

void SimBus::makeInstant(int address) {
    m_sim.setProbe(InstantProbe(address));
}

StretchTimer::StretchTimer()
    : m_wall(std::chrono::steady_clock::now()),
      m_cpu(test::CpuSeconds(test::kThisProcessCpuClock)) {}

// Leaves the start values alone, so one timer can be read several times, each time from its
// construction.
Stretch StretchTimer::stop() const {
    const auto wall = std::chrono::steady_clock::now() - m_wall;
    return {std::chrono::duration<double>(wall).count(),
            test::CpuSeconds(test::kThisProcessCpuClock) - m_cpu};
}

void BenchUi::messageBox(const QString& text, MessageIcon) {
    messages << text;
    std::fprintf(stderr, "probe-bench: message box \"%s\"\n", qPrintable(text));
}

// Must not return, since the console counts on that. Status 3 is distinct from the 1 and 2 that
// main returns.
void BenchUi::endProgram() {
    std::fprintf(stderr, "probe-bench: the console asked to end the program\n");
    std::exit(3);
}

// The folder must outlive the console built from these parts, because QTemporaryDir deletes its
// directory when destroyed.
ConsoleParts BenchParts(const SimBus& bus, const QTemporaryDir& folder) {
    ConsoleParts parts;
    parts.portMap = bus.ports();
    parts.scratchFile = ScratchFile(folder.filePath(QString::fromLatin1(kScratchFileName)));
    parts.makeUi = [](Form1& form, CommPort&) { return std::make_unique<BenchUi>(form); };
    return parts;
}

namespace {

ConsoleParts RigParts(const SimBus& bus, const QTemporaryDir& folder, SerialCommPort& port,
                      Clock& clock) {
    ConsoleParts parts = BenchParts(bus, folder);
    parts.port = &port;
    parts.clock = &clock;
    return parts;
}

} // namespace

// The assembly gets pointers to m_port and m_clock and a path in m_work, so these must stay
// declared before m_assembly: they are then built first and destroyed last.
ConsoleRig::ConsoleRig(const SimBus& bus)
    : m_port(bus.ports()), m_assembly(RigParts(bus, m_work, m_port, m_clock)) {
    m_assembly.Load(QStringLiteral("COMM=1"));
    if (!m_port.portOpen())
        throw std::runtime_error("the console could not open probe-sim's port: " +
                                 ui().messages.join(QLatin1Char('|')).toStdString());
    form().show();
    // windowHandle() is null until the native window exists, hence the double test. Waiting here
    // keeps the first showing out of the timed stretches.
    test::ServeEventsUntil(
        [&] { return form().windowHandle() && form().windowHandle()->isExposed(); },
        std::chrono::seconds(5));
    QCoreApplication::processEvents();
}

ConsoleRig::~ConsoleRig() {
    // The loop's timer goes off before the port closes, so that no poll starts on a closed port.
    form().setTimerLevEnabled(false);
    m_port.setPortOpen(false);
}

Stretch ConsoleRig::scan(int last) {
    form().setMasked1Text(0, QStringLiteral("01"));
    // The mask takes two digits: 7 is entered as "07".
    form().setMasked1Text(1, QString::number(last).rightJustified(2, QLatin1Char('0')));
    const StretchTimer timer;
    console().CmdStartClick();
    const Stretch s = timer.stop();
    // The scan leaves TimerLev running; the benchmarks start the loop themselves.
    form().setTimerLevEnabled(false);
    // Only the start of the status text is compared, so more may follow; a scan to 4 still does
    // not accept "Found  42 Device(s)", as the blank after the number differs.
    const QString expected = QStringLiteral("Found  %1 Device(s)").arg(last);
    if (!form().statusText().startsWith(expected))
        throw std::runtime_error("the scan found \"" + form().statusText().toStdString() +
                                 "\" instead of " + std::to_string(last) + " probes");
    return s;
}

Stretch ConsoleRig::pollFor(std::chrono::milliseconds length) {
    QTimer stop;
    stop.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which would blur the length of the
    // stretch.
    stop.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stop, &QTimer::timeout, [this] { form().setTimerLevEnabled(false); });
    form().setTimerLevEnabled(true);
    stop.start(length);
    const StretchTimer timer;
    // Runs the loop in this call instead of waiting for the timer. The stop timer can fire only
    // because events are served while the loop runs. The last pass is still finished, so rates
    // must use the returned wall time, not length.
    console().TimerLevTimer();
    return timer.stop();
}

// Nothing here switches the loop off: the caller must first see to it that the polled probes drop
// out, for example with makeSilent.
Stretch ConsoleRig::pollUntilIdle() {
    form().setTimerLevEnabled(true);
    const StretchTimer timer;
    console().TimerLevTimer();
    return timer.stop();
}

// The handler is called by hand after the value is set, the order in which a real click brings
// them about.
void ConsoleRig::clickMeter(int k, bool on) {
    form().setChkMeterValue(k, on);
    console().ChkMeterClick(k, on);
}

void ConsoleRig::requireAllRead(int probes) {
    for (int a = 1; a <= probes; ++a) {
        // Devices is indexed by bus address, so entry 0 is not looked at.
        const DeviceRec& e = state().Devices[a];
        if (e.Polling == 0 || e.FailCount != 0)
            throw std::runtime_error("probe " + std::to_string(a) + " failed a read while polling");
    }
}

double ConsoleRig::linkAlone(int first, int last, int passes) {
    const StretchTimer timer;
    int polls = 0;
    QByteArray reply;
    for (int pass = 0; pass < passes; ++pass)
        for (int a = first; a <= last; ++a) {
            const QByteArray prefix = '#' + QByteArray::number(a).rightJustified(2, '0');
            if (!ReadLevel(link(), prefix, reply))
                throw std::runtime_error("the link alone lost a reply of " + std::to_string(a));
            ++polls;
        }
    // Passes 1 to 42 made ten times are 420 polls; in 5 s that gives 84 per second.
    return polls / timer.stop().wall;
}

// Closes only the port and leaves the console's state as it is; the polling loop must not be
// running meanwhile.
void ConsoleRig::releasePort() {
    m_port.setPortOpen(false);
}

void ConsoleRig::retakePort() {
    m_port.setPortOpen(true);
}

} // namespace probe::bench

#include "ConsoleRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <time.h>

namespace probe::bench {

namespace {

std::string portVariable(int n) {
    return "PROBE_CONSOLE_PORT" + std::to_string(n);
}

probesim::SimConfig busConfig(bool paced, int probes) {
    probesim::SimConfig config;
    config.pace = paced;
    for (int a = 1; a <= probes; ++a)
        config.probes.push_back(InstantProbe(a));
    return config;
}

} // namespace

probesim::ProbeConfig InstantProbe(int address) {
    probesim::ProbeConfig p;
    p.address = address;
    p.ident = "FT71W 01" + probesim::twoDigits(address);
    p.value.value = address + 0.25;
    return p;
}

SimBus::SimBus(bool paced, int probes) : m_sim(busConfig(paced, probes)) {
    m_sim.start();
    setenv(portVariable(1).c_str(), m_sim.devicePath().c_str(), 1);
    const std::string none = QDir::current().filePath(QStringLiteral("no-such-port")).toStdString();
    for (int n = 2; n <= 4; ++n)
        setenv(portVariable(n).c_str(), none.c_str(), 1);
}

SimBus::~SimBus() {
    unsetenv(portVariable(1).c_str());
}

int SimBus::levelFrames() const {
    int n = 0;
    for (const auto& e : m_sim.frames())
        if (e.bytes.size() == 6 && e.bytes.compare(3, 3, "?T*") == 0)
            ++n;
    return n;
}

void SimBus::makeSilent(int address) {
    probesim::ProbeConfig p = InstantProbe(address);
    p.fault.kind = probesim::FaultKind::Silent;
    m_sim.setProbe(p);
}

void SimBus::makeInstant(int address) {
    m_sim.setProbe(InstantProbe(address));
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

StretchTimer::StretchTimer()
    : m_wall(std::chrono::steady_clock::now()), m_cpu(ProcessCpuSeconds()) {}

Stretch StretchTimer::stop() const {
    const auto wall = std::chrono::steady_clock::now() - m_wall;
    return {std::chrono::duration<double>(wall).count(), ProcessCpuSeconds() - m_cpu};
}

void BenchUi::messageBox(const QString& text, MessageIcon) {
    messages << text;
    std::fprintf(stderr, "probe-bench: message box \"%s\"\n", qPrintable(text));
}

void BenchUi::endProgram() {
    std::fprintf(stderr, "probe-bench: the console asked to end the program\n");
    std::exit(3);
}

ConsoleRig::ConsoleRig() {
    m_console.Load(QStringLiteral("COMM=1"));
    if (!m_port.portOpen())
        throw std::runtime_error("the console could not open probe-sim's port: " +
                                 m_ui.messages.join(QLatin1Char('|')).toStdString());
    m_form.show();
    QElapsedTimer waited;
    waited.start();
    while (!(m_form.windowHandle() && m_form.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

ConsoleRig::~ConsoleRig() {
    m_form.setTimerLevEnabled(false);
    m_port.setPortOpen(false);
}

Stretch ConsoleRig::scan(int last) {
    m_form.setMasked1Text(0, QStringLiteral("01"));
    m_form.setMasked1Text(1, QString::number(last).rightJustified(2, QLatin1Char('0')));
    const StretchTimer timer;
    m_console.CmdStartClick();
    const Stretch s = timer.stop();
    // The scan leaves TimerLev running; the benchmarks start the loop themselves.
    m_form.setTimerLevEnabled(false);
    const QString expected = QStringLiteral("Found  %1 Device(s)").arg(last);
    if (!m_form.statusText().startsWith(expected))
        throw std::runtime_error("the scan found \"" + m_form.statusText().toStdString() +
                                 "\" instead of " + std::to_string(last) + " probes");
    return s;
}

Stretch ConsoleRig::pollFor(std::chrono::milliseconds length) {
    QTimer stop;
    stop.setSingleShot(true);
    stop.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stop, &QTimer::timeout, [this] { m_form.setTimerLevEnabled(false); });
    m_form.setTimerLevEnabled(true);
    stop.start(length);
    const StretchTimer timer;
    m_console.TimerLevTimer();
    return timer.stop();
}

Stretch ConsoleRig::pollUntilIdle() {
    m_form.setTimerLevEnabled(true);
    const StretchTimer timer;
    m_console.TimerLevTimer();
    return timer.stop();
}

void ConsoleRig::clickMeter(int k, bool on) {
    m_form.setChkMeterValue(k, on);
    m_console.ChkMeterClick(k, on);
}

} // namespace probe::bench

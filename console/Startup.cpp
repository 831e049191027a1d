// Start-up, port choice and exit.
#include "console/Console.h"

#include "assembly/CommandLineOptions.h"
#include "assembly/PortChoice.h"
#include "console/Form1.h"
#include "console/ThreeDButton.h"
#include "link/NumberText.h"
#include "link/PlainText.h"
#include "link/ProbeQueries.h"

namespace probe {

namespace {
const QString kCaption = QStringLiteral(" QRX HK42 FT71W DEMO SW 1.0 04/2013");
constexpr float kStartScale = 2.0f;
// How often a lost port is tried again and the probes to switch on again are looked at, while
// any waits.
constexpr std::chrono::seconds kRecoveryLook{1};
} // namespace

namespace status {

QString Spaces(int n) {
    return QString(n, QLatin1Char(' '));
}

QString AddressLine(const QString& lead, int address) {
    return lead + TwoDigitAddress(address) + Spaces(9);
}

} // namespace status

Console::Console(Form1& form, ConsoleState& state, Link link, UiHooks& ui,
                 Surroundings surroundings)
    : m_form(form), m_state(state), m_link(link), m_ui(ui),
      m_surroundings(std::move(surroundings)) {
    connect(&form, &Form1::firstActivated, this, &Console::ReadVersionIntoStatus);
    connect(&form, &Form1::optionClicked, this, &Console::OptCommClick);
    connect(&form, &Form1::exitClicked, this, &Console::CmdExitClick);
    // Closing the window through the window system ends the program as Exit does, at any moment:
    // a hidden window must not go on talking to the line.
    connect(&form, &Form1::closeRequested, this, &Console::CmdExitClick);
    connect(&form, &Form1::startClicked, this, &Console::CmdStartClick);
    connect(&form, &Form1::meterClicked, this, &Console::ChkMeterClick);
    connect(&form, &Form1::timerTick, this, &Console::TimerLevTimer);
    m_recoveryTimer.setInterval(kRecoveryLook);
    connect(&m_recoveryTimer, &QTimer::timeout, this, [this] {
        ReconnectLostPort();
        RetrySwitchedOff();
    });
}

void Console::Load(const QString& commandLine) {
    m_state.DefaultPort = 1;
    m_form.setCaption(kCaption);
    for (int i = 0; i < kOptionButtons; ++i)
        m_form.setPortDevice(i, m_surroundings.portMap.device(i + 1));

    const CommandLineOptions options = ReadCommandLineOptions(commandLine, m_state.DefaultPort);
    m_state.AddrPrefix = options.addrPrefix;
    std::int16_t portNo = options.portNo;
    OpenCommPort(m_link, m_ui, portNo, options.portNamed);

    m_form.setMasked1Text(0, QStringLiteral("01"));
    m_form.setMasked1Text(1, QStringLiteral("10"));
    m_form.ScalePanel(kStartScale);
}

void Console::ReadVersionIntoStatus() {
    m_form.setStatusText(QStringLiteral("Reading Version ") + status::Spaces(20));
    // The read runs no events; paint the status line so the operator sees what the wait is for.
    m_form.repaintNow();
    QByteArray version;
    const bool read = ReadVersion(m_link, m_state.AddrPrefix, &version);
    NoticeLostPort();
    if (read) {
        m_switchBoxVersion = PlainText(QString::fromLatin1(version)).trimmed();
        m_versionPort = m_link.port.commPort();
        m_form.setStatusText(QStringLiteral("Version Read"));
    }
}

void Console::OptCommClick(int index) {
    // The operator chooses the port: a lost one is no longer awaited.
    m_awaitingPort = false;
    m_resumeOnReturn.clear();
    std::int16_t portNo = static_cast<std::int16_t>(index + 1);
    OpenCommPort(m_link, m_ui, portNo, 1);
}

void Console::NoticeLostPort() {
    if (!m_link.port.takeLost())
        return;
    m_ui.portLost(QStringLiteral("COMM PORT") + NumberText(m_link.port.commPort()) +
                  QStringLiteral("  Not Available"));
    AwaitLostPort();
}

void Console::CmdExitClick() {
    for (ReadingOutput* output : m_outputs)
        output->programEnds();
    m_ui.endProgram();
}

} // namespace probe

// The bus scan behind Start: read and check the range, clear every address, pick the panel scale,
// ask every address for its identity and lay out one panel per answering probe.
#include "console/Console.h"

#include "assembly/CommandLineOptions.h"
#include "console/Form1.h"
#include "console/StatusBox.h"
#include "link/NumberText.h"
#include "link/PortOpening.h"
#include "link/ProbeQueries.h"
#include "readings/ReadingText.h"

#include <cmath>

namespace probe {

namespace {

constexpr float kClearingPauseMs = 50.0f; // the switch box needs 50 ms after each clearing frame
constexpr int kPanelsPerColumn = 5;
constexpr float kRowGap = 100.0f;
constexpr float kColumnGap = 50.0f;
constexpr float kWindowMargin = 200.0f;     // past the right edge of the last column
constexpr float kSmallRangeMargin = 300.0f; // past the template panel, for six addresses or fewer
const QByteArray kUnit = "V\\m";

// An address field's value: its leading number, rounded half to even into 16 bits. The prompt
// "_" or an empty field reads as 0.
std::int16_t AddressFieldValue(const QString& text) {
    const double value = std::nearbyint(LeadingNumber(text));
    return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
}

float ScaleForRange(int d) {
    if (d > 20)
        return 0.5f;
    if (d > 10)
        return 1.0f;
    return 2.0f;
}

} // namespace

void Console::CmdStartClick() {
    // A refused range changes nothing at all: the bounds keep the last accepted range, which the
    // polling loop and the meter boxes go on using. Stored anyway, a refused range would stop the
    // loop (start above stop) or let a box find an address that no panel shows.
    const std::int16_t start = AddressFieldValue(m_form.masked1Text(0));
    const std::int16_t stop = AddressFieldValue(m_form.masked1Text(1));
    if (start > stop) {
        m_ui.messageBox(QStringLiteral("Start higher than stop"), MessageIcon::Exclamation);
        return;
    }
    if (start == 0 || stop == 0) {
        m_ui.messageBox(QStringLiteral("Address cannot be 00"), MessageIcon::Exclamation);
        return;
    }
    m_state.StartAddr = start;
    m_state.StopAddr = stop;

    m_form.setMousePointer(kPointerBusy);
    for (ReadingOutput* output : m_outputs)
        output->scanStarted();
    m_form.setTimerLevEnabled(false);
    std::int16_t panelCount = 0;
    m_form.setChkMeterVisible(0, true);

    // Hide every panel that an earlier scan laid out. The table starts zero-filled, so on the
    // first scan every entry names panel 0, which is hidden here and shown again below.
    for (int i = 0; i < kDeviceEntries; ++i) {
        DeviceRec& e = m_state.Devices[i];
        e.Polling = kFalse;
        e.FailCount = 0;
        if (i != 0 && e.Slot >= 0 && e.Slot < kPanels)
            m_form.setFrameDeviceVisible(e.Slot, false);
        else
            e.Slot = -1;
    }
    // A scan starts the probes afresh: none is to be switched on again by itself.
    m_switchedOff.clear();
    m_resumeOnReturn.clear();
    for (int k = 0; k < kPanels; ++k)
        m_form.setChkMeterComingBack(k, false);
    m_form.setFrameDeviceVisible(0, true);

    // The scan keeps its own bounds: a scan nested at its event point changes the globals.
    const std::int16_t first = m_state.StartAddr;
    const std::int16_t last = m_state.StopAddr;

    for (int a = first; a <= last; ++a) {
        m_link.port.output('#' + TwoDigitAddress(a).toLatin1() + "?v*");
        NoticeLostPort();
        m_form.setStatusText(status::AddressLine(QStringLiteral("Clearing "), a));
        m_form.txtStatus().repaint();
        DelayMs(m_link.clock, kClearingPauseMs);
    }

    const int d = last - first;
    m_form.ScalePanel(ScaleForRange(d));
    if (d <= 5)
        m_form.setFormWidth(m_form.frameDeviceWidth(panelCount) + kSmallRangeMargin);

    std::vector<ScannedProbe> found;
    for (int a = first; a <= last; ++a) {
        DeviceRec& e = m_state.Devices[a];
        m_state.AddrPrefix = '#' + TwoDigitAddress(a).toLatin1();
        m_form.setStatusText(status::AddressLine(QStringLiteral("Checking "), a));
        QByteArray reply = e.Ident;
        const bool answered = AskIdentity(a, reply);
        e.Ident = FixedText(reply, kIdentLength);

        if (answered && panelCount < kPanels) {
            const int k = panelCount;
            e.Polling = kTrue;
            if (k > 0) {
                m_form.CopyPanel(k, 0);
                PlacePanel(k);
                m_form.setFrameDeviceVisible(k, true);
                m_form.setChkMeterVisible(k, true);
            }
            m_form.setChkMeterValue(k, true);
            m_form.setFrameDeviceCaption(k, TrimSpaces(QString::fromLatin1(e.Ident)) +
                                                QStringLiteral(" (#") + TwoDigitAddress(a) +
                                                QLatin1Char(')'));
            e.Unit = FixedText(kUnit, kUnitLength);
            e.Slot = static_cast<std::int16_t>(k);
            ++panelCount;
            found.push_back({a, TrimSpaces(QString::fromLatin1(e.Ident))});
        } else {
            // No panel shows this address: a meter click must never find it under a panel's
            // index, nor the polling loop paint a panel for it.
            e.Slot = -1;
        }
        m_form.runPendingEvents();
    }

    m_form.setMousePointer(kPointerArrow);
    for (ReadingOutput* output : m_outputs)
        output->scanEnded(found);
    if (panelCount > 0) {
        m_form.setStatusText(QStringLiteral("Found ") + NumberText(panelCount) +
                             QStringLiteral(" Device(s)") + status::Spaces(20));
        m_form.setTimerLevEnabled(true);
    } else {
        m_form.setStatusText(QStringLiteral("No Device Found ") + status::Spaces(20));
    }
}

// Columns of five from the template's place: down the first column 100 twips apart, then each
// panel level with the one five before it, 50 twips to its right; the window grows with them.
void Console::PlacePanel(int k) {
    if (k < kPanelsPerColumn) {
        m_form.setFrameDeviceTop(k, m_form.frameDeviceTop(k - 1) + m_form.frameDeviceHeight(k - 1) +
                                        kRowGap);
        m_form.setFrameDeviceLeft(k, m_form.frameDeviceLeft(k - 1));
        return;
    }
    const int above = k - kPanelsPerColumn;
    m_form.setFrameDeviceTop(k, m_form.frameDeviceTop(above));
    m_form.setFrameDeviceLeft(k, m_form.frameDeviceLeft(above) + m_form.frameDeviceWidth(above) +
                                     kColumnGap);
    m_form.setFormWidth(m_form.frameDeviceLeft(k) + m_form.frameDeviceWidth(k) + kWindowMargin);
}

} // namespace probe

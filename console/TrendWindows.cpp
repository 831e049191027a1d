/*
 * Keeps at most one open trend window per bus address and redraws them all from one timer. A
 * double-click reaches open, which turns the panel into an address, finds or builds that address's
 * window and starts the timer. Later ticks redraw the windows on show, and the first tick that
 * finds none open stops the timer. The guide and unit callbacks are kept here as well, so a window
 * opened later gets what the open ones were given.
 */
#include "console/TrendWindows.h"

#include "console/Devices.h"
#include "console/Form1.h"
#include "console/TrendWindow.h"
#include "link/Clock.h"
#include "readings/TrendHistory.h"

#include <algorithm>

namespace probe {

TrendWindows::TrendWindows(Form1& form, const ConsoleState& state, const TrendHistory& history,
                           WallClock& wallClock, QString saveFolder)
    : m_form(form), m_state(state), m_history(history), m_wallClock(wallClock),
      m_saveFolder(std::move(saveFolder)) {
    m_timer.setInterval(kRefresh);
    connect(&m_timer, &QTimer::timeout, this, &TrendWindows::refresh);
    connect(&form, &Form1::readingDoubleClicked, this, &TrendWindows::open);
}

TrendWindows::~TrendWindows() {
    // The windows are created without a parent, so no QObject deletes them. Entries of windows
    // already closed are null, and deleting null does nothing.
    for (const QPointer<TrendWindow>& w : m_windows)
        delete w.data();
}

int TrendWindows::addressShownBy(int panel) const {
    // As the meter boxes find their address: within the bounds of the last scan, the address whose
    // record names the panel. Address 0 is never scanned; before the first scan the bounds are
    // 0 to 0 and every record still names panel 0.
    if (m_form.mousePointer() == kPointerBusy)
        return -1;
    for (int a = std::max<int>(1, m_state.StartAddr); a <= m_state.StopAddr; ++a)
        if (a < kDeviceEntries && m_state.Devices[a].Slot == panel)
            return a;
    return -1;
}

TrendWindow* TrendWindows::open(int panel) {
    const int address = addressShownBy(panel);
    if (address < 0)
        return nullptr;
    // Drops the entries of closed windows, so that the loop below may dereference each pointer
    // unchecked.
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [](const QPointer<TrendWindow>& w) { return w.isNull(); }),
                    m_windows.end());
    TrendWindow* window = nullptr;
    for (const QPointer<TrendWindow>& w : m_windows)
        if (w->address() == address)
            window = w;
    if (!window) {
        window = new TrendWindow(
            m_history, address, m_form.frameDeviceCaption(panel),
            [this] { return m_history.elapsedMs(m_wallClock.now()); }, m_saveFolder);
        m_windows.emplace_back(window);
        // The window holds its own copy of the callback, so a later change has to be handed to it
        // again (setGuides).
        if (m_guides)
            window->setGuides([guides = m_guides, address] { return guides(address); });
        if (m_unit)
            window->setUnit([unit = m_unit, address] { return unit(address); });
        window->show();
        window->refresh();
        // On a running timer this begins the interval anew, so the other windows' next tick moves
        // back too.
        m_timer.start();
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
    return window;
}

std::vector<TrendWindow*> TrendWindows::windows() const {
    std::vector<TrendWindow*> open;
    for (const QPointer<TrendWindow>& w : m_windows)
        if (w)
            open.push_back(w);
    return open;
}

void TrendWindows::refresh() {
    bool anyOpen = false;
    for (const QPointer<TrendWindow>& w : m_windows) {
        if (!w)
            continue;
        // Set before the visibility test: a minimised window keeps the timer running and is drawn
        // again by the first tick after it is restored.
        anyOpen = true;
        if (w->isVisible() && !w->isMinimized())
            w->refresh();
    }
    if (!anyOpen)
        m_timer.stop();
}

void TrendWindows::setGuides(std::function<TrendGuides(int address)> guides) {
    m_guides = std::move(guides);
    for (TrendWindow* window : windows()) {
        if (m_guides)
            window->setGuides([guides = m_guides, a = window->address()] { return guides(a); });
        else
            window->setGuides({});
    }
}

void TrendWindows::setUnit(std::function<ProbeUnit(int address)> unit) {
    m_unit = std::move(unit);
    for (TrendWindow* window : windows()) {
        if (m_unit)
            window->setUnit([unit = m_unit, a = window->address()] { return unit(a); });
        else
            window->setUnit({});
        window->refresh();
    }
}

} // namespace probe

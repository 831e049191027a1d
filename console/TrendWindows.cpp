/*
 * Keeps one trend window per bus address and redraws the open ones in turn from a single timer. A
 * double-click reaches open, which turns the panel into an address and either finds that address's
 * window or builds, places and shows a new one. Closed windows leave null pointers in the list, so
 * code that dereferences its entries clears the nulls out first or checks for them.
 */
#include "console/TrendWindows.h"

#include "console/Devices.h"
#include "console/Form1.h"
#include "console/TrendWindow.h"
#include "console/WindowPlace.h"
#include "link/Clock.h"
#include "readings/TrendHistory.h"

#include <QScreen>

#include <algorithm>

namespace probe {

TrendWindows::TrendWindows(Form1& form, const ConsoleState& state, const TrendHistory& history,
                           WallClock& wallClock, TrendPictures pictures)
    : m_form(form), m_state(state), m_history(history), m_wallClock(wallClock),
      m_pictures(std::move(pictures)) {
    m_timer.setInterval(kRefresh);
    connect(&m_timer, &QTimer::timeout, this, &TrendWindows::refresh);
    connect(&form, &Form1::readingDoubleClicked, this, &TrendWindows::open);
}

TrendWindows::~TrendWindows() {
    // The windows have no parent to delete them, and their clock calls back through this object,
    // so none may outlive it. A window already closed is a null pointer here, which delete
    // ignores.
    for (const QPointer<TrendWindow>& w : m_windows)
        delete w.data();
}

int TrendWindows::addressShownBy(int panel) const {
    // As the meter boxes find their address: within the bounds of the last scan, the address whose
    // record names the panel. Address 0 is never scanned; before the first scan the bounds are
    // 0 to 0 and every record still names panel 0.
    if (m_form.mousePointer() == kPointerBusy)
        return -1;
    // Raising the start to 1 makes the bounds 0 to 0 an empty loop. If several records name the
    // panel, the lowest address wins.
    for (int a = std::max<int>(1, m_state.StartAddr); a <= m_state.StopAddr; ++a)
        if (a < kDeviceEntries && m_state.Devices[a].Slot == panel)
            return a;
    return -1;
}

void TrendWindows::prune() {
    std::erase_if(m_windows, [](const QPointer<TrendWindow>& w) { return w.isNull(); });
    if (m_windows.empty()) {
        m_timer.stop();
        return;
    }
    // Three windows tick every 666 ms; the floor of 1 ms keeps the division from ever giving an
    // interval of 0.
    const auto pace = std::max<std::chrono::milliseconds>(
        kRefresh / static_cast<int>(m_windows.size()), std::chrono::milliseconds(1));
    // Setting the interval of a running timer starts its wait anew, so it is set only when the
    // pace changes.
    if (m_timer.intervalAsDuration() != pace)
        m_timer.setInterval(pace);
    if (!m_timer.isActive())
        m_timer.start();
}

void TrendWindows::place(TrendWindow& window) const {
    const QScreen* screen = m_form.screen();
    if (!screen)
        return;
    std::vector<QRect> open;
    for (const QPointer<TrendWindow>& w : m_windows)
        if (w && w != &window && w->isVisible())
            open.push_back(w->frameGeometry());
    window.move(PlaceBeside(m_form.frameGeometry(), window.frameGeometry().size(),
                            screen->availableGeometry(), open));
}

TrendWindow* TrendWindows::open(int panel) {
    const int address = addressShownBy(panel);
    if (address < 0)
        return nullptr;
    std::erase_if(m_windows, [](const QPointer<TrendWindow>& w) { return w.isNull(); });
    TrendWindow* window = nullptr;
    for (const QPointer<TrendWindow>& w : m_windows)
        if (w->address() == address)
            window = w;
    if (!window) {
        window = new TrendWindow(
            m_history, address, m_form.frameDeviceCaption(panel),
            [this] { return m_history.elapsedMs(m_wallClock.now()); }, m_pictures);
        if (m_guides)
            window->setGuides([guides = m_guides, address] { return guides(address); });
        if (m_unit)
            window->setUnit([unit = m_unit, address] { return unit(address); });
        place(*window);
        m_windows.emplace_back(window);
        window->show();
        window->refresh();
        // Starts the timer for a first window or shortens its interval: a second one takes it from
        // 2000 to 1000 ms.
        prune();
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
    prune();
    // One window a tick: the next on show after the one drawn last.
    for (std::size_t tried = 0; tried < m_windows.size(); ++tried) {
        // After prune no entry is null, and the loop body runs only with a list that is not empty,
        // so the modulo is defined. The counter also moves past windows that are skipped.
        TrendWindow* w = m_windows[m_next++ % m_windows.size()];
        if (w->isVisible() && !w->isMinimized()) {
            w->refresh();
            return;
        }
    }
}

void TrendWindows::setGuides(std::function<TrendGuides(int address)> guides) {
    m_guides = std::move(guides);
    for (TrendWindow* window : windows()) {
        // A lambda around an empty function would itself count as set and throw when called, so
        // the window gets an empty function instead.
        if (m_guides)
            window->setGuides([guides = m_guides, a = window->address()] { return guides(a); });
        else
            window->setGuides({});
    }
}

void TrendWindows::setUnit(std::function<ProbeUnit(int address)> unit) {
    m_unit = std::move(unit);
    // Each window redraws in the new unit at its turn: a choice made at an event point draws
    // none of them there.
    for (TrendWindow* window : windows()) {
        if (m_unit)
            window->setUnit([unit = m_unit, a = window->address()] { return unit(a); });
        else
            window->setUnit({});
    }
}

} // namespace probe

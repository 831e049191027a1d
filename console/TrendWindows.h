#pragma once

#include "console/TrendWindow.h"
#include "values/DisplayUnit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace probe {

class Form1;
class TrendHistory;
class WallClock;
struct ConsoleState;

// The trend windows of the console: a double-click on a panel's reading field opens the trend of
// the probe that panel shows, titled with the panel's caption; a second double-click on it brings
// that window to the front instead of opening another. Several probes' windows may be open at
// once; each closes (and deletes itself) alone.
//
// A window follows its bus address, not its panel: when a later scan moves the probe to another
// panel or finds it no more, the window goes on showing that address's history (which simply stops
// growing when nothing polls it). A panel that shows no probe (panel 0 before any scan, or after a
// scan that found none) opens nothing: there is no address whose history could be shown. During a
// scan a double-click opens nothing either, as the meter boxes change nothing then: the panels are
// being dealt out afresh.
//
// A new window opens on the screen beside the main window, clear of it and of the other trend
// windows as far as the screen has room (PlaceBeside).
//
// Windows never slow polling: they are drawn by a timer that the polling loop's event point runs,
// outside any wait for a reply, one window a tick, so that no event point draws more than one;
// with n windows open the timer ticks every kRefresh / n and each window is drawn every kRefresh.
// Only those on show (not hidden or minimised) are drawn; what a refresh costs does not grow with
// the span (see TrendWindow). A refresh of a one-minute chart, painting included, takes 2 to 4 ms
// of this thread (most of it Qt Charts laying out its axes and painting): four windows drawn in
// one event point held the next query back 10 to 14 ms.
class TrendWindows : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kRefresh{2000};

    // pictures: where "Save PNG..." starts looking, and the bench a picture names.
    TrendWindows(Form1& form, const ConsoleState& state, const TrendHistory& history,
                 WallClock& wallClock, TrendPictures pictures);
    ~TrendWindows() override;
    TrendWindows(const TrendWindows&) = delete;
    TrendWindows& operator=(const TrendWindows&) = delete;

    // The trend of the probe panel k shows, shown and brought to the front: what a double-click
    // on its reading field does. Null when the panel shows no probe.
    TrendWindow* open(int panel);
    // The windows open now, oldest first.
    std::vector<TrendWindow*> windows() const;
    // Draws the next window on show, in turn: what each tick of the timer does. The timer runs
    // while a window is open.
    void refresh();
    const QTimer& timer() const { return m_timer; }

    // The guides of each address's window (TrendGuides), for windows open and to come; null:
    // none.
    void setGuides(std::function<TrendGuides(int address)> guides);

    // The unit of each address's window (ProbeUnit), for windows open and to come, which redraw
    // in it in turn; null: V/m.
    void setUnit(std::function<ProbeUnit(int address)> unit);

    // The bus address whose probe panel k shows, or -1 (none, or a scan is running).
    int addressShownBy(int panel) const;

  private:
    // The windows still open, oldest first, and the timer's pace for them.
    void prune();
    void place(TrendWindow& window) const;

    Form1& m_form;
    const ConsoleState& m_state;
    const TrendHistory& m_history;
    WallClock& m_wallClock;
    TrendPictures m_pictures;
    std::vector<QPointer<TrendWindow>> m_windows;
    std::size_t m_next = 0; // the window the next tick draws
    QTimer m_timer;
    std::function<TrendGuides(int address)> m_guides;
    std::function<ProbeUnit(int address)> m_unit;
};

} // namespace probe

#pragma once

// probe-console as a person uses it: the real program, started with the test's port map, in a
// real X window on an X server of the test's own (Xvfb.h) and driven with xdotool by real pointer
// clicks and key presses; or offscreen, for what it does before or without a window.
#include "ConsolePlaces.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace probe::test {

// How the console is started. Every member has its default, so that a launch names only what it
// sets (designated initializers leave the others to it).
struct ConsoleLaunch {
    // Its working folder, where the scratch file goes; the unused ports name paths in it where
    // nothing is.
    QString folder{};
    QString device{}; // what port `port` opens
    int port = 1;
    QStringList arguments{};
    QString display{}; // an X display (Xvfb::display()); empty: offscreen
    // Further variables of its environment (a broker password), set at its launch only.
    std::vector<std::pair<QString, QByteArray>> environment{};
    // Standard error kept for the test to read; otherwise it goes to the test's own, where a
    // failing run shows it.
    bool readErrors = false;
    // A core file written, as large as the machine allows, when a signal ends it (CoreFiles.h).
    bool coreFile = false;
};

// Where a window stands on the screen and how large it is, in pixels.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class RealConsole {
  public:
    explicit RealConsole(const ConsoleLaunch& launch);
    ~RealConsole(); // kills it if it still runs
    RealConsole(const RealConsole&) = delete;
    RealConsole& operator=(const RealConsole&) = delete;

    QProcess& process() { return m_process; }

    // The visible windows whose title matches `pattern` (a regular expression), by window id.
    QStringList windows(const QString& pattern);
    // The first such window once one shows, or nothing after `limit`.
    QString waitForWindow(const QString& pattern, std::chrono::milliseconds limit);

    // Waits for the console's main window and notes where it stands; false when it never showed.
    bool findMainWindow(std::chrono::milliseconds limit = std::chrono::seconds(15));
    const QString& mainWindow() const { return m_main; }

    WindowGeometry geometry(const QString& window);
    // A bare X server has no window manager to place a new window: the test does.
    void moveWindow(const QString& window, int x, int y);

    // A click of the left button at a place of the main window's design.
    void click(TwipsPoint at);
    // Two clicks 80 ms apart, well within the double-click interval.
    void doubleClick(TwipsPoint at);
    // Clicks into a field, selects what it holds and types over it, key by key.
    void typeInto(TwipsPoint field, const QString& text);
    // Clicks Exit, as the operator ends a session: success once the program has ended of itself,
    // normally and with exit code 0; otherwise how it ended, or that it did not.
    testing::AssertionResult exitWithTheExitButton();

    // The message boxes on show: their title is the program's name.
    QStringList messageBoxes() { return windows(QStringLiteral("^probe-console$")); }
    // The first of them, or nothing.
    QString messageBox();
    QString waitForMessageBox(std::chrono::milliseconds limit);
    // Gives the box the keyboard focus (a bare X server has no window manager to do it) and
    // presses Return on its OK button, as the operator would. True once the box is gone.
    bool closeMessageBoxWithReturn(const QString& box);

    // A screenshot of `window` (by default the whole screen, as a person would see it) kept in
    // the build folder as `name`; its path.
    QString screenshot(const QString& name, const QString& window = QStringLiteral("root"));

    // A right click on the window, as the operator opens its menu; false when no menu showed.
    bool openMenu();
    // The menu opened, then `entry` reached with the Down key and chosen with Return: the dialog
    // whose title matches `title`, once it shows, with the keyboard's focus; nothing if none did.
    QString openFromMenu(MenuEntryAt entry, const QString& title);

    // xdotool on the console's display (keys to a dialog, a right click); its output, trimmed.
    QString xdotool(const QStringList& arguments) {
        return run(QStringLiteral("xdotool"), arguments);
    }

    // xprop on the console's display (what a window tells the window manager); its output.
    QString xprop(const QStringList& arguments) { return run(QStringLiteral("xprop"), arguments); }

    // Types a password into the field with the focus, key by key; xdotool reads it on its
    // standard input, never from its command line.
    void typeSecret(const QByteArray& secret);

  private:
    // Runs a tool on the console's display with `input` on its standard input; its standard
    // output, trimmed.
    QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {});
    // Screen pixels of a place of the main window's design.
    QStringList pixels(TwipsPoint at) const;

    QProcessEnvironment m_env;
    QProcess m_process;
    QString m_main;
    int m_x = 0;
    int m_y = 0;
};

} // namespace probe::test

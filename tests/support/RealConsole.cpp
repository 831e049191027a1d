/*
 * Starts the console as a child process and plays its operator by running small X tools against
 * it. One environment, built in the constructor, serves both the console and each tool, so they
 * share a display. Window searches come back as lists of ids, and the waits repeat such a search
 * until it gives the wanted answer or time runs out. Clicks on the main window's design need
 * findMainWindow() first, because it stores the screen position that pixels() adds to each place.
 * A tool that fails mostly shows as empty output, which callers read as nothing found.
 */
#include "RealConsole.h"

#include "CoreFiles.h"
#include "TestPorts.h"
#include "Waits.h"

#include <QCoreApplication>
#include <QFile>

namespace probe::test {

namespace {

// Twips of the window design to screen pixels at the 96 DPI of Xvfb.
constexpr int kTwipsPerPixel = 15;
// How often a wait for a window asks xdotool: each look starts a process.
constexpr std::chrono::milliseconds kWindowLook{50};

} // namespace

RealConsole::RealConsole(const ConsoleLaunch& launch)
    : m_env(OnlyPortEnvironment(launch.port, launch.device, launch.folder)) {
    // These go in before the display settings, so a launch that also names DISPLAY or
    // QT_QPA_PLATFORM here is overruled by the branch below.
    for (const auto& [name, value] : launch.environment)
        m_env.insert(name, QString::fromUtf8(value));
    if (launch.display.isEmpty()) {
        // Nor may xdotool reach a desktop this test runs on.
        m_env.remove(QStringLiteral("DISPLAY"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        m_env.insert(QStringLiteral("DISPLAY"), launch.display);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    m_process.setProcessEnvironment(m_env);
    m_process.setWorkingDirectory(launch.folder);
    if (!launch.readErrors)
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (launch.coreFile)
        AllowCoreFile(m_process);
    // Returns without waiting for the program to be up; the environment, folder and channel
    // settings above count only because they are made before this call.
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/probe-console"),
                    launch.arguments);
}

RealConsole::~RealConsole() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList RealConsole::windows(const QString& pattern) {
    const QString out = xdotool({"search", "--onlyvisible", "--name", pattern});
    // Splitting an empty string would give a list with one empty id, which would look like a
    // window.
    return out.isEmpty() ? QStringList() : out.split('\n');
}

QString RealConsole::waitForWindow(const QString& pattern, std::chrono::milliseconds limit) {
    QString window;
    // The wait's own result is not needed: after a timeout the last look has left `window` empty.
    WaitUntil(
        [&] {
            const QStringList found = windows(pattern);
            window = found.isEmpty() ? QString() : found.first();
            return !window.isEmpty();
        },
        limit, kWindowLook);
    return window;
}

bool RealConsole::findMainWindow(std::chrono::milliseconds limit) {
    m_main = waitForWindow(QStringLiteral("QRX HK42 FT71W"), limit);
    if (m_main.isEmpty())
        return false;
    // The position is a snapshot. After the main window moves, this has to run again before the
    // next click, or clicks land relative to the old place.
    const WindowGeometry g = geometry(m_main);
    m_x = g.x;
    m_y = g.y;
    return true;
}

WindowGeometry RealConsole::geometry(const QString& window) {
    WindowGeometry g;
    // The tool prints lines such as "X=40"; the part after "=" becomes 40. A window that is gone
    // gives no such lines, and the geometry stays all zeros.
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
        const int value = line.section('=', 1).toInt();
        if (line.startsWith("X="))
            g.x = value;
        else if (line.startsWith("Y="))
            g.y = value;
        else if (line.startsWith("WIDTH="))
            g.width = value;
        else if (line.startsWith("HEIGHT="))
            g.height = value;
    }
    return g;
}

void RealConsole::moveWindow(const QString& window, int x, int y) {
    xdotool({"windowmove", window, QString::number(x), QString::number(y)});
}

void RealConsole::click(TwipsPoint at) {
    xdotool(QStringList{"mousemove"} << pixels(at) << "click"
                                     << "1");
}

void RealConsole::doubleClick(TwipsPoint at) {
    xdotool(QStringList{"mousemove"} << pixels(at) << "click"
                                     << "--repeat"
                                     << "2"
                                     << "--delay"
                                     << "80"
                                     << "1");
}

void RealConsole::typeInto(TwipsPoint field, const QString& text) {
    click(field);
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "30", text});
}

testing::AssertionResult RealConsole::exitWithTheExitButton() {
    click(kExitButton);
    if (!m_process.waitForFinished(10000))
        return testing::AssertionFailure() << "probe-console still runs 10 s after Exit";
    // Asked before the exit code, which means something only after a normal exit.
    if (m_process.exitStatus() != QProcess::NormalExit)
        return testing::AssertionFailure() << "probe-console crashed at Exit";
    if (m_process.exitCode() != 0)
        return testing::AssertionFailure()
               << "probe-console ended with exit code " << m_process.exitCode();
    return testing::AssertionSuccess();
}

QString RealConsole::messageBox() {
    const QStringList boxes = messageBoxes();
    return boxes.isEmpty() ? QString() : boxes.first();
}

QString RealConsole::waitForMessageBox(std::chrono::milliseconds limit) {
    return waitForWindow(QStringLiteral("^probe-console$"), limit);
}

bool RealConsole::closeMessageBoxWithReturn(const QString& box) {
    xdotool({"windowfocus", "--sync", box});
    xdotool({"key", "Return"});
    // Waits until no message box is left at all, so a second box that stays open also makes this
    // false.
    return WaitUntil([&] { return messageBoxes().isEmpty(); }, std::chrono::seconds(10),
                     kWindowLook);
}

bool RealConsole::openMenu() {
    // The menu is recognised by the count of visible windows growing, so the count must be taken
    // before the click.
    const qsizetype shown = windows(QStringLiteral(".*")).size();
    xdotool({"mousemove", "--window", m_main, "300", "200", "click", "3"});
    return WaitUntil([&] { return windows(QStringLiteral(".*")).size() > shown; },
                     std::chrono::seconds(10), kWindowLook);
}

QString RealConsole::openFromMenu(MenuEntryAt entry, const QString& title) {
    if (!openMenu())
        return {};
    QStringList keys{"key", "--delay", "100"};
    // The entry's number is the count of Down presses: 2 sends Down, Down, Return.
    for (int k = 0; k < static_cast<int>(entry); ++k)
        keys << QStringLiteral("Down");
    xdotool(keys << QStringLiteral("Return"));
    const QString dialog = waitForWindow(title, std::chrono::seconds(10));
    if (!dialog.isEmpty())
        xdotool({"windowfocus", "--sync", dialog});
    return dialog;
}

QString RealConsole::screenshot(const QString& name, const QString& window) {
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name;
    // Without this, a failed capture would leave the picture of an earlier run to be taken for the
    // new one.
    QFile::remove(path);
    run(QStringLiteral("import"), {"-window", window, path});
    return path;
}

void RealConsole::typeSecret(const QByteArray& secret) {
    run(QStringLiteral("xdotool"), {"type", "--delay", "20", "--file", "-"}, secret);
}

QString RealConsole::run(const QString& program, const QStringList& arguments,
                         const QByteArray& input) {
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(program, arguments);
    p.write(input);
    // Ends the tool's input, so one that reads standard input to its end can finish.
    p.closeWriteChannel();
    // A tool that cannot start or hangs for 10 s ends up here too; the caller gets whatever output
    // there was, with no error.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QStringList RealConsole::pixels(TwipsPoint at) const {
    // Whole-number division drops the rest: with the window at x = 40, a place at 1529 twips gives
    // 101 pixels, so 141 on the screen.
    return {QString::number(m_x + at.x / kTwipsPerPixel),
            QString::number(m_y + at.y / kTwipsPerPixel)};
}

} // namespace probe::test

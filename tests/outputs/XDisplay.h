#pragma once

// The real probe-console in a real X window: an Xvfb of the test's own, the program started on
// it with the test's port map, and xdotool to find its windows and click them.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace probe::test {

// Waits until `done` holds, looking every 20 ms; false after the limit.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

// An X server of the test's own on a free display, without a window manager.
class Xvfb {
  public:
    Xvfb() {
        for (int n = 141; n < 200; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_display = QStringLiteral(":%1").arg(n);
            m_server.start(QStringLiteral("Xvfb"),
                           {m_display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
            if (m_server.waitForStarted(5000) &&
                WaitFor([n] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); },
                        std::chrono::seconds(5)))
                return;
            m_server.kill();
            m_server.waitForFinished();
        }
        m_display.clear();
    }
    ~Xvfb() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString display() const { return m_display; }

  private:
    QProcess m_server;
    QString m_display;
};

// probe-console started in `dir` with port 1 on `device` and nothing of this machine's own on
// the others, and any further variables in its environment; on the X display given, else
// offscreen.
class ConsoleProgram {
  public:
    ConsoleProgram(const QString& dir, const QString& device, const QStringList& arguments,
                   const QString& display = {},
                   const std::vector<std::pair<QString, QByteArray>>& environment = {}) {
        m_env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment)
            m_env.insert(name, QString::fromUtf8(value));
        if (display.isEmpty()) {
            m_env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            m_env.insert("DISPLAY", display);
            m_env.insert("QT_QPA_PLATFORM", "xcb");
        }
        m_env.insert("PROBE_CONSOLE_PORT1", device);
        for (int n = 2; n <= 9; ++n)
            m_env.insert(QStringLiteral("PROBE_CONSOLE_PORT%1").arg(n), dir + "/none");
        m_process.setProcessEnvironment(m_env);
        m_process.setWorkingDirectory(dir);
        m_process.start(QCoreApplication::applicationDirPath() + "/probe-console", arguments);
    }
    ~ConsoleProgram() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QProcess& process() { return m_process; }

    // xdotool on the program's display; its standard output, trimmed.
    QString tool(const QStringList& arguments, int* exitCode = nullptr) {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(10000);
        if (exitCode)
            *exitCode = p.exitCode();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    // The visible windows whose title matches `pattern` (a regular expression).
    QStringList windows(const QString& pattern) {
        const QString out = tool({"search", "--onlyvisible", "--name", pattern});
        return out.isEmpty() ? QStringList() : out.split('\n');
    }

    // The console's main window, once it shows; false if it does not within the limit.
    bool findMainWindow(std::chrono::milliseconds limit) {
        if (!WaitFor([&] { return !windows("QRX HK42 FT71W").isEmpty(); }, limit))
            return false;
        const QString geometry =
            tool({"getwindowgeometry", "--shell", windows("QRX HK42 FT71W").first()});
        for (const QString& line : geometry.split('\n')) {
            if (line.startsWith("X="))
                m_x = line.mid(2).toInt();
            if (line.startsWith("Y="))
                m_y = line.mid(2).toInt();
        }
        return true;
    }

    // A click at a place of the window design, in twips (15 to a pixel at Xvfb's 96 DPI).
    void click(int twipsX, int twipsY) {
        tool({"mousemove", QString::number(m_x + twipsX / 15), QString::number(m_y + twipsY / 15),
              "click", "1"});
    }
    // Start, in the "Automatic Scan" frame at 30, 6840; the button at 2790, 360, 1125 x 435.
    void clickStart() { click(30 + 2790 + 560, 6840 + 360 + 215); }

  private:
    QProcessEnvironment m_env;
    QProcess m_process;
    int m_x = 0;
    int m_y = 0;
};

} // namespace probe::test

// Start-up and memory of the shipped probe-console, started as a user starts it: its own
// executable, the port named in its launch environment, on the X server. Observed from outside:
// the version query reaching probe-sim, then a real mouse and keyboard (xdotool) scan 01 to 42.
#include "Benches.h"
#include "ConsoleRig.h"
#include "ProcessUse.h"
#include "Stats.h"
#include "Waits.h"
#include "Xvfb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <stdexcept>

namespace probe::bench {

namespace {

using namespace std::chrono_literals;

constexpr int kTwipsPerPixel = 15; // at the 96 dpi of Xvfb
constexpr auto kVersionQuery = "#00?v*";

class Desk {
  public:
    Desk(const QProcessEnvironment& env) : m_env(env) {}

    QString run(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    // The console's window and where it stands.
    bool findWindow() {
        const QString window = run({QStringLiteral("search"), QStringLiteral("--sync"),
                                    QStringLiteral("--name"), QStringLiteral("QRX HK42 FT71W")})
                                   .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            return false;
        const QString geometry =
            run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QString& line : geometry.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("X=")))
                m_x = line.mid(2).toInt();
            if (line.startsWith(QLatin1String("Y=")))
                m_y = line.mid(2).toInt();
        }
        return true;
    }

    void click(int twipsX, int twipsY) const {
        run({QStringLiteral("mousemove"), QString::number(m_x + twipsX / kTwipsPerPixel),
             QString::number(m_y + twipsY / kTwipsPerPixel), QStringLiteral("click"),
             QStringLiteral("1")});
    }

    void keys(const QStringList& args) const { run(args); }

  private:
    QProcessEnvironment m_env;
    int m_x = 0;
    int m_y = 0;
};

// How many level frames each address got since the log was cleared.
std::map<int, int> levelFramesByAddress(SimBus& bus) {
    std::map<int, int> count;
    for (const auto& e : bus.sim().frames())
        if (e.bytes.size() == 6 && e.bytes.compare(3, 3, "?T*") == 0)
            ++count[std::stoi(e.bytes.substr(1, 2))];
    return count;
}

// Starts the shipped probe-console in `work` with `env`, its output out of the way, on a bus
// whose log starts afresh; the bus's time at the start.
probesim::SimTime StartConsole(QProcess& console, SimBus& bus, const QProcessEnvironment& env,
                               const QString& work, const std::string& program) {
    console.setProcessEnvironment(env);
    console.setWorkingDirectory(work);
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.setStandardOutputFile(QProcess::nullDevice());
    bus.sim().clearLogs();
    const probesim::SimTime started = bus.sim().now();
    console.start(QString::fromStdString(program), {});
    return started;
}

} // namespace

std::vector<Figure> StartupBench(const Options& options, const Xvfb& server) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        throw std::runtime_error("xdotool is not installed (Debian package xdotool)");
    const int count = options.quick ? 2 : options.startups;
    Progress("start-up and memory: %d runs of %s on the X server %s", count,
             options.console.c_str(), qPrintable(server.display()));
    SimBus bus(false, kBusProbes);
    QTemporaryDir nothing; // ports 2 to 4 name files that do not exist

    Figure startup("startup_ms", "start-up of probe-console to its first frame", "ms");
    startup.note = "the shipped executable started as a user starts it, on the X server: from "
                   "starting the process (fork and exec included) to its version query reaching "
                   "probe-sim, which the first activation sends once the window is shown";
    Figure withSettings("startup_settings_ms", "start-up with a settings file", "ms");
    withSettings.note = "the same start-up with its ports 1 to 4 in a settings file of the user's "
                        "and defaults in a system-wide one (no port variable), beside a start-up "
                        "with neither file, started in turn";
    withSettings.referenceTitle = "no settings file";
    Figure memory("peak_memory_mb", "peak memory of probe-console, 42 panels on show", "MiB");
    memory.note = "peak resident set (VmHWM) of the same process once Start (clicked with "
                  "xdotool) has scanned 01 to 42 and every probe has been read and asked again";

    // Start-up from the process's start to the version query reaching probe-sim, in ms.
    const auto firstFrameMs = [&bus, &options](const QProcessEnvironment& env) {
        QTemporaryDir work;
        QProcess console;
        const probesim::SimTime started =
            StartConsole(console, bus, env, work.path(), options.console);
        const bool queried =
            bus.sim().waitForFrames(1, 20s) && bus.sim().frames().front().bytes == kVersionQuery;
        const probesim::SimTime at = queried ? bus.sim().frames().front().at : started;
        console.kill();
        console.waitForFinished();
        if (!queried)
            throw std::runtime_error("probe-console sent no version query");
        return std::chrono::duration<double, std::milli>(at - started).count();
    };
    QTemporaryDir config; // the settings files of the variant with them
    {
        QDir().mkpath(config.filePath(QStringLiteral("user/probe-console")));
        QDir().mkpath(config.filePath(QStringLiteral("system/probe-console")));
        QFile user(config.filePath(QStringLiteral("user/probe-console/probe-console.conf")));
        QFile system(config.filePath(QStringLiteral("system/probe-console/probe-console.conf")));
        if (!user.open(QIODevice::WriteOnly) || !system.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the settings files of the start-up bench");
        QByteArray ports =
            "; the bench's ports\n[ports]\n1=" + QByteArray::fromStdString(bus.device()) + "\n";
        for (int n = 2; n <= 4; ++n)
            ports += QByteArray::number(n) + '=' +
                     nothing.filePath(QStringLiteral("none%1").arg(n)).toUtf8() + '\n';
        user.write(ports + "[record]\nfolder=" + config.path().toUtf8() + "\n[scpi]\nlisten=\n");
        system.write("[ports]\n5=/dev/null\n[record]\nautomatic=false\n");
    }

    for (int i = 0; i < count; ++i) {
        QTemporaryDir work; // its current directory, where "flt2str" goes
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), server.display());
        // Neither the user's nor the machine's settings: each variant names its own.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), nothing.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), nothing.filePath(QStringLiteral("xdg")));
        env.insert(QStringLiteral("PROBE_CONSOLE_PORT1"), QString::fromStdString(bus.device()));
        for (int n = 2; n <= 4; ++n)
            env.insert(QStringLiteral("PROBE_CONSOLE_PORT%1").arg(n),
                       nothing.filePath(QStringLiteral("none%1").arg(n)));

        QProcess console;
        const probesim::SimTime started =
            StartConsole(console, bus, env, work.path(), options.console);
        const auto stop = [&console] {
            console.kill();
            console.waitForFinished();
        };
        if (!bus.sim().waitForFrames(1, 20s) || bus.sim().frames().front().bytes != kVersionQuery) {
            stop();
            throw std::runtime_error("probe-console sent no version query");
        }
        startup.measured.add(
            std::chrono::duration<double, std::milli>(bus.sim().frames().front().at - started)
                .count());

        // Stop address 42 (Masked1(1) at 960, 750 in the scan box at 30, 6840), then Start.
        Desk desk(env);
        if (!desk.findWindow()) {
            stop();
            throw std::runtime_error("probe-console's window was not found on the X server");
        }
        desk.click(30 + 960 + 200, 6840 + 750 + 140);
        desk.keys({QStringLiteral("key"), QStringLiteral("Home")});
        desk.keys({QStringLiteral("type"), QStringLiteral("42")});
        desk.click(30 + 2790 + 560, 6840 + 360 + 215);
        // A second level frame of every probe: each has been read and its reading is on its panel.
        const bool allRead = test::WaitUntil(
            [&bus] {
                const std::map<int, int> frames = levelFramesByAddress(bus);
                if (static_cast<int>(frames.size()) < kBusProbes)
                    return false;
                for (const auto& [address, n] : frames)
                    if (n < 2)
                        return false;
                return true;
            },
            60s);
        const long peak = test::ProcessPeakRssKib(pid_t(console.processId()));
        stop();
        if (!allRead || peak < 0)
            throw std::runtime_error("probe-console did not read all 42 probes after Start");
        memory.measured.add(peak / 1024.0);

        // The two start-ups side by side: the ports in the files, or in the variables.
        QProcessEnvironment fromFiles = env;
        for (int n = 1; n <= 4; ++n)
            fromFiles.remove(QStringLiteral("PROBE_CONSOLE_PORT%1").arg(n));
        fromFiles.insert(QStringLiteral("XDG_CONFIG_HOME"),
                         config.filePath(QStringLiteral("user")));
        fromFiles.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                         config.filePath(QStringLiteral("system")));
        withSettings.reference.add(firstFrameMs(env));
        withSettings.measured.add(firstFrameMs(fromFiles));
    }
    withSettings.judge("x without", Ratios(withSettings.measured, withSettings.reference),
                       Figure::Goal::AtMost, 1.05);
    return {startup, withSettings, memory};
}

} // namespace probe::bench

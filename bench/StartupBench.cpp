// Start-up and memory: this program started again as a child that does what main() of
// probe-console does (the port, the state, the window, Load, show), then scans 42 probes and
// shows a reading on every panel.
#include "Benches.h"
#include "ConsoleRig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace probe::bench {

namespace {

constexpr char kChildFlag[] = "--startup-child";

long long steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "VmHWM:     81234 kB" from /proc/self/status: the peak resident set.
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

class FirstPaint final : public QObject {
  public:
    bool painted = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

int StartupChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("probe-console"));

    ConsoleParts parts;
    parts.portMap.name(1, QString::fromLocal8Bit(argv[2]));
    parts.scratchFile = ScratchFile(QString::fromLocal8Bit(argv[3]));
    ConsoleAssembly assembly(std::move(parts));
    Form1& form = assembly.form();
    Console& console = assembly.console();
    assembly.Load(QStringLiteral("COMM=1"));
    FirstPaint paint;
    form.installEventFilter(&paint);
    assembly.Show();
    QElapsedTimer waited;
    waited.start();
    while (!paint.painted && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const long long shown = steadyNanos();
    form.removeEventFilter(&paint);

    // 42 panels with a reading each: a scan, then one pass of the loop.
    form.setMasked1Text(0, QStringLiteral("01"));
    form.setMasked1Text(1, QStringLiteral("42"));
    console.CmdStartClick(); // leaves TimerLev running
    QTimer::singleShot(0, &form, [&form] { form.setTimerLevEnabled(false); });
    console.TimerLevTimer();
    int panels = 0;
    for (int k = 0; k < Form1::kPanels; ++k)
        panels += form.frameDeviceVisible(k) && form.pnlFieldCaption(k).endsWith("V\\m");
    std::printf("shown_ns=%lld\npanels=%d\npeak_kb=%ld\n", shown, panels, statusKb("VmHWM"));
    std::fflush(stdout);
    assembly.port().setPortOpen(false);
    return 0;
}

std::vector<Figure> StartupBench(const Options& options) {
    const int count = options.quick ? 2 : options.startups;
    Progress("start-up and memory: %d runs of the program in a child process", count);
    SimBus bus(false, kBusProbes);
    QTemporaryDir folder;

    Figure startup("startup_ms", "start-up to the window shown", "ms");
    startup.note = "from starting the process (fork and exec included) to the window's first "
                   "paint, as main() of probe-console starts it";
    Figure memory("peak_memory_mb", "peak memory, 42 panels on show", "MiB");
    memory.note = "peak resident set (VmHWM) after a scan of 42 probes and a reading on every "
                  "panel";

    for (int i = 0; i < count; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const long long started = steadyNanos();
        child.start(QString::fromStdString(options.self),
                    {QString::fromLatin1(kChildFlag), bus.ports().device(1),
                     folder.filePath(QStringLiteral("flt2str"))});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished();
            throw std::runtime_error("the start-up child failed");
        }
        long long shown = 0;
        long peak = 0;
        int panels = 0;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> kv = line.split('=');
            if (kv.size() != 2)
                continue;
            if (kv[0] == "shown_ns")
                shown = kv[1].toLongLong();
            else if (kv[0] == "peak_kb")
                peak = kv[1].toLong();
            else if (kv[0] == "panels")
                panels = kv[1].toInt();
        }
        if (panels != kBusProbes)
            throw std::runtime_error("the start-up child showed " + std::to_string(panels) +
                                     " readings instead of 42");
        startup.measured.add((shown - started) / 1e6);
        memory.measured.add(peak / 1024.0);
    }
    return {startup, memory};
}

bool IsStartupChild(int argc, char** argv) {
    return argc > 3 && std::string(argv[1]) == kChildFlag;
}

} // namespace probe::bench

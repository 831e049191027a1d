// probe-bench: the console's figures of merit on this machine, each beside its reference
// measured in the same run. Prints one table; --json and --markdown write it to files as well.
// It prints figures and never fails on a time: the exit status says only whether it ran.
#include "Benches.h"
#include "ConsoleRig.h"
#include "OffscreenUnlessNamed.h"
#include "Xvfb.h"

#include "console/PlatformSettings.h"

#include <QApplication>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace probe::bench {

void Progress(const char* format, ...) {
    std::fprintf(stderr, "probe-bench: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
}

} // namespace probe::bench

namespace {

using namespace probe::bench;
using probe::UseConsolePlatformSettings;

// The offscreen platform says this at every resize of the window; it is noise here.
QtMessageHandler g_defaultHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("propagateSizeHints")))
        return;
    g_defaultHandler(type, context, text);
}

void usage() {
    std::fprintf(stderr, "usage: probe-bench [--quick] [--repeats N] [--timeouts N] [--only GROUP] "
                         "[--json FILE] [--markdown FILE] [--qt-default SETTING]...\n"
                         "groups: paced x unpaced waits scpi decode trend usb startup uniformity\n"
                         "--qt-default QT_NO_GLIB: leave one of the console's platform "
                         "settings at Qt's default (for a figure before and after it)\n");
}

// The groups, in the order of the table: paced (the loop on the paced line, on the platform this
// process runs on: offscreen), x (the same on a real X server, Xvfb, in a child process),
// unpaced, waits, decode, trend (the trend history's memory), usb (a USB adapter's latency
// timer), startup (the shipped probe-console on the X server), uniformity (the evaluator of a
// field-uniformity calibration), recording (a row's cost under each sync policy). With --only,
// one group.
std::vector<Figure> runAll(const Options& options) {
    const auto wanted = [&](const char* group) {
        return options.only.empty() || options.only == group;
    };
    std::vector<Figure> all;
    const auto keep = [&](std::vector<Figure> figures) {
        all.insert(all.end(), figures.begin(), figures.end());
    };
    std::unique_ptr<Xvfb> server;
    const auto xServer = [&server]() -> const Xvfb* {
        // Tall enough for the console and four trend windows.
        if (!server)
            server = std::make_unique<Xvfb>(QStringLiteral("1280x1024x24"));
        if (server->display().isEmpty()) {
            Progress("Xvfb did not start (Debian package xvfb): the figures on a real X server are "
                     "left out");
            return nullptr;
        }
        return server.get();
    };

    if (wanted("paced"))
        keep(PacedLoopBench(options));
    if (wanted("x"))
        if (const Xvfb* x = xServer())
            keep(OnXServer(options, *x, "paced"));
    if (wanted("unpaced") || wanted("waits")) {
        Progress("unpaced bus: scan of 01 to %d", kBusProbes);
        SimBus bus(false, kBusProbes);
        ConsoleRig rig(bus);
        rig.scan(kBusProbes);
        if (wanted("unpaced")) {
            keep(UnpacedLoopBench(rig, bus, options));
            keep(UnpacedUnitBench(rig, bus, options));
        }
        if (wanted("waits"))
            keep(WaitBench(rig, bus, options));
    }
    if (wanted("scpi"))
        keep(ScpiBench(options));
    if (wanted("decode"))
        keep({DecodeBench(options)});
    if (wanted("trend"))
        keep({TrendMemoryBench()});
    if (wanted("usb"))
        keep({UsbLatencyBench(options)});
    if (wanted("startup"))
        if (const Xvfb* x = xServer())
            keep(StartupBench(options, *x));
    if (wanted("uniformity"))
        keep({UniformityBench(options)});
    if (wanted("recording"))
        keep(RecordingBench(options));
    return all;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string jsonPath;
    std::string markdownPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--quick") {
            options.quick = true;
            options.repeats = 3;
        } else if (arg == "--repeats" && hasValue) {
            options.repeats = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--timeouts" && hasValue) {
            options.timeouts = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && hasValue) {
            options.only = argv[++i];
        } else if (arg == "--json" && hasValue) {
            jsonPath = argv[++i];
        } else if (arg == "--markdown" && hasValue) {
            markdownPath = argv[++i];
        } else if (arg == "--qt-default" && hasValue) {
            options.qtDefaults.push_back(argv[++i]);
        } else {
            usage();
            return 2;
        }
    }

    // As probe-console itself runs, less the settings left at Qt's default for a figure before
    // and after one of them.
    UseConsolePlatformSettings(options.qtDefaults);
    g_defaultHandler = qInstallMessageHandler(quietHandler);

    // Offscreen unless the launch environment names a platform (the child on the X server).
    probe::test::OffscreenUnlessNamed qtArgs(argc, argv);
    QApplication app(qtArgs.count(), qtArgs.values());
    QApplication::setApplicationName(QStringLiteral("probe-bench"));
    options.self = QCoreApplication::applicationFilePath().toStdString();
    options.console = PROBE_CONSOLE_EXECUTABLE;

    std::vector<Figure> figures;
    try {
        figures = runAll(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe-bench: %s\n", e.what());
        return 1;
    }

    std::printf("\nprobe-console benchmarks, %s, %s\n\n", Today().c_str(), MachineLine().c_str());
    PrintTable(figures, stdout);
    if (!jsonPath.empty()) {
        if (!WriteJson(figures, jsonPath)) {
            std::fprintf(stderr, "probe-bench: cannot write %s\n", jsonPath.c_str());
            return 1;
        }
        std::printf("\nwritten: %s\n", jsonPath.c_str());
    }
    if (!markdownPath.empty()) {
        std::ofstream md(markdownPath);
        md << MarkdownTable(figures);
        if (!md) {
            std::fprintf(stderr, "probe-bench: cannot write %s\n", markdownPath.c_str());
            return 1;
        }
        std::printf("written: %s\n", markdownPath.c_str());
    }
    return 0;
}

// probe-sim: the HK42 switch box and its FT71W probes on a pseudo-terminal, for demos, training
// and the integration tests. See --help.
#include "sim/Chamber.h"
#include "sim/ChamberModel.h"
#include "sim/ChamberServer.h"
#include "sim/ChamberTruth.h"
#include "sim/Recording.h"
#include "sim/Replay.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace probesim;

namespace {

// "5.02 s"
std::string secondsText(SimTime t) {
    std::ostringstream s;
    s << std::chrono::duration<double>(t).count() << " s";
    return s.str();
}

// The recording's probes in place of the line's; false with the reason told when it cannot be
// read.
bool loadReplay(const SimOptions& options, SimConfig& config, std::string& banner) {
    try {
        const Recording recording = readRecording(options.replayFile);
        auto replay = std::make_shared<Replay>(recording, options.replaySpeed);
        config.probes = replay->probes();
        const SimTime served = replay->length();
        // length() is the time the replay takes at the chosen speed, so multiplying by the speed
        // gives back the recording's own: 15 s served at speed 4 covers 60 s.
        banner = "  replay of " + options.replayFile + ": " + std::to_string(replay->readCount()) +
                 " reads over " +
                 secondsText(std::chrono::duration_cast<SimTime>(served * options.replaySpeed)) +
                 ", served in " + secondsText(served) + " from the first level query";
        if (recording.cutShort > 0)
            banner += "\n  (" + std::to_string(recording.cutShort) + " rows cut short left out)";
        config.levels = std::move(replay);
        return true;
    } catch (const RecordingError& e) {
        std::cerr << "probe-sim: " << e.what() << "\n";
        return false;
    }
}

} // namespace

// Returns 2 for a bad command line, 1 when the recording cannot be read or the bus fails, and 0
// otherwise. The options that only print something return before a pty is opened or a signal is
// blocked.
int main(int argc, char** argv) {
    SimOptions options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const OptionError& e) {
        std::cerr << "probe-sim: " << e.what() << "\nTry 'probe-sim --help' for the options.\n";
        return 2;
    }
    if (options.help) {
        std::cout << helpText();
        return 0;
    }
    if (options.version) {
        std::cout << "probe-sim " PROBE_VERSION "\n";
        return 0;
    }
    if (options.chamberTruth) {
        // The table goes to standard output and the summary to standard error, so the CSV can be
        // redirected to a file by itself.
        const std::vector<TruthRow> rows =
            chamberTruth(calibrationFrequencies(), options.truthEcVm);
        std::cout << truthCsv(rows) << std::flush;
        std::cerr << truthSummary(rows);
        return 0;
    }
    SimConfig config = options.config;
    std::string replayBanner;
    if (!options.replayFile.empty() && !loadReplay(options, config, replayBanner))
        return 1;
    std::shared_ptr<Chamber> chamber;
    if (options.chamberPort) {
        // Built after loadReplay(), which may have replaced the probes. The bus and the SCPI
        // server below share this one Chamber; declared outside the try block, it outlives both.
        chamber = std::make_shared<Chamber>(config.probes);
        config.levels = chamber;
    }

    // Signals are taken by sigwait below; block them before the simulator's thread exists so
    // that it inherits the mask and never gets one.
    sigset_t signals;
    sigemptyset(&signals);
    // A closed terminal (SIGHUP) and Ctrl+\ (SIGQUIT) stop it as Ctrl+C does: the link goes too.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2})
        sigaddset(&signals, s);
    // sigwait() needs them blocked: a signal sent before the loop is reached stays pending until
    // the loop takes it, instead of ending the process with the link still there.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Without this, writing to a pipe whose reader has gone would kill the process, and the
    // destructor that removes the link would not run.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // Lives inside the try block, so an error later in the block still runs its destructor,
        // and the link is gone before the handler prints.
        Simulator sim(config);
        // The thread tells of its failure with the signal that stops us, so that the link is
        // removed on the way out.
        sim.start([] { ::kill(::getpid(), SIGTERM); });
        std::optional<ChamberServer> server;
        if (chamber)
            server.emplace(*chamber, "probe-sim,simulated chamber,0," PROBE_VERSION,
                           *options.chamberPort);
        // Standard output carries just the device path and the SCPI resource, a line each, for a
        // script to read; the text for people goes to standard error. endl flushes, as output to a
        // pipe is otherwise held back.
        std::cout << sim.devicePath() << std::endl;
        if (server)
            std::cout << visaResource(server->port()) << std::endl;

        std::cerr << "probe-sim: HK42 switch box on " << sim.devicePath();
        if (!config.linkPath.empty())
            std::cerr << " (link " << config.linkPath << ")";
        std::cerr << "\n  box version reply \"" << config.versionText << "\"\n";
        // Only a warning; the reply is used as it is. "HK42*" has five characters and passes,
        // "HK4*" with four does not.
        if (config.versionText.find('*') == std::string::npos || config.versionText.size() < 5)
            std::cerr << "  (the console takes a version reply only with a \"*\" and at least "
                         "five characters)\n";
        for (const ProbeConfig& p : config.probes)
            std::cerr << "  " << p.describe() << "\n";
        if (config.probes.empty())
            std::cerr << "  no probes: only the box answers (use --probe or --demo)\n";
        if (!replayBanner.empty())
            std::cerr << replayBanner << "\n";
        if (server)
            std::cerr << "  chamber: signal generator, amplifier (most " << kAmplifierLimitDbm
                      << " dBm) and forward-power meter on SCPI at 127.0.0.1:" << server->port()
                      << "\n";
        std::cerr << "  line " << (config.pace ? "paced at 9600 8N1" : "unpaced");
        if (config.chaosShare > 0)
            std::cerr << ", chaos " << config.chaosShare << " (seed " << config.seed << ")";
        if (!config.logFile.empty())
            std::cerr << ", log " << (config.logFile == "-" ? "on the terminal" : config.logFile);
        std::cerr << "\nCtrl+C stops; SIGUSR1 hangs up the line, SIGUSR2 brings it back.\n"
                  << std::flush;

        for (;;) {
            int sig = 0;
            if (sigwait(&signals, &sig) != 0)
                continue;
            if (sig == SIGUSR1) {
                sim.hangUp();
                std::cerr << "probe-sim: line hung up" << std::endl;
            } else if (sig == SIGUSR2) {
                // The new pty may have another path, so it is printed for scripts too; if the line
                // was already up, this is the current path again.
                const std::string path = sim.restore();
                std::cout << path << std::endl;
                std::cerr << "probe-sim: line up on " << path << std::endl;
            } else {
                break;
            }
        }
        sim.stop();
        // The SIGTERM raised by a failed thread looks like one from outside; the stored reason
        // tells them apart and decides the exit code. It is set before that signal is sent, so it
        // can be read here.
        if (const std::string failure = sim.failure(); !failure.empty()) {
            std::cerr << "probe-sim: the bus stopped: " << failure << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "probe-sim: cannot run the bus: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

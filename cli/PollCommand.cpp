#include "cli/PollCommand.h"

#include "assembly/OutputBuilder.h"
#include "assembly/StartCorrections.h"
#include "cli/Poll.h"
#include "cli/SignalStop.h"
#include "readings/TestContext.h"

#include <cstdio>
#include <unistd.h>

namespace probe {

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Tell(const QString& text) {
    std::fputs(("probe-cli: " + text + '\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// A stop from a signal, or from an output whose destination has gone.
class StopOrGone final : public StopRequest {
  public:
    StopOrGone(StopRequest& stop, const Outputs& outputs) : m_stop(stop), m_outputs(outputs) {}
    bool requested() override { return m_stop.requested() || m_outputs.destinationGone(); }
    void sleepFor(Clock::Duration d) override { m_stop.sleepFor(d); }

  private:
    StopRequest& m_stop;
    const Outputs& m_outputs;
};

} // namespace

int PollCommand(Link link, const PollArguments& arguments,
                std::function<float(const QByteArray&)> decodeLevel,
                const ProgramOptions& options) {
    int refusedWith = 0;
    OutputSite site;
    site.refused = [&refusedWith](const QString& why, Refusal refusal) {
        Tell(why);
        if (refusedWith != kUsage)
            refusedWith = refusal == Refusal::UnusableOptions ? kUsage : kFailed;
    };
    site.notice = Tell;
    site.rowsWithoutFile = STDOUT_FILENO;
    site.programName = QStringLiteral("probe-cli");
    site.stateFolder = options.stateFolder;
    // Before the outputs, which call it, and gone after them.
    PollControl control;
    site.instrumentControl = &control;
    // The context a client with the control right sets, before the outputs too.
    TestContext testContext;
    site.testContext = &testContext;
    const std::unique_ptr<Corrections> corrections = StartCorrections(options, site);
    Outputs outputs = BuildOutputs(options, site);
    if (refusedWith != 0)
        return refusedWith;

    PollEnd end;
    {
        // Gone before the publisher's goodbye, so that a second signal ends that wait at once.
        SignalStop signalStop;
        StopOrGone stop(signalStop, outputs);
        SystemWallClock wallClock;
        const PollSetup setup{link,         wallClock, std::move(decodeLevel),
                              {&outputs},   stop,      Tell,
                              &testContext, &control,  corrections.get()};
        end = Poll(setup, arguments);
    }
    // The queue goes out (up to two seconds), through a connection still being made too; what
    // the broker said meanwhile is told then.
    outputs.programEnds();
    int status = 0;
    if (end == PollEnd::AllOff) {
        Tell(QStringLiteral("every probe is switched off; nothing is left to poll"));
        status = kFailed;
    }
    if (const QString shortfall = outputs.shortfall(); !shortfall.isEmpty()) {
        for (const QString& line : shortfall.split(QLatin1Char('\n')))
            Tell(line);
        status = kFailed;
    }
    return status;
}

} // namespace probe

#include "PollCommand.h"

#include "CsvRecorder.h"
#include "Poll.h"
#include "SignalStop.h"

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace probe {

namespace {

void Tell(const QString& text) {
    std::fputs(("probe-cli: " + text + '\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

int PollCommand(Link link, const PollArguments& arguments,
                std::function<float(const QByteArray&)> decodeLevel) {
    std::unique_ptr<CsvRecorder> recorder;
    if (arguments.recordFile.isEmpty()) {
        recorder = std::make_unique<CsvRecorder>(STDOUT_FILENO, QStringLiteral("standard output"));
    } else {
        QString error;
        recorder = CsvRecorder::openFile(arguments.recordFile, error);
        if (!recorder) {
            Tell(error);
            return 1;
        }
    }
    recorder->setNotices([](RecordingNotice, const QString& text) { Tell(text); });

    SignalStop stop;
    SystemWallClock wallClock;
    const PollSetup setup{link, wallClock, std::move(decodeLevel), {recorder.get()}, stop, Tell};
    switch (Poll(setup, arguments)) {
    case PollEnd::Rounds:
    case PollEnd::Stopped:
        return 0;
    case PollEnd::AllOff:
        Tell(QStringLiteral("every probe is switched off; nothing is left to poll"));
        return 1;
    }
    return 1;
}

} // namespace probe

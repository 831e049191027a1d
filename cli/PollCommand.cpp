#include "PollCommand.h"

#include "CsvRecorder.h"
#include "MqttPublisher.h"
#include "Poll.h"
#include "SignalStop.h"
#include "StartAlarms.h"

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace probe {

namespace {

void Tell(const QString& text) {
    std::fputs(("probe-cli: " + text + '\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The last output of every read: tells what the publisher has to say since the read before. The
// publisher gathers its notices on its own thread and never waits for us.
class MqttNoticeRelay final : public ReadingOutput {
  public:
    explicit MqttNoticeRelay(MqttPublisher& publisher) : m_publisher(publisher) {}
    void levelRead(const LevelRead&) override { tellAll(); }
    void tellAll() {
        for (const QString& notice : m_publisher.takeNotices())
            Tell(notice);
    }

  private:
    MqttPublisher& m_publisher;
};

} // namespace

int PollCommand(Link link, const PollArguments& arguments,
                std::function<float(const QByteArray&)> decodeLevel, QByteArray mqttPassword,
                const AlarmConfig& alarmConfig) {
    // The broker first: options that cannot work stop the command before it writes anything.
    std::unique_ptr<MqttPublisher> publisher;
    std::unique_ptr<MqttNoticeRelay> relay;
    if (arguments.mqtt) {
        QString error;
        publisher = MqttPublisher::Start(*arguments.mqtt, std::move(mqttPassword), {}, error);
        if (!publisher) {
            Tell(error);
            return 2;
        }
        relay = std::make_unique<MqttNoticeRelay>(*publisher);
    }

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

    std::vector<ReadingOutput*> outputs{recorder.get()};
    for (const QString& problem : alarmConfig.problems)
        Tell(problem);
    const Alarms alarms =
        StartAlarms(alarmConfig.alarms, arguments.recordFile, publisher.get(), Tell, Tell);
    if (publisher)
        outputs.push_back(publisher.get());
    if (alarms.output)
        outputs.push_back(alarms.output.get());
    if (relay)
        outputs.push_back(relay.get());
    PollEnd end;
    {
        // Gone before the publisher's goodbye, so that a second signal ends that wait at once.
        SignalStop stop;
        SystemWallClock wallClock;
        const PollSetup setup{link, wallClock, std::move(decodeLevel), outputs, stop, Tell};
        end = Poll(setup, arguments);
    }
    if (publisher) {
        // The queue goes out (up to two seconds), through a connection still being made too;
        // what the broker said meanwhile is told below.
        publisher->programEnds();
        relay->tellAll();
    }
    switch (end) {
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

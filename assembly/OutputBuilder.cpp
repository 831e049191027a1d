#include "assembly/OutputBuilder.h"

#include "assembly/StartAlarms.h"
#include "instrument/ScpiServer.h"
#include "mqtt/MqttPublisher.h"
#include "readings/CsvRecorder.h"

#include <memory>

namespace probe {

namespace {

// Where the notices of one output go: named by it where the site tells them so.
std::function<void(const QString&)> NoticesOf(const OutputSite& site, const QString& output) {
    if (!site.outputNotice)
        return site.notice;
    return [tell = site.outputNotice, output](const QString& text) { tell(output, text); };
}

std::unique_ptr<ReadingOutput> Recording(const ProgramOptions& options, const OutputSite& site) {
    RecordingSetup setup;
    setup.policy = options.recordPolicy;
    std::unique_ptr<CsvRecorder> recorder;
    if (!options.recordFile.isEmpty()) {
        QString error;
        recorder = CsvRecorder::openFile(options.recordFile, error, setup);
        if (!recorder) {
            site.refused(error, Refusal::CannotOpen);
            return nullptr;
        }
        if (!recorder->sixColumnFile().isEmpty())
            site.notice(QStringLiteral("%1 holds a recording of six columns, from before the "
                                       "test context; this run records to %2 beside it.")
                            .arg(recorder->sixColumnFile(), recorder->path()));
    } else if (site.rowsWithoutFile >= 0) {
        recorder = std::make_unique<CsvRecorder>(site.rowsWithoutFile,
                                                 QStringLiteral("standard output"), setup);
    } else {
        return nullptr;
    }
    recorder->setNotices([notice = NoticesOf(site, QStringLiteral("recording"))](
                             RecordingNotice, const QString& text) { notice(text); },
                         site.noticeContext);
    return recorder;
}

// Follows the publisher, the output after it: tells its notices between reads where no event
// loop carries them, and whether the broker was ever reached.
class BrokerWatch final : public ReadingOutput {
  public:
    BrokerWatch(MqttPublisher& publisher, const OutputSite& site, QString broker)
        : m_publisher(publisher), m_notice(site.noticeContext ? nullptr : site.notice),
          m_broker(std::move(broker)) {}

    void levelRead(const LevelRead&) override { look(); }
    // After the publisher's own end: what it said meanwhile.
    void programEnds() override { look(); }
    QString shortfall() const override {
        if (m_reached || m_publisher.counts().delivered > 0)
            return {};
        return QStringLiteral("the broker %1 was never reached").arg(m_broker);
    }

  private:
    void look() {
        m_reached = m_reached || m_publisher.counts().connected;
        if (m_notice)
            for (const QString& notice : m_publisher.takeNotices())
                m_notice(notice);
    }

    MqttPublisher& m_publisher;
    std::function<void(const QString&)> m_notice;
    QString m_broker;
    bool m_reached = false;
};

// The publisher, or null when none was asked for or it cannot start. `after`: the end of the
// one it takes the place of.
MqttPublisher* AddBroker(Outputs& outputs, const ProgramOptions& options, const OutputSite& site,
                         std::shared_future<void> after = {}) {
    if (!options.mqtt)
        return nullptr;
    const QString broker = MqttBrokerText(*options.mqtt);
    QString error;
    std::unique_ptr<MqttPublisher> publisher = MqttPublisher::Start(
        *options.mqtt, options.mqttPassword,
        {site.noticeContext, NoticesOf(site, QStringLiteral("broker"))}, error, std::move(after));
    if (!publisher) {
        site.refused(QStringLiteral("Cannot publish to %1: %2").arg(broker, error),
                     Refusal::UnusableOptions);
        return nullptr;
    }
    MqttPublisher* started = publisher.get();
    auto watch = std::make_unique<BrokerWatch>(*publisher, site, broker);
    outputs.add(std::move(publisher));
    outputs.add(std::move(watch));
    return started;
}

// The file the recording among the outputs writes to; empty when none writes to a file.
QString RecordingFile(const Outputs& outputs) {
    const CsvRecorder* recorder = outputs.find<CsvRecorder>();
    return recorder ? recorder->path() : QString();
}

// After the publisher they publish to, so that they go before it; their file beside the
// recording's. What the settings files hold that the alarms cannot use is told with the files'
// other problems, where the options are read.
void AddAlarms(Outputs& outputs, const AlarmSettings& settings, const OutputSite& site,
               MqttPublisher* publisher) {
    const std::function<void(const QString&)> tell =
        site.alarmWindow ? std::function<void(const QString&)>() : site.notice;
    std::unique_ptr<AlarmOutput> alarms =
        StartAlarms(settings, RecordingFile(outputs), publisher, tell, site.notice);
    if (!alarms)
        return;
    if (site.alarmWindow)
        site.alarmWindow->follow(alarms.get(), settings);
    outputs.add(std::move(alarms));
    outputs.add(site.alarmWindow);
}

std::unique_ptr<ReadingOutput> InstrumentServer(const ProgramOptions& options,
                                                const OutputSite& site) {
    if (!options.scpi)
        return nullptr;
    ScpiServerOptions server;
    server.listen = *options.scpi;
    server.allow = options.scpiAllow;
    server.control = options.scpiControl;
    server.program = site.instrumentControl;
    server.context = site.testContext;
    const ScpiSettings& settings = options.settings.scpi;
    if (settings.idle)
        server.idleLimit = *settings.idle;
    server.announce = settings.announce;
    QString error;
    std::unique_ptr<ScpiServer> started =
        StartScpiServer(std::move(server), site.programName, site.stateFolder, error);
    if (!started)
        site.refused(error, Refusal::CannotOpen);
    return started;
}

// The instrument server hears of the alarms raised and cleared, whichever of the two started
// first.
void LinkAlarmsToInstrument(Outputs& outputs) {
    AlarmOutput* alarms = outputs.find<AlarmOutput>();
    if (!alarms)
        return;
    ScpiServer* server = outputs.find<ScpiServer>();
    alarms->setInstrumentListener(
        server ? AlarmOutput::Listener([server](const AlarmChange& change) {
            server->alarmChanged(change.address, IsRaised(change.state));
        })
               : AlarmOutput::Listener());
}

} // namespace

bool ReplaceRecording(Outputs& outputs, const ProgramOptions& options, const OutputSite& site) {
    std::unique_ptr<ReadingOutput> recording = Recording(options, site);
    if (!recording)
        return false;
    RemoveRecording(outputs);
    outputs.add(std::move(recording));
    if (AlarmOutput* alarms = outputs.find<AlarmOutput>())
        alarms->setFileListener(AlarmsToFile(RecordingFile(outputs), site.notice));
    return true;
}

bool ReplaceBroker(Outputs& outputs, const ProgramOptions& options, const OutputSite& site) {
    std::shared_future<void> ended = RemoveBroker(outputs);
    MqttPublisher* publisher = AddBroker(outputs, options, site, std::move(ended));
    if (AlarmOutput* alarms = outputs.find<AlarmOutput>())
        alarms->setBrokerListener(AlarmsToBroker(publisher));
    return publisher != nullptr;
}

bool ReplaceInstrument(Outputs& outputs, const ProgramOptions& options, const OutputSite& site) {
    ScpiServer* running = outputs.find<ScpiServer>();
    // The new one may want the very port the running one holds: that one goes first then. On
    // another port the running one stays until the new one listens.
    if (running && options.scpi && running->listening().port == options.scpi->port) {
        RemoveInstrument(outputs);
        running = nullptr;
    }
    std::unique_ptr<ReadingOutput> server = InstrumentServer(options, site);
    if (!server)
        return false;
    if (running)
        RemoveInstrument(outputs);
    outputs.add(std::move(server));
    LinkAlarmsToInstrument(outputs);
    return true;
}

void RemoveRecording(Outputs& outputs) {
    if (AlarmOutput* alarms = outputs.find<AlarmOutput>())
        alarms->setFileListener({});
    outputs.remove(outputs.find<CsvRecorder>());
}

std::shared_future<void> RemoveBroker(Outputs& outputs) {
    // The alarms and the watch first: they follow the publisher.
    if (AlarmOutput* alarms = outputs.find<AlarmOutput>())
        alarms->setBrokerListener({});
    outputs.remove(outputs.find<BrokerWatch>());
    // Its end waits for the broker up to its bound: not on the caller's thread, the window's.
    return outputs.retire(outputs.find<MqttPublisher>());
}

void RemoveInstrument(Outputs& outputs) {
    // The alarms first: they tell the server.
    if (AlarmOutput* alarms = outputs.find<AlarmOutput>())
        alarms->setInstrumentListener({});
    outputs.remove(outputs.find<ScpiServer>());
}

void ChangeAlarms(Outputs& outputs, const AlarmSettings& settings, const OutputSite& site) {
    AlarmOutput* running = outputs.find<AlarmOutput>();
    if (!settings.any()) {
        // The window's side first: it listens to the alarms.
        if (site.alarmWindow) {
            outputs.remove(site.alarmWindow);
            site.alarmWindow->follow(nullptr, settings);
        }
        outputs.remove(running);
        return;
    }
    if (running) {
        running->setSettings(settings);
        if (site.alarmWindow)
            site.alarmWindow->follow(running, settings);
        return;
    }
    AddAlarms(outputs, settings, site, outputs.find<MqttPublisher>());
    LinkAlarmsToInstrument(outputs);
}

Outputs BuildOutputs(const ProgramOptions& options, const OutputSite& site) {
    Outputs outputs;
    outputs.add(site.lampWords);
    outputs.add(site.trendHistory);
    outputs.add(Recording(options, site));
    MqttPublisher* publisher = AddBroker(outputs, options, site);
    AddAlarms(outputs, options.settings.alarms, site, publisher);
    outputs.add(InstrumentServer(options, site));
    LinkAlarmsToInstrument(outputs);
    return outputs;
}

} // namespace probe

#include "Features.h"

#include "Benches.h"
#include "Broker.h"
#include "ConsoleRig.h"
#include "Waits.h"
#include "assembly/OutputBuilder.h"
#include "console/ConsoleAlarms.h"
#include "console/TrendWindow.h"
#include "console/TrendWindows.h"
#include "mqtt/MqttPublisher.h"
#include "readings/Corrections.h"
#include "readings/CsvRecorder.h"
#include "readings/TestContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace probe::bench {

namespace {

using namespace std::chrono_literals;

// The outputs the options ask for, built as probe-console builds them, beside the console's own;
// with alarms in the options, the window's side of them as well.
class OutputsOn final : public Feature::On {
  public:
    OutputsOn(ConsoleRig& rig, const ProgramOptions& options, bool waitForBroker)
        : m_console(rig.console()), m_alarmWindow(AlarmWindow(rig, options)),
          m_outputs(BuildOutputs(options, Site(rig, m_alarmWindow.get()))) {
        // An output that was asked for but is missing from m_outputs ends the run here, with the
        // messages the rig's ui holds; otherwise the plain loop would be measured under the
        // option's name.
        if ((!options.recordFile.isEmpty() && !m_outputs.find<CsvRecorder>()) ||
            (options.mqtt && !m_outputs.find<MqttPublisher>()))
            throw std::runtime_error("the console's outputs did not start: " +
                                     rig.ui().messages.join(QLatin1Char('|')).toStdString());
        m_console.addReadingOutput(m_outputs);
        if (waitForBroker &&
            !test::WaitUntil([&] { return m_outputs.find<MqttPublisher>()->counts().connected; },
                             10s, 5ms))
            throw std::runtime_error("the MQTT publisher did not connect to mosquitto");
    }

    // The console lets go of the outputs first: members are destroyed after this body, m_outputs
    // and then m_alarmWindow.
    ~OutputsOn() override { m_console.removeReadingOutput(m_outputs); }

  private:
    static std::unique_ptr<ConsoleAlarms> AlarmWindow(ConsoleRig& rig,
                                                      const ProgramOptions& options) {
        if (!options.settings.alarms.any())
            return nullptr;
        ConsoleAssembly& assembly = rig.assembly();
        return std::make_unique<ConsoleAlarms>(
            assembly.form(), assembly.console(), assembly.trendWindows(), assembly.state(),
            options.settings.alarms, options.settings.display.unit);
    }

    static OutputSite Site(ConsoleRig& rig, AlarmFollower* alarmWindow) {
        OutputSite site;
        site.alarmWindow = alarmWindow;
        UiHooks& ui = rig.assembly().ui();
        // The lambdas are called after Site has returned. That works because ui refers to the
        // assembly's own hooks, not to a local copy, so those hooks must outlive the outputs.
        site.refused = [&ui](const QString& why, Refusal) {
            ui.messageBox(why, MessageIcon::Exclamation);
        };
        site.notice = [&ui](const QString& text) { ui.notice(text); };
        site.noticeContext = &rig.form();
        site.programName = QStringLiteral("probe-console");
        return site;
    }

    Console& m_console;
    // Must stay declared before m_outputs: members are initialised in this order, and Site is
    // given this pointer while m_outputs is being built.
    std::unique_ptr<ConsoleAlarms> m_alarmWindow; // outlives the outputs, which borrow it
    // Its end (the publisher waits up to two seconds for the broker) is not timed.
    Outputs m_outputs;
};

ProgramOptions mqttLine(int port) {
    ProgramOptions line;
    MqttOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    options.topicPrefix = QStringLiteral("probe-bench");
    line.mqtt = options;
    return line;
}

// The bench's probes climb from their address by 10 V/m every 10 s and start again: those above
// 30 cross the warning and the limit, and their fields change colour, in every period.
ProgramOptions alarmsLine() {
    ProgramOptions line;
    line.settings.alarms.limit = 40;
    line.settings.alarms.warningPercent = 80;
    line.settings.alarms.lower = 0.001;
    return line;
}

// A test context in force (frequency, polarisation, forward power, each probe its own point)
// and a correction table for every probe, 31 rows from 80 MHz to 6 GHz read from files as
// --corrections reads them: every read takes the context and is corrected, and every panel's
// field says what was applied.
class ContextOn final : public Feature::On {
  public:
    ContextOn(ConsoleRig& rig, const QString& folder) : m_rig(rig) {
        QStringList problems;
        QString error;
        m_tables = Corrections::Load(folder, problems, error);
        if (!m_tables || !problems.isEmpty())
            throw std::runtime_error("the bench's correction tables: " +
                                     (error + problems.join(' ')).toStdString());
        TestContext& context = rig.assembly().testContext();
        context.setFrequency(200e6);
        context.setPolarisation(Polarisation::Horizontal);
        context.setForwardPower({ForwardPower::Kind::Measured, 43.5});
        for (int a = 0; a < TestContext::kAddresses; ++a)
            context.setPoint(PointLabelOf(QStringLiteral("P%1").arg(a)), std::vector<int>{a});
        rig.console().setCorrections(m_tables.get());
    }
    ~ContextOn() override {
        m_rig.console().setCorrections(m_rig.assembly().corrections());
        m_rig.assembly().testContext().clear();
    }

  private:
    ConsoleRig& m_rig;
    std::unique_ptr<Corrections> m_tables;
};

// The tables of the bench's 42 probes, FT71W 0101 to FT71W 0142, in `folder`.
void WriteTables(const QString& folder) {
    for (int a = 1; a <= 42; ++a) {
        QFile file(QDir(folder).filePath(
            QStringLiteral("FT71W 01%1.csv").arg(a, 2, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the bench's correction tables");
        QByteArray text = "# certificate: bench\n# interpolation: log\nfrequency_hz,factor_db\n";
        for (int k = 0; k <= 30; ++k)
            text += QByteArray::number(80e6 * std::pow(75.0, k / 30.0), 'f', 0) + ',' +
                    QByteArray::number(1 + 0.1 * k + 0.01 * a) + '\n';
        file.write(text);
    }
}

// The trend windows of panels 0 to 3, as four double-clicks open them.
class TrendWindowsOn final : public Feature::On {
  public:
    explicit TrendWindowsOn(ConsoleRig& rig) : m_windows(rig.assembly().trendWindows()) {
        for (int panel = 0; panel < 4; ++panel)
            if (!m_windows.open(panel))
                throw std::runtime_error("no trend window opened for panel " +
                                         std::to_string(panel));
        // Serves the events that opening the windows has posted, so that they do not fall into the
        // timed stretch.
        QCoreApplication::processEvents();
    }
    ~TrendWindowsOn() override {
        for (TrendWindow* window : m_windows.windows())
            window->close();
        QCoreApplication::processEvents();
    }

  private:
    TrendWindows& m_windows;
};

} // namespace

std::vector<Feature> ConsoleFeatures(const QTemporaryDir& folder) {
    ProgramOptions record;
    record.recordFile = folder.filePath(QStringLiteral("readings.csv"));
    // Every row synced, on the recording's own thread; and the Excel profile's local times with
    // a new file every 64 KiB, opened on the loop's thread when a row finds the file full.
    ProgramOptions recordRow = record;
    recordRow.recordFile = folder.filePath(QStringLiteral("synced.csv"));
    recordRow.recordPolicy.sync = RecordSync::Row;
    ProgramOptions recordExcel = record;
    recordExcel.recordFile = folder.filePath(QStringLiteral("excel.csv"));
    recordExcel.recordPolicy.profile = RecordProfile::Excel;
    recordExcel.recordPolicy.rotateSize = 64 << 10;
    std::vector<Feature> features{
        {"record", "with the recording (--record, synced within a second)", 0.99, 0ms,
         [record](ConsoleRig& rig) { return std::make_unique<OutputsOn>(rig, record, false); }},
        {"record_row", "with the recording synced every row (--record-sync row)", 0.99, 0ms,
         [recordRow](ConsoleRig& rig) {
             return std::make_unique<OutputsOn>(rig, recordRow, false);
         }},
        {"record_excel_rotating", "with the recording in the Excel profile, a file every 64 KiB",
         0.99, 0ms,
         [recordExcel](ConsoleRig& rig) {
             return std::make_unique<OutputsOn>(rig, recordExcel, false);
         }},
        // Two refreshes of each window in every sample; one window drawn at a time, the slowest
        // poll no more than one window's refresh (2 to 4 ms) beyond the others.
        {"trends", "with four trend windows open", 0.98, 4000ms,
         [](ConsoleRig& rig) { return std::make_unique<TrendWindowsOn>(rig); }, 8}};
    features.push_back(
        {"alarms", "with alarms on every probe (limit, warning, lower bound)", 0.99, 0ms,
         [](ConsoleRig& rig) { return std::make_unique<OutputsOn>(rig, alarmsLine(), false); }});
    const QString tables = folder.filePath(QStringLiteral("corrections"));
    QDir().mkpath(tables);
    WriteTables(tables);
    features.push_back(
        {"context", "with a test context and a correction table for every probe", 0.99, 0ms,
         [tables](ConsoleRig& rig) { return std::make_unique<ContextOn>(rig, tables); }});

    auto broker = std::make_shared<test::Broker>();
    if (!broker->start()) {
        Progress("mosquitto did not start: the figures with MQTT are left out");
        return features;
    }
    features.push_back(
        {"mqtt", "with MQTT to a local mosquitto (--mqtt)", 0.99, 0ms, [broker](ConsoleRig& rig) {
             return std::make_unique<OutputsOn>(rig, mqttLine(broker->port()), true);
         }});
    const int nobody = test::FreeLoopbackPort();
    features.push_back({"mqtt_unreachable", "with --mqtt to a broker that is unreachable", 0.99,
                        0ms, [nobody](ConsoleRig& rig) {
                            return std::make_unique<OutputsOn>(rig, mqttLine(nobody), false);
                        }});
    return features;
}

} // namespace probe::bench

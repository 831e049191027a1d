#include "Features.h"

#include "Benches.h"
#include "Broker.h"
#include "ConsoleOutputs.h"
#include "ConsoleRig.h"
#include "MqttPublisher.h"
#include "TrendWindow.h"
#include "TrendWindows.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <stdexcept>

namespace probe::bench {

namespace {

using namespace std::chrono_literals;

// The outputs the command line asks for, as probe-console attaches them.
class OutputsOn final : public Feature::On {
  public:
    OutputsOn(ConsoleRig& rig, const ConsoleCommandLine& line, bool waitForBroker)
        : m_outputs(rig.assembly(), line, {}) {
        if ((!line.recordFile.isEmpty() && !m_outputs.recorder()) ||
            (line.mqtt && !m_outputs.publisher()))
            throw std::runtime_error("the console's outputs did not start: " +
                                     rig.ui().messages.join(QLatin1Char('|')).toStdString());
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (waitForBroker && !m_outputs.publisher()->counts().connected) {
            if (std::chrono::steady_clock::now() > end)
                throw std::runtime_error("the MQTT publisher did not connect to mosquitto");
            QThread::msleep(5);
        }
    }

  private:
    // Its end (the publisher waits up to two seconds for the broker) is not timed.
    ConsoleOutputs m_outputs;
};

ConsoleCommandLine mqttLine(int port) {
    ConsoleCommandLine line;
    MqttOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    options.topicPrefix = QStringLiteral("probe-bench");
    line.mqtt = options;
    return line;
}

// The trend windows of panels 0 to 3, as four double-clicks open them.
class TrendWindowsOn final : public Feature::On {
  public:
    explicit TrendWindowsOn(ConsoleRig& rig) : m_windows(rig.assembly().trendWindows()) {
        for (int panel = 0; panel < 4; ++panel)
            if (!m_windows.open(panel))
                throw std::runtime_error("no trend window opened for panel " +
                                         std::to_string(panel));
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
    ConsoleCommandLine record;
    record.recordFile = folder.filePath(QStringLiteral("readings.csv"));
    std::vector<Feature> features{
        {"record", "with the recording (--record)", 0.99, 0ms,
         [record](ConsoleRig& rig) { return std::make_unique<OutputsOn>(rig, record, false); }},
        // Two refreshes of the windows in every sample.
        {"trends", "with four trend windows open", 0.98, 4000ms,
         [](ConsoleRig& rig) { return std::make_unique<TrendWindowsOn>(rig); }}};
    features.push_back(AlarmsFeature());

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

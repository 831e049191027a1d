#include "ConsoleOutputs.h"

#include "ConsoleAssembly.h"
#include "CsvRecorder.h"
#include "MqttPublisher.h"
#include "ScpiServer.h"

namespace probe {

ConsoleOutputs::ConsoleOutputs(ConsoleAssembly& assembly, const ConsoleCommandLine& line,
                               QByteArray mqttPassword)
    : m_console(assembly.console()) {
    UiHooks& ui = assembly.ui();
    if (!line.recordFile.isEmpty()) {
        QString error;
        m_recorder = CsvRecorder::openFile(line.recordFile, error);
        if (m_recorder) {
            m_recorder->setNotices(
                [&ui](RecordingNotice, const QString& text) { ui.notice(text); });
            m_console.addReadingOutput(*m_recorder);
        } else {
            ui.messageBox(error, MessageIcon::Exclamation);
        }
    }
    if (line.mqtt) {
        QString error;
        m_publisher = MqttPublisher::Start(
            *line.mqtt, std::move(mqttPassword),
            {&assembly.form(), [&ui](const QString& text) { ui.notice(text); }}, error);
        if (m_publisher)
            m_console.addReadingOutput(*m_publisher);
        else
            ui.messageBox(
                QStringLiteral("Cannot publish to %1: %2").arg(MqttBrokerText(*line.mqtt), error),
                MessageIcon::Exclamation);
    }
    if (line.scpi) {
        QString error;
        m_scpi = StartScpiServer(*line.scpi, QStringLiteral("probe-console"), error);
        if (m_scpi)
            m_console.addReadingOutput(*m_scpi);
        else
            ui.messageBox(error, MessageIcon::Exclamation);
    }
}

ConsoleOutputs::~ConsoleOutputs() {
    if (m_recorder)
        m_console.removeReadingOutput(*m_recorder);
    if (m_publisher)
        m_console.removeReadingOutput(*m_publisher);
    if (m_scpi)
        m_console.removeReadingOutput(*m_scpi);
}

} // namespace probe

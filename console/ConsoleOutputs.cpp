/*
 * Starts and stops the recording and the broker publisher, each owned here and attached to the
 * console while it runs. The console is given references, so an output is detached before it is
 * destroyed.
 */
#include "ConsoleOutputs.h"

#include "ConsoleAssembly.h"
#include "CsvRecorder.h"
#include "MqttPublisher.h"

namespace probe {

// The two are independent: a recording that fails is told in a message box, and publishing is
// still tried.
ConsoleOutputs::ConsoleOutputs(ConsoleAssembly& assembly, const ConsoleCommandLine& line,
                               QByteArray mqttPassword)
    : m_ui(assembly.ui()), m_noticeContext(assembly.form()), m_console(assembly.console()) {
    UiHooks& ui = assembly.ui();
    if (!line.recordFile.isEmpty()) {
        QString error;
        if (!startRecording(line.recordFile, error))
            ui.messageBox(error, MessageIcon::Exclamation);
    }
    if (line.mqtt) {
        QString error;
        if (!startPublishing(*line.mqtt, std::move(mqttPassword), error))
            ui.messageBox(error, MessageIcon::Exclamation);
    }
}

bool ConsoleOutputs::startPublishing(const MqttOptions& options, QByteArray password,
                                     QString& error) {
    // The old publisher goes before the new one is tried, so after a failure none runs.
    stopPublishing();
    QString why;
    m_publisher = MqttPublisher::Start(
        options, std::move(password),
        {&m_noticeContext, [this](const QString& text) { m_ui.notice(text); }}, why);
    if (!m_publisher) {
        error = QStringLiteral("Cannot publish to %1: %2").arg(MqttBrokerText(options), why);
        return false;
    }
    m_console.addReadingOutput(*m_publisher);
    return true;
}

void ConsoleOutputs::stopPublishing() {
    if (!m_publisher)
        return;
    m_console.removeReadingOutput(*m_publisher);
    m_publisher.reset();
}

bool ConsoleOutputs::startRecording(const QString& file, QString& error) {
    // The new file is opened before the old recording stops, so a failure leaves the old one
    // running and attached.
    std::unique_ptr<CsvRecorder> recorder = CsvRecorder::openFile(file, error);
    if (!recorder)
        return false;
    stopRecording();
    m_recorder = std::move(recorder);
    m_recorder->setNotices([this](RecordingNotice, const QString& text) { m_ui.notice(text); });
    m_console.addReadingOutput(*m_recorder);
    return true;
}

void ConsoleOutputs::stopRecording() {
    if (!m_recorder)
        return;
    m_console.removeReadingOutput(*m_recorder);
    m_recorder.reset();
}

ConsoleOutputs::~ConsoleOutputs() {
    // Both are detached here, before the members are destroyed, so the console cannot hand a
    // reading to an output that is closing.
    if (m_recorder)
        m_console.removeReadingOutput(*m_recorder);
    if (m_publisher)
        m_console.removeReadingOutput(*m_publisher);
}

} // namespace probe

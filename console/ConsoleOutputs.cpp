#include "ConsoleOutputs.h"

#include "ConsoleAlarms.h"
#include "ConsoleAssembly.h"
#include "CsvRecorder.h"
#include "Form1.h"
#include "MqttPublisher.h"

#include <QMenu>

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
    for (const QString& problem : line.alarms.problems)
        ui.notice(problem);
    m_alarms =
        std::make_unique<ConsoleAlarms>(assembly, line.alarms, line.recordFile, m_publisher.get(),
                                        [&ui](const QString& text) { ui.notice(text); });
    if (m_alarms->output())
        m_console.addReadingOutput(*m_alarms->output());
    m_console.addReadingOutput(*m_alarms);
    // The window's menu of its own, until the window has one that these entries join.
    Form1& form = assembly.form();
    form.setContextMenuPolicy(Qt::CustomContextMenu);
    m_menu = QObject::connect(&form, &QWidget::customContextMenuRequested, &form,
                              [alarms = m_alarms.get(), &form](const QPoint& at) {
                                  // Not exec(): the polling loop must not wait on a menu.
                                  auto* menu = new QMenu(&form);
                                  menu->setAttribute(Qt::WA_DeleteOnClose);
                                  alarms->addMenuEntries(*menu, &form);
                                  menu->popup(form.mapToGlobal(at));
                              });
}

ConsoleOutputs::~ConsoleOutputs() {
    QObject::disconnect(m_menu);
    if (m_recorder)
        m_console.removeReadingOutput(*m_recorder);
    if (m_publisher)
        m_console.removeReadingOutput(*m_publisher);
    if (m_alarms->output())
        m_console.removeReadingOutput(*m_alarms->output());
    m_console.removeReadingOutput(*m_alarms);
}

} // namespace probe

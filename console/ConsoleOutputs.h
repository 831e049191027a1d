#pragma once

#include "ConsoleCommandLine.h"
#include "MqttOptions.h"

#include <QByteArray>
#include <QObject>

#include <memory>

namespace probe {

class Console;
class ConsoleAssembly;
class CsvRecorder;
class MqttPublisher;
class UiHooks;

// The outputs of readings that the command line asks for, attached to the running console: the
// recording (--record) and the broker (--mqtt). Built after the console has loaded and before its
// window shows.
//
// What cannot start at all (a recording file that cannot be opened, a CA file that cannot be
// read) is told in a message box with the exclamation icon, and the console runs without that
// output. Trouble later on (a full disk, a broker that goes away) is told as a notice that stops
// nothing, once until the output works again: the recorder tells it from inside the read, the
// publisher's network thread through the window's event loop.
//
// It must go before the assembly does: the notices go to the assembly's hooks and window.
class ConsoleOutputs {
  public:
    // `mqttPassword` is the broker's login (from the environment of the program), used for
    // nothing else.
    ConsoleOutputs(ConsoleAssembly& assembly, const ConsoleCommandLine& line,
                   QByteArray mqttPassword);
    // Detaches the outputs from the console and closes them.
    ~ConsoleOutputs();
    ConsoleOutputs(const ConsoleOutputs&) = delete;
    ConsoleOutputs& operator=(const ConsoleOutputs&) = delete;

    CsvRecorder* recorder() const { return m_recorder.get(); }

    // The operator starts a recording into `file` (ending one that runs) or stops it, from the
    // menu. False, with `error` in the operator's words, when the file cannot be opened; the
    // recording that ran goes on then.
    bool startRecording(const QString& file, QString& error);
    void stopRecording();
    // The same for the broker, from Publish to a broker...: a publisher that runs says "offline"
    // and goes first. `password` is the broker's login and nothing else.
    bool startPublishing(const MqttOptions& options, QByteArray password, QString& error);
    void stopPublishing();
    MqttPublisher* publisher() const { return m_publisher.get(); }

  private:
    UiHooks& m_ui;
    QObject& m_noticeContext; // the window: notices from the network thread reach it
    Console& m_console;
    std::unique_ptr<CsvRecorder> m_recorder;
    // Goes first: it says "offline" and lets its thread go before the recording closes.
    std::unique_ptr<MqttPublisher> m_publisher;
};

} // namespace probe

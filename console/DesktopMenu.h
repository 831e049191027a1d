#pragma once

#include "console/BrokerPassword.h"
#include "console/ConsoleMenu.h"
#include "link/PortMap.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsWriter.h"
#include "values/AlarmSettings.h"
#include "values/DisplayUnit.h"
#include "values/MqttOptions.h"
#include "values/RecordPolicy.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace probe {

class ConsoleAssembly;
class CsvRecorder;
class MqttPublisher;
class ScpiServer;
struct ProgramOptions;

// The window's menu (a right click, the menu key or Shift+F10): Ports..., Record..., Publish to
// a broker..., Instrument (SCPI)..., Trend of a probe, Alarms..., the unit and About, built
// afresh from entries() each time it opens, so that each entry can say how things stand. What an
// operator sets here is saved in the user's settings file, that key alone.
class DesktopMenu : public QObject {
    Q_OBJECT

  public:
    // `options` as the program read them (the settings files, the environment's ports and
    // password, the broker asked for); the recording and the broker run among the assembly's
    // outputs.
    DesktopMenu(ConsoleAssembly& assembly, const ProgramOptions& options, QString version);

    // The entries as the menu shows them now; another entry is one more line here.
    std::vector<MenuEntry> entries();

    // What About says.
    QString aboutText() const;

    // Where the instrument server listens beyond loopback, a notice says so: whoever reaches the
    // machine there can read the probes. Nothing otherwise.
    void noticeOpenInstrument();
    // Starts the broker of the settings file once its password is found (the keyring answers
    // later, or the operator is asked): the console polls meanwhile.
    void startSavedBroker(const MqttOptions& broker);

  private:
    void showMenu(const QPoint& globalPos);
    CsvRecorder* recorder() const;
    MqttPublisher* publisher() const;
    ScpiServer* instrumentServer() const;
    // Starts the recording into `file` or the broker of `broker`, in place of the one that
    // runs; false, with `error` in the operator's words, when it cannot start.
    bool startRecording(const QString& file, QString& error);
    bool startPublishing(const MqttOptions& broker, QByteArray password, QString& error);
    bool startInstrument(const ScpiListen& listen, const ScpiAllowList& allow, QString& error);
    PortMap portMap() const; // the environment's ports over the settings'
    // Writes the keys that changed to the user's settings file; false when none did, or when it
    // cannot be written (a notice says why).
    bool saveChanges(const QList<SettingChange>& changes);

    void choosePorts();
    void record();
    void publish();
    // Asks for a broker's password in a field that never echoes, beside the window.
    void askPassword(const MqttOptions& broker, const QString& why,
                     std::function<void(std::optional<QByteArray>)> answer);
    void saveBroker(const QString& url, const QString& topic, const QString& caFile);
    // "mqtt://host:1883, connected" or "Not publishing".
    QString brokerText() const;
    void serveInstrument();
    void saveInstrument(const std::optional<ScpiListen>& listen, const ScpiAllowList& allow);
    // "Listening on 127.0.0.1:5025, 2 clients" or "Not listening".
    QString instrumentText() const;
    void saveRecordSettings(const QString& typed, bool everyRun);
    // "Recording to /data/run.csv, 120 rows" or "Not recording".
    QString recordingText() const;
    void savePorts(const std::array<QString, kLastPort + 1>& named);
    std::vector<MenuEntry> trendEntries();
    void showAlarms();
    // The alarms the operator set: the keys that changed saved, and the alarms changed at once
    // (ChangeAlarms), even when the file cannot be written (a notice says so).
    void applyAlarms(const AlarmSettings& settings);
    // The unit shown, saved as [display] unit= when it changed.
    void chooseUnit(DisplayUnit unit);
    QString deviceTrouble(const QString& device) const;

    ConsoleAssembly& m_assembly;
    SettingsPaths m_paths;
    Settings m_settings;
    RecordPolicy m_recordPolicy; // how the recordings it starts write: the line's over the file's
    PortMap m_environmentPorts;
    QString m_version;
    std::optional<MqttOptions> m_broker; // the broker of the publisher that runs
    KeyringStore m_keyring;
    BrokerPasswords m_passwords; // after the keyring, which it uses
};

} // namespace probe

#pragma once

#include "ConsoleMenu.h"
#include "MqttOptions.h"
#include "PortMap.h"
#include "SettingsFile.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace probe {

class ConsoleAssembly;
class ConsoleOutputs;
struct ConsoleCommandLine;

// The window's menu (a right click, the menu key or Shift+F10): Ports..., Record..., Publish to a
// broker..., Trend of a probe and About, built afresh from entries() each time it opens, so that
// each entry can say how things stand. What an operator sets here is saved in the user's settings
// file, that key alone.
class DesktopMenu : public QObject {
    Q_OBJECT

  public:
    // Where the programs stand: the settings files and what they said, how the port map follows
    // from them (the environment's PROBE_CONSOLE_PORT<n> over the file), and the version.
    struct Place {
        SettingsPaths paths;
        Settings settings;
        std::function<PortMap(const Settings&)> portMap;
        QString version;
        QByteArray mqttPassword; // PROBE_CONSOLE_MQTT_PASSWORD: wins over the one typed
    };

    // `line` says what the outputs were asked for; it must outlive the menu.
    DesktopMenu(ConsoleAssembly& assembly, ConsoleOutputs& outputs, const ConsoleCommandLine& line,
                Place place);

    // The entries as the menu shows them now; another entry is one more line here.
    std::vector<MenuEntry> entries();

    // What About says.
    QString aboutText() const;

  private:
    void showMenu(const QPoint& globalPos);
    void choosePorts();
    void record();
    void publish();
    void saveBroker(const QString& url, const QString& topic, const QString& caFile);
    // "mqtt://host:1883, connected" or "Not publishing".
    QString brokerText() const;
    void saveRecordSettings(const QString& typed, bool everyRun);
    // "Recording to /data/run.csv, 120 rows" or "Not recording".
    QString recordingText() const;
    void savePorts(const std::array<QString, kLastPort + 1>& named);
    std::vector<MenuEntry> trendEntries();
    QString deviceTrouble(const QString& device) const;

    ConsoleAssembly& m_assembly;
    ConsoleOutputs& m_outputs;
    const ConsoleCommandLine& m_line;
    Place m_place;
    std::optional<MqttOptions> m_broker; // the broker of the publisher that runs
    QByteArray m_password;               // typed in Publish to a broker..., for this run only
};

} // namespace probe

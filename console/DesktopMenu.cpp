#include "console/DesktopMenu.h"

#include "assembly/ProgramOptions.h"
#include "assembly/SecretMemory.h"
#include "console/AlarmFields.h"
#include "console/AlarmsDialog.h"
#include "console/ConsoleAssembly.h"
#include "console/InstrumentDialog.h"
#include "console/PortsDialog.h"
#include "console/PublishDialog.h"
#include "console/RecordDialog.h"
#include "console/TrendWindows.h"
#include "instrument/ScpiServer.h"
#include "link/PortTrouble.h"
#include "mqtt/MqttPublisher.h"
#include "readings/CsvRecorder.h"
#include "settings/SettingsWriter.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

namespace probe {

DesktopMenu::DesktopMenu(ConsoleAssembly& assembly, const ProgramOptions& options, QString version)
    : m_assembly(assembly), m_paths(options.settingsPaths), m_settings(options.settings),
      m_environmentPorts(options.environmentPorts), m_version(std::move(version)),
      m_broker(options.mqtt), m_passwords(
                                  m_keyring, options.menuMqttPassword,
                                  [this](const MqttOptions& broker, const QString& why,
                                         std::function<void(std::optional<QByteArray>)> answer) {
                                      askPassword(broker, why, std::move(answer));
                                  },
                                  [this](const QString& text) { m_assembly.ui().notice(text); }) {
    connect(&m_assembly.form(), &Form1::menuRequested, this, &DesktopMenu::showMenu);
}

CsvRecorder* DesktopMenu::recorder() const {
    return m_assembly.outputs().find<CsvRecorder>();
}

MqttPublisher* DesktopMenu::publisher() const {
    return m_assembly.outputs().find<MqttPublisher>();
}

ScpiServer* DesktopMenu::instrumentServer() const {
    return m_assembly.outputs().find<ScpiServer>();
}

PortMap DesktopMenu::portMap() const {
    return PortMapOver(m_settings, m_environmentPorts);
}

namespace {

// The assembly's site, but trouble at the start comes back to the dialog that asked.
OutputSite AskingSite(ConsoleAssembly& assembly, QString& error) {
    OutputSite site = assembly.outputSite();
    site.refused = [&error](const QString& why, Refusal) { error = why; };
    return site;
}

} // namespace

bool DesktopMenu::startRecording(const QString& file, QString& error) {
    ProgramOptions options;
    options.recordFile = file;
    return ReplaceRecording(m_assembly.outputs(), options, AskingSite(m_assembly, error));
}

bool DesktopMenu::startPublishing(const MqttOptions& broker, QByteArray password, QString& error) {
    ProgramOptions options;
    options.mqtt = broker;
    options.mqttPassword = std::move(password);
    return ReplaceBroker(m_assembly.outputs(), options, AskingSite(m_assembly, error));
}

bool DesktopMenu::startInstrument(const ScpiListen& listen, const ScpiAllowList& allow,
                                  QString& error) {
    ProgramOptions options;
    options.scpi = listen;
    options.scpiAllow = allow;
    // Who may change something, how long a session may idle and the announcement: the file's.
    options.scpiControl = m_settings.scpi.control;
    options.settings.scpi = m_settings.scpi;
    return ReplaceInstrument(m_assembly.outputs(), options, AskingSite(m_assembly, error));
}

bool DesktopMenu::saveChanges(const QList<SettingChange>& changes) {
    if (changes.isEmpty())
        return false;
    QString error;
    if (!SaveSettings(m_paths.user, changes, error)) {
        m_assembly.ui().notice(error);
        return false;
    }
    return true;
}

std::vector<MenuEntry> DesktopMenu::entries() {
    std::vector<MenuEntry> entries = {
        {QStringLiteral("Ports..."), [this] { choosePorts(); }, {}},
        {recorder() ? QStringLiteral("Record... (%1)").arg(recordingText())
                    : QStringLiteral("Record..."),
         [this] { record(); },
         {}},
        {publisher() ? QStringLiteral("Publish to a broker... (%1)").arg(brokerText())
                     : QStringLiteral("Publish to a broker..."),
         [this] { publish(); },
         {}},
        {instrumentServer() ? QStringLiteral("Instrument (SCPI)... (%1)").arg(instrumentText())
                            : QStringLiteral("Instrument (SCPI)..."),
         [this] { serveInstrument(); },
         {}},
        {QStringLiteral("Trend of a probe"), {}, trendEntries()},
        {},
        {QStringLiteral("About"),
         [this] {
             auto* box =
                 new QMessageBox(QMessageBox::Information, QStringLiteral("About probe-console"),
                                 aboutText(), QMessageBox::Ok, &m_assembly.form());
             box->setObjectName(QStringLiteral("AboutBox"));
             box->setTextFormat(Qt::PlainText);
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->show();
         },
         {}},
    };
    // The alarms and the unit, before About.
    std::vector<MenuEntry> units;
    for (const DisplayUnit unit : kDisplayUnits)
        units.push_back({DisplayUnitText(unit), [this, unit] { chooseUnit(unit); }, {}});
    const MenuEntry alarms[] = {
        {QStringLiteral("Alarms..."), [this] { showAlarms(); }, {}},
        {QStringLiteral("Unit (%1)").arg(DisplayUnitText(m_assembly.alarms().unit())),
         {},
         std::move(units)},
    };
    entries.insert(entries.end() - 2, std::begin(alarms), std::end(alarms));
    return entries;
}

// The menu and its dialogs never wait in a loop of their own: the request may come from inside
// the polling loop's event point, which must go on polling while they show.
void DesktopMenu::showMenu(const QPoint& globalPos) {
    auto* menu = new QMenu(&m_assembly.form());
    menu->setObjectName(QStringLiteral("ConsoleMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillMenu(*menu, entries());
    menu->popup(globalPos);
}

std::vector<MenuEntry> DesktopMenu::trendEntries() {
    // The panels that show a probe, as the double-click on their reading field opens them.
    std::vector<MenuEntry> trends;
    for (int k = 0; k < Form1::kPanels; ++k) {
        if (m_assembly.trendWindows().addressShownBy(k) < 0)
            continue;
        trends.push_back({m_assembly.form().frameDeviceCaption(k),
                          [this, k] { m_assembly.trendWindows().open(k); },
                          {}});
    }
    if (trends.empty())
        trends.push_back({QStringLiteral("(no probe found yet: Start scans the bus)"), {}, {}});
    return trends;
}

void DesktopMenu::showAlarms() {
    // Not modal: the polling loop runs the window's events at its event points, and a nested
    // event loop there would hold it until the dialog closed.
    AlarmsDialog& dialog = m_assembly.alarms().dialog(&m_assembly.form());
    connect(&dialog, &AlarmsDialog::settingsChosen, this, &DesktopMenu::applyAlarms,
            Qt::UniqueConnection);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void DesktopMenu::applyAlarms(const AlarmSettings& settings) {
    const QList<SettingChange> changes =
        AlarmSettingChanges(m_assembly.alarms().settings(), settings);
    if (changes.isEmpty())
        return;
    saveChanges(changes);
    ChangeAlarms(m_assembly.outputs(), settings, m_assembly.outputSite());
}

void DesktopMenu::chooseUnit(DisplayUnit unit) {
    ConsoleAlarms& alarms = m_assembly.alarms();
    if (unit == alarms.unit())
        return;
    alarms.setUnit(unit);
    saveChanges({{QStringLiteral("display/unit"), DisplayUnitSetting(unit)}});
}

QString DesktopMenu::deviceTrouble(const QString& device) const {
    const CommPort& port = const_cast<ConsoleAssembly&>(m_assembly).port();
    if (port.portOpen() && portMap().device(port.commPort()) == device)
        return {}; // this console's own port
    return DescribePortTrouble(device);
}

void DesktopMenu::choosePorts() {
    auto* dialog = new PortsDialog(
        m_settings.ports, MachineSerialDevices(),
        [this](const QString& device) { return deviceTrouble(device); }, &m_assembly.form());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { savePorts(dialog->named()); });
    dialog->open(); // window-modal, and no loop of its own
}

void DesktopMenu::savePorts(const std::array<QString, kLastPort + 1>& named) {
    QList<SettingChange> changes;
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        const auto at = static_cast<std::size_t>(n);
        if (named[at] != m_settings.ports[at])
            changes.append({QStringLiteral("ports/%1").arg(n), named[at]});
    }
    if (!saveChanges(changes))
        return;
    m_settings.ports = named;
    m_assembly.setPortMap(portMap());
}

QString DesktopMenu::recordingText() const {
    const CsvRecorder* running = recorder();
    if (!running)
        return QStringLiteral("Not recording");
    return QStringLiteral("Recording to %1, %2 rows").arg(running->name()).arg(running->rows());
}

void DesktopMenu::record() {
    const RecordSettings& saved = m_settings.record;
    auto* dialog = new RecordDialog(saved.folder, saved.automatic, &m_assembly.form());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const auto show = [this, dialog](const QString& trouble) {
        dialog->showState(trouble.isEmpty() ? recordingText() : trouble, recorder() != nullptr);
    };
    show({});
    connect(dialog, &RecordDialog::startRequested, this, [this, dialog, show] {
        QString file = dialog->file();
        if (file.isEmpty() && !dialog->folder().isEmpty())
            file = RecordFileIn(dialog->folder(), QDateTime::currentDateTime());
        QString error;
        if (file.isEmpty())
            error = QStringLiteral("Name a file or a folder to record into.");
        else
            startRecording(file, error);
        show(error);
    });
    connect(dialog, &RecordDialog::stopRequested, this, [this, show] {
        RemoveRecording(m_assembly.outputs());
        show({});
    });
    connect(dialog, &QDialog::finished, this,
            [this, dialog] { saveRecordSettings(dialog->folder(), dialog->everyRun()); });
    dialog->open();
}

void DesktopMenu::saveRecordSettings(const QString& typed, bool everyRun) {
    RecordSettings& saved = m_settings.record;
    // The file keeps a full path: a relative one would depend on where the next run starts.
    const QString folder = typed.isEmpty() ? typed : QFileInfo(typed).absoluteFilePath();
    const bool automatic = everyRun && !folder.isEmpty();
    QList<SettingChange> changes;
    if (!folder.isEmpty() && folder != saved.folder)
        changes.append({QStringLiteral("record/folder"), folder});
    if (automatic != saved.automatic)
        changes.append({QStringLiteral("record/automatic"),
                        automatic ? QStringLiteral("true") : QStringLiteral("false")});
    if (!saveChanges(changes))
        return;
    if (!folder.isEmpty())
        saved.folder = folder;
    saved.automatic = automatic;
}

namespace {

// "mqtts://ann@broker:8883" as the dialog shows it: the URL without the user, and the user.
std::pair<QString, QString> UrlAndUser(const QString& url) {
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'));
    if (schemeEnd < 0 || at < schemeEnd)
        return {url, {}};
    return {url.left(schemeEnd + 3) + url.mid(at + 1), url.mid(schemeEnd + 3, at - schemeEnd - 3)};
}

QString WithUser(const QString& url, const QString& user) {
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (user.isEmpty() || schemeEnd < 0)
        return url;
    return url.left(schemeEnd + 3) + user + QLatin1Char('@') + url.mid(schemeEnd + 3);
}

} // namespace

QString DesktopMenu::brokerText() const {
    const MqttPublisher* running = publisher();
    if (!running || !m_broker)
        return QStringLiteral("Not publishing");
    return QStringLiteral("Publishing to %1, %2")
        .arg(MqttBrokerText(*m_broker), running->counts().connected
                                            ? QStringLiteral("connected")
                                            : QStringLiteral("not connected"));
}

void DesktopMenu::publish() {
    const MqttSettings& saved = m_settings.mqtt;
    const auto [url, user] = UrlAndUser(saved.url);
    auto* dialog = new PublishDialog({url, saved.topic, saved.caFile, user},
                                     m_passwords.fromEnvironment(), &m_assembly.form());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const auto show = [this, dialog](const QString& trouble) {
        dialog->showState(trouble.isEmpty() ? brokerText() : trouble, publisher() != nullptr);
    };
    show({});
    connect(dialog, &PublishDialog::connectRequested, this, [this, dialog, show] {
        const PublishDialog::Fields fields = dialog->fields();
        const QString url = WithUser(fields.url, fields.user);
        QStringList arguments{QStringLiteral("--mqtt"), url};
        if (!fields.topic.isEmpty())
            arguments << QStringLiteral("--mqtt-topic") << fields.topic;
        if (!fields.caFile.isEmpty())
            arguments << QStringLiteral("--mqtt-cafile") << fields.caFile;
        const MqttCommandLine read = ReadMqttOptions(arguments, QSysInfo::machineHostName());
        if (!read.error.isEmpty()) {
            show(read.error);
            return;
        }
        const MqttOptions broker = *read.options;
        if (!dialog->password().isEmpty())
            m_passwords.typed(broker, dialog->password());
        // The keyring may answer after the dialog has closed.
        const QPointer<PublishDialog> open(dialog);
        m_passwords.find(broker, [this, open, show, broker, url, fields](QByteArray password) {
            QString error;
            if (startPublishing(broker, std::move(password), error)) {
                m_broker = broker;
                saveBroker(url, fields.topic, fields.caFile);
            }
            if (open)
                show(error);
        });
    });
    connect(dialog, &PublishDialog::disconnectRequested, this, [this, show] {
        RemoveBroker(m_assembly.outputs());
        // Not at the next start either; the topic and the CA file stay for the next time.
        saveBroker({}, m_settings.mqtt.topic, m_settings.mqtt.caFile);
        show({});
    });
    dialog->open();
}

void DesktopMenu::startSavedBroker(const MqttOptions& broker) {
    m_passwords.find(broker, [this, broker](QByteArray password) {
        if (publisher())
            return; // the operator has connected one from the menu meanwhile
        ProgramOptions options;
        options.mqtt = broker;
        options.mqttPassword = std::move(password);
        if (ReplaceBroker(m_assembly.outputs(), options, m_assembly.outputSite()))
            m_broker = broker;
    });
}

void DesktopMenu::askPassword(const MqttOptions& broker, const QString& why,
                              std::function<void(std::optional<QByteArray>)> answer) {
    // Beside the window, not over it: the console goes on while it asks. Over a dialog that
    // holds the window (Publish to a broker...), so that it can be typed into.
    QWidget* over = QApplication::activeModalWidget();
    auto* dialog = new QInputDialog(over ? over : &m_assembly.form());
    dialog->setObjectName(QStringLiteral("BrokerPasswordDialog"));
    dialog->setWindowTitle(QStringLiteral("Broker password"));
    dialog->setLabelText(
        QStringLiteral("%1\nThe password for %2:").arg(why, MqttBrokerText(broker)));
    dialog->setTextEchoMode(QLineEdit::Password);
    connect(dialog, &QInputDialog::textValueChanged, this, [] { GuardSecretMemory(); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QInputDialog::finished, this,
            [dialog, answer = std::move(answer)](int result) {
                answer(result == QDialog::Accepted
                           ? std::optional<QByteArray>(dialog->textValue().toUtf8())
                           : std::nullopt);
            });
    dialog->setModal(false);
    dialog->show();
}

void DesktopMenu::saveBroker(const QString& url, const QString& topic, const QString& caFile) {
    MqttSettings& saved = m_settings.mqtt;
    QList<SettingChange> changes;
    if (url != saved.url)
        changes.append({QStringLiteral("mqtt/url"), url});
    if (topic != saved.topic)
        changes.append({QStringLiteral("mqtt/topic"), topic});
    if (caFile != saved.caFile)
        changes.append({QStringLiteral("mqtt/cafile"), caFile});
    if (!saveChanges(changes))
        return;
    saved = {url, topic, caFile};
}

QString DesktopMenu::instrumentText() const {
    const ScpiServer* running = instrumentServer();
    if (!running)
        return QStringLiteral("Not listening");
    const int clients = running->clients();
    return QStringLiteral("Listening on %1, %2 %3")
        .arg(ListenText(running->listening()))
        .arg(clients)
        .arg(clients == 1 ? QStringLiteral("client") : QStringLiteral("clients"));
}

void DesktopMenu::noticeOpenInstrument() {
    if (const ScpiServer* running = instrumentServer())
        if (const QString notice = ListenNotice(running->listening()); !notice.isEmpty())
            m_assembly.ui().notice(notice);
}

void DesktopMenu::serveInstrument() {
    const ScpiServer* running = instrumentServer();
    const std::optional<ScpiListen>& saved = m_settings.scpi.listen;
    const QString shown = running ? ListenText(running->listening())
                          : saved ? ListenText(*saved)
                                  : QString();
    const QString allowed = running ? running->allowed().text() : m_settings.scpi.allow.text();
    auto* dialog = new InstrumentDialog(shown, allowed, &m_assembly.form());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The clients come and go on their own: while it listens, the state follows them.
    auto* follow = new QTimer(dialog);
    const auto show = [this, dialog, follow](const QString& trouble) {
        dialog->showState(trouble.isEmpty() ? instrumentText() : trouble,
                          instrumentServer() != nullptr);
        if (trouble.isEmpty() && instrumentServer())
            follow->start(std::chrono::seconds(1));
        else
            follow->stop();
    };
    connect(follow, &QTimer::timeout, dialog, [show] { show({}); });
    show({});
    connect(dialog, &InstrumentDialog::startRequested, this, [this, dialog, show] {
        auto parsed = ParseScpiListen(dialog->listen());
        if (std::holds_alternative<QString>(parsed)) {
            show(QStringLiteral("\"%1\" is not %2").arg(dialog->listen(), ListenForm()));
            return;
        }
        // An empty field names no list: every client, as without --scpi-allow.
        auto allowParsed = dialog->allow().trimmed().isEmpty()
                               ? std::variant<ScpiAllowList, QString>(ScpiAllowList())
                               : ScpiAllowList::Parse(dialog->allow());
        if (const QString* why = std::get_if<QString>(&allowParsed)) {
            show(*why);
            return;
        }
        const ScpiListen listen = std::get<ScpiListen>(parsed);
        const ScpiAllowList allow = std::get<ScpiAllowList>(allowParsed);
        // Already there: its clients stay connected.
        const ScpiServer* running = instrumentServer();
        if (!running || !(running->listening() == listen) || !(running->allowed() == allow)) {
            QString error;
            if (!startInstrument(listen, allow, error)) {
                show(error); // "cannot listen on 127.0.0.1:5025: Address already in use"
                return;
            }
            noticeOpenInstrument();
        }
        saveInstrument(listen, allow);
        show({});
    });
    connect(dialog, &InstrumentDialog::stopRequested, this, [this, show] {
        RemoveInstrument(m_assembly.outputs());
        // Not at the next start either; the allow list stays for the next time.
        saveInstrument(std::nullopt, m_settings.scpi.allow);
        show({});
    });
    dialog->open();
}

void DesktopMenu::saveInstrument(const std::optional<ScpiListen>& listen,
                                 const ScpiAllowList& allow) {
    ScpiSettings& saved = m_settings.scpi;
    QList<SettingChange> changes;
    if (listen != saved.listen)
        changes.append({QStringLiteral("scpi/listen"), listen ? ListenText(*listen) : QString()});
    if (!(allow == saved.allow))
        changes.append({QStringLiteral("scpi/allow"), allow.text()});
    if (!saveChanges(changes))
        return;
    saved.listen = listen;
    saved.allow = allow;
}

QString DesktopMenu::aboutText() const {
    QStringList lines{QStringLiteral("probe-console ") + m_version};
    const QString& user = m_paths.user;
    lines.append(QStringLiteral("Settings: ") + user +
                 (QFileInfo::exists(user) ? QString() : QStringLiteral(" (not written yet)")));
    if (QFileInfo::exists(m_paths.system))
        lines.append(QStringLiteral("System defaults: ") + m_paths.system);
    lines.append(recordingText());
    lines.append(brokerText());
    lines.append(instrumentText());
    return lines.join(QLatin1Char('\n'));
}

} // namespace probe

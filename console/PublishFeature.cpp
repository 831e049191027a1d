/*
 * Connects, replaces and ends the publisher to an MQTT broker and words its state for the menu,
 * the dialog and the status strip. A broker to connect comes from the dialog through connectTo(),
 * or from the constructor through windowShown(). Both ask m_passwords for the password and go on
 * in a callback that may run later; m_broker changes there only if ReplaceBroker() succeeds. The
 * publisher itself stays among the assembly's outputs. Settings keep the user inside the URL while
 * the dialog shows the two apart, so SplitUser() and JoinUser() convert between them.
 */
#include "console/PublishFeature.h"

#include "assembly/ProgramOptions.h"
#include "assembly/SecretMemory.h"
#include "console/ConsoleAssembly.h"
#include "console/PublishDialog.h"
#include "mqtt/MqttPublisher.h"

#include <QApplication>
#include <QDateTime>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSysInfo>
#include <QUrl>

namespace probe {

namespace {

const QLatin1String kSchemeEnd("://");

// Where the user of a URL stands: between the scheme and the last '@', as the broker's URL is
// read (ReadMqttOptions). Empty when there is none.
struct UrlParts {
    QString scheme; // "mqtt://"
    QString user;   // as written, %-escapes and all
    QString rest;   // host and port
};
std::optional<UrlParts> PartsOf(const QString& url) {
    const qsizetype schemeEnd = url.indexOf(kSchemeEnd);
    if (schemeEnd < 0)
        return std::nullopt;
    const qsizetype start = schemeEnd + kSchemeEnd.size();
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'));
    if (at < start)
        return UrlParts{url.left(start), {}, url.mid(start)};
    return UrlParts{url.left(start), url.mid(start, at - start), url.mid(at + 1)};
}

QString Decoded(const QString& user) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(user.toUtf8()));
}

} // namespace

// Text without "://" comes back whole with no user, so the dialog shows a malformed saved URL as
// it was written.
UrlAndUser SplitUser(const QString& url) {
    const std::optional<UrlParts> parts = PartsOf(url);
    if (!parts)
        return {url, {}};
    return {parts->scheme + parts->rest, Decoded(parts->user)};
}

// The inverse of SplitUser(), for a user given in the URL, in the field or in both. Null means
// that the two disagree, and only then is error set.
std::optional<QString> JoinUser(const QString& url, const QString& user, QString& error) {
    const std::optional<UrlParts> parts = PartsOf(url);
    if (!parts)
        return url; // not a broker URL at all: reading it says why
    // The comparison is made on the decoded name, so "a%40b" in the URL and "a@b" in the field
    // count as the same user.
    const QString written = Decoded(parts->user);
    if (!user.isEmpty() && !written.isEmpty() && user != written) {
        error = QStringLiteral("The URL names the user \"%1\" and the User field \"%2\": give the "
                               "user once.")
                    .arg(written, user);
        return std::nullopt;
    }
    const QString chosen = user.isEmpty() ? written : user;
    if (chosen.isEmpty())
        return parts->scheme + parts->rest;
    // Encoding turns an '@' or '/' in the name into an escape, so the name cannot be taken for the
    // end of the user or the start of a path when the URL is read again.
    return parts->scheme + QString::fromLatin1(QUrl::toPercentEncoding(chosen)) + QLatin1Char('@') +
           parts->rest;
}

// running is the broker already being published to, if there is one; awaiting is one that still
// needs its password, which is looked for once the window is shown.
PublishFeature::PublishFeature(ConsoleAssembly& assembly, MenuSettings& settings,
                               std::optional<MqttOptions> running,
                               std::optional<MqttOptions> awaiting, SecretStore& keyring,
                               QByteArray environmentPassword)
    : m_assembly(assembly), m_settings(settings), m_broker(std::move(running)),
      m_awaiting(std::move(awaiting)),
      m_passwords(
          keyring, std::move(environmentPassword),
          [this](const MqttOptions& broker, const QString& why,
                 std::function<void(std::optional<QByteArray>)> answer) {
              askPassword(broker, why, std::move(answer));
          },
          [&assembly](const QString& text) { assembly.ui().notice(text); }) {}

// Looked up at each use and not kept, because connecting replaces the publisher and disconnecting
// removes it.
MqttPublisher* PublishFeature::publisher() const {
    return m_assembly.outputs().find<MqttPublisher>();
}

QString PublishFeature::brokerText() const {
    const MqttPublisher* running = publisher();
    // m_broker alone does not tell whether anything is published: disconnectBroker() removes the
    // publisher and leaves m_broker set.
    if (!running || !m_broker)
        return QStringLiteral("Not publishing");
    return QStringLiteral("Publishing to %1, %2")
        .arg(MqttBrokerText(*m_broker), running->counts().connected
                                            ? QStringLiteral("connected")
                                            : QStringLiteral("not connected"));
}

// Each call compares the publisher and its connection with what the last call saw in m_seen. The
// time shown is therefore when a call first noticed the change, not the moment it happened.
QString PublishFeature::stripText() const {
    const MqttPublisher* running = publisher();
    if (!running || !m_broker) {
        m_seen = {};
        return QStringLiteral("Not publishing");
    }
    const bool connected = running->counts().connected;
    if (running != m_seen.publisher || connected != m_seen.connected) {
        // Once the same publisher has been connected, this stays true. It reads "connecting" at
        // first, then "connected", and "lost" after a drop; a different publisher starts again at
        // "connecting".
        const bool was = running == m_seen.publisher && (m_seen.wasConnected || m_seen.connected);
        m_seen = {running, connected, was, m_assembly.wallClock().now()};
    }
    const QString since =
        QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_seen.since.time_since_epoch())
                .count())
            .toString(QStringLiteral("HH:mm:ss"));
    const QString how = connected             ? QStringLiteral("connected")
                        : m_seen.wasConnected ? QStringLiteral("lost")
                                              : QStringLiteral("connecting");
    return QStringLiteral("Broker %1 %2 since %3").arg(MqttBrokerText(*m_broker), how, since);
}

QString PublishFeature::state() const {
    return publisher() ? brokerText() : QString();
}

void PublishFeature::open() {
    const MqttSettings& saved = m_settings.saved().mqtt;
    const UrlAndUser shown = SplitUser(saved.url);
    auto* dialog = new PublishDialog({shown.url, saved.topic, saved.caFile, shown.user},
                                     m_passwords.fromEnvironment(), &m_assembly.form());
    // The dialog asks for the state through this function, so its text follows a connection that
    // comes or goes while it is open.
    dialog->followState([this] {
        return StartStopDialog::State{brokerText(), publisher() != nullptr};
    });
    connect(dialog, &PublishDialog::startRequested, this, [this, dialog] { connectTo(*dialog); });
    connect(dialog, &PublishDialog::stopRequested, this, &PublishFeature::disconnectBroker);
    dialog->open();
}

void PublishFeature::connectTo(PublishDialog& dialog) {
    const PublishDialog::Fields fields = dialog.fields();
    QString error;
    const std::optional<QString> url = JoinUser(fields.url, fields.user, error);
    if (!url) {
        dialog.showTrouble(error);
        return;
    }
    // The fields are put as command-line arguments so that ReadMqttOptions() applies the same
    // rules and defaults to both ways of naming a broker. Empty fields are left out, not passed as
    // empty values.
    QStringList arguments{QStringLiteral("--mqtt"), *url};
    if (!fields.topic.isEmpty())
        arguments << QStringLiteral("--mqtt-topic") << fields.topic;
    if (!fields.caFile.isEmpty())
        arguments << QStringLiteral("--mqtt-cafile") << fields.caFile;
    const MqttCommandLine read = ReadMqttOptions(arguments, QSysInfo::machineHostName());
    if (!read.error.isEmpty()) {
        dialog.showTrouble(read.error);
        return;
    }
    const MqttOptions broker = *read.options;
    // An empty field is not passed on as a typed password; the search below then goes on without
    // one. typed() has to come before find() for the search to take it into account.
    if (!dialog.password().isEmpty())
        m_passwords.typed(broker, dialog.password());
    // The keyring may answer after the dialog has closed.
    const QPointer<PublishDialog> shown(&dialog);
    // The callback holds copies of the broker, URL and fields, since the dialog they came from may
    // be gone when it runs; shown is null by then.
    m_passwords.find(broker, [this, shown, broker, url = *url, fields](QByteArray password) {
        ProgramOptions options;
        options.mqtt = broker;
        options.mqttPassword = std::move(password);
        QString refused;
        // Only a broker that was accepted is remembered and saved, so a refused one does not
        // replace the settings for the next start.
        if (ReplaceBroker(m_assembly.outputs(), options, SiteTellingInto(m_assembly, refused))) {
            m_broker = broker;
            save(url, fields.topic, fields.caFile);
        }
        if (shown) {
            shown->showTrouble(refused);
            shown->showState();
        }
    });
}

void PublishFeature::disconnectBroker() {
    // The publisher ends off the window's thread: a broker that hangs holds nothing up.
    RemoveBroker(m_assembly.outputs());
    // Not at the next start either; the topic and the CA file stay for the next time.
    const MqttSettings& saved = m_settings.saved().mqtt;
    save({}, saved.topic, saved.caFile);
}

void PublishFeature::windowShown() {
    if (!m_awaiting)
        return;
    // Emptied before the search begins, so showing the window again does not look for the password
    // a second time.
    const MqttOptions broker = *std::exchange(m_awaiting, std::nullopt);
    m_passwords.find(broker, [this, broker](QByteArray password) {
        if (publisher())
            return; // the operator has connected one from the menu meanwhile
        ProgramOptions options;
        options.mqtt = broker;
        options.mqttPassword = std::move(password);
        // The password may come while the console polls: trouble then is a notice.
        if (ReplaceBroker(m_assembly.outputs(), options, SiteTellingInANotice(m_assembly)))
            m_broker = broker;
    });
}

// Returns before there is an answer; answer is called when the dialog finishes. Cancel gives null,
// which differs from an empty password confirmed with OK.
void PublishFeature::askPassword(const MqttOptions& broker, const QString& why,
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
    // The dialog is deleted from the event loop after it closes, so its text can still be read
    // here.
    connect(dialog, &QInputDialog::finished, this,
            [dialog, answer = std::move(answer)](int result) {
                answer(result == QDialog::Accepted
                           ? std::optional<QByteArray>(dialog->textValue().toUtf8())
                           : std::nullopt);
            });
    dialog->setModal(false);
    dialog->show();
}

// Writes only the keys that differ from the saved values. If that fails, the settings in memory
// are left alone, so the next call finds the same differences and tries them again.
void PublishFeature::save(const QString& url, const QString& topic, const QString& caFile) {
    MqttSettings& saved = m_settings.saved().mqtt;
    QList<SettingChange> changes;
    if (url != saved.url)
        changes.append({QStringLiteral("mqtt/url"), url});
    if (topic != saved.topic)
        changes.append({QStringLiteral("mqtt/topic"), topic});
    if (caFile != saved.caFile)
        changes.append({QStringLiteral("mqtt/cafile"), caFile});
    if (!m_settings.save(changes))
        return;
    // The new value is built in full before it is assigned. That matters because
    // disconnectBroker() passes references to the topic and caFile of this same object.
    saved = {url, topic, caFile};
}

} // namespace probe

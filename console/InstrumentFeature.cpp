/*
 * Starts, replaces and stops the instrument server from a menu item, and words its state for the
 * menu, the dialog and the strip. The server is looked up among the assembly's outputs at each
 * use, so the texts and commands speak of the one that runs now. open() fills a dialog and wires
 * its two signals: start() parses both fields, swaps the server if place or clients differ, then
 * saves; stop() removes it and saves no place. Saving comes last, so a start that fails leaves the
 * settings as they were.
 */
#include "console/InstrumentFeature.h"

#include "assembly/ProgramOptions.h"
#include "console/ConsoleAssembly.h"
#include "console/InstrumentDialog.h"
#include "instrument/ScpiServer.h"

namespace probe {

InstrumentFeature::InstrumentFeature(ConsoleAssembly& assembly, MenuSettings& settings,
                                     ScpiListen emptyListen)
    : m_assembly(assembly), m_settings(settings), m_emptyListen(std::move(emptyListen)) {}

// Null while no instrument server runs. The callers test for that, and take it anew after a change
// instead of keeping it.
ScpiServer* InstrumentFeature::server() const {
    return m_assembly.outputs().find<ScpiServer>();
}

QString InstrumentFeature::instrumentText() const {
    const ScpiServer* running = server();
    if (!running)
        return QStringLiteral("Not listening");
    // Read once, so that the number and its noun agree: "1 client", but "0 clients" and "2
    // clients".
    const int clients = running->clients();
    return QStringLiteral("Listening on %1, %2 %3")
        .arg(ListenText(running->listening()))
        .arg(clients)
        .arg(clients == 1 ? QStringLiteral("client") : QStringLiteral("clients"));
}

QString InstrumentFeature::stripText() const {
    const ScpiServer* running = server();
    if (!running)
        return QStringLiteral("SCPI off");
    const int clients = running->clients();
    return QStringLiteral("SCPI %1, %2 %3")
        .arg(ListenText(running->listening()))
        .arg(clients)
        .arg(clients == 1 ? QStringLiteral("client") : QStringLiteral("clients"));
}

// Empty without a server, where instrumentText() would say "Not listening".
QString InstrumentFeature::state() const {
    return server() ? instrumentText() : QString();
}

void InstrumentFeature::noticeOpenInstrument() {
    if (const ScpiServer* running = server())
        if (const QString notice = ListenNotice(running->listening()); !notice.isEmpty())
            m_assembly.ui().notice(notice);
}

// A running server's values go before the saved ones, as it can listen elsewhere than the settings
// say. With neither, the place field is empty.
void InstrumentFeature::open() {
    const ScpiServer* running = server();
    const std::optional<ScpiListen>& saved = m_settings.saved().scpi.listen;
    const QString shown = running ? ListenText(running->listening())
                          : saved ? ListenText(*saved)
                                  : QString();
    const QString allowed =
        running ? running->allowed().text() : m_settings.saved().scpi.allow.text();
    auto* dialog =
        new InstrumentDialog(shown, allowed, ListenText(m_emptyListen), &m_assembly.form());
    // The clients come and go on their own: the state line follows them.
    dialog->followState([this] {
        // Asks server() again at each call: Start and Stop change the server while the dialog is
        // open, so `running` from above must not be captured here.
        return StartStopDialog::State{instrumentText(), server() != nullptr};
    });
    connect(dialog, &InstrumentDialog::startRequested, this, [this, dialog] { start(*dialog); });
    connect(dialog, &InstrumentDialog::stopRequested, this, &InstrumentFeature::stop);
    dialog->open();
}

// Both fields are parsed before anything changes: a typing error is told in the dialog, while the
// running server and the settings stay untouched.
void InstrumentFeature::start(InstrumentDialog& dialog) {
    ScpiListen listen = m_emptyListen;
    if (!dialog.listen().isEmpty()) {
        auto parsed = ParseScpiListen(dialog.listen());
        if (std::holds_alternative<QString>(parsed)) {
            dialog.showTrouble(
                QStringLiteral("\"%1\" is not %2").arg(dialog.listen(), ListenForm()));
            return;
        }
        listen = std::get<ScpiListen>(parsed);
    }
    // An empty field names no list: every client, as without --scpi-allow.
    auto allowParsed = dialog.allow().trimmed().isEmpty()
                           ? std::variant<ScpiAllowList, QString>(ScpiAllowList())
                           : ScpiAllowList::Parse(dialog.allow());
    if (const QString* why = std::get_if<QString>(&allowParsed)) {
        dialog.showTrouble(*why);
        return;
    }
    const ScpiAllowList allow = std::get<ScpiAllowList>(allowParsed);
    // Already there: its clients stay connected.
    const ScpiServer* running = server();
    if (!running || !(running->listening() == listen) || !(running->allowed() == allow)) {
        ProgramOptions options;
        options.scpi = listen;
        options.scpiAllow = allow;
        // Who may change something, how long a session may idle and the announcement: the
        // file's.
        options.scpiControl = m_settings.saved().scpi.control;
        // The whole saved section goes along, while the place and the allow list set above come
        // from the dialog.
        options.settings.scpi = m_settings.saved().scpi;
        QString error;
        // On failure `error` holds the reason for the dialog, and the return skips the saving.
        if (!ReplaceInstrument(m_assembly.outputs(), options, SiteTellingInto(m_assembly, error))) {
            dialog.showTrouble(error); // "cannot listen on 127.0.0.1:5025: Address already in use"
            return;
        }
        noticeOpenInstrument();
    }
    // Reached also when the server was already there, so a place it was started with that differs
    // from the saved one is saved now.
    save(listen, allow);
}

void InstrumentFeature::stop() {
    RemoveInstrument(m_assembly.outputs());
    // Not at the next start either; the allow list stays for the next time.
    save(std::nullopt, m_settings.saved().scpi.allow);
}

// Writes just the keys that differ; no place is written as an empty text.
void InstrumentFeature::save(const std::optional<ScpiListen>& listen, const ScpiAllowList& allow) {
    ScpiSettings& saved = m_settings.saved().scpi;
    QList<SettingChange> changes;
    if (listen != saved.listen)
        changes.append({QStringLiteral("scpi/listen"), listen ? ListenText(*listen) : QString()});
    if (!(allow == saved.allow))
        changes.append({QStringLiteral("scpi/allow"), allow.text()});
    if (!m_settings.save(changes))
        return;
    // The values in memory follow after the write succeeded. After a failed one they still differ
    // from what was asked, so the next save tries again.
    saved.listen = listen;
    saved.allow = allow;
}

} // namespace probe

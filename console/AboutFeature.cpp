/*
 * Puts the About text together afresh at each opening and shows it without blocking. open() calls
 * aboutText(), which checks the settings files on disk and asks the callback for the features'
 * lines at that moment, so the box shows how things stood when it opened.
 */
#include "console/AboutFeature.h"

#include "console/ConsoleAssembly.h"

#include <QFileInfo>
#include <QMessageBox>

namespace probe {

AboutFeature::AboutFeature(ConsoleAssembly& assembly, SettingsPaths paths, QString version,
                           std::function<QStringList()> featureLines)
    : m_assembly(assembly), m_paths(std::move(paths)), m_version(std::move(version)),
      m_featureLines(std::move(featureLines)) {}

QString AboutFeature::aboutText() const {
    QStringList lines{QStringLiteral("probe-console ") + m_version};
    const QString& user = m_paths.user;
    lines.append(QStringLiteral("Settings: ") + user +
                 (QFileInfo::exists(user) ? QString() : QStringLiteral(" (not written yet)")));
    // The system file is named only when it exists, whereas the user's path is always shown,
    // marked when there is no file yet.
    if (QFileInfo::exists(m_paths.system))
        lines.append(QStringLiteral("System defaults: ") + m_paths.system);
    lines.append(m_featureLines());
    return lines.join(QLatin1Char('\n'));
}

void AboutFeature::open() {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("About probe-console"),
                                aboutText(), QMessageBox::Ok, &m_assembly.form());
    box->setObjectName(QStringLiteral("AboutBox"));
    box->setTextFormat(Qt::PlainText);
    // show() returns at once and no pointer to the box is kept, so it has to delete itself on
    // closing; otherwise every opening would leave a box behind for as long as the form lives.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal); // the window stays in the operator's hands meanwhile
    box->show();
}

} // namespace probe

/*
 * Turns the two results of Corrections::Load into the site's two channels: a null result goes to
 * refused with its error, while entries in problems become a notice beside tables that stay in
 * use.
 */
#include "assembly/StartCorrections.h"

#include <QStringList>

namespace probe {

std::unique_ptr<Corrections> StartCorrections(const ProgramOptions& options,
                                              const OutputSite& site) {
    if (options.correctionsFolder.isEmpty())
        return nullptr;
    QStringList problems;
    QString error;
    std::unique_ptr<Corrections> corrections =
        Corrections::Load(options.correctionsFolder, problems, error);
    if (!corrections) {
        site.refused(error, Refusal::CannotOpen);
        return nullptr;
    }
    if (!problems.isEmpty())
        site.notice(QStringLiteral("These correction tables cannot be used; the readings of "
                                   "their probes stay the probes' own, marked uncal:\n") +
                    problems.join(QLatin1Char('\n')));
    // Set before the tables are handed out, so that the first one to apply can already tell that
    // it is overdue.
    corrections->setOverdueNotice(site.notice);
    return corrections;
}

} // namespace probe

/*
 * Prints a verdict line for each file in the order given and sums them up in the exit status.
 */
#include "cli/VerifyCommand.h"

#include "readings/ClosedRecording.h"

#include <QString>

namespace probe {

int VerifyCommand(const QStringList& files, std::FILE* out) {
    int status = 0;
    for (const QString& file : files) {
        const FileVerdict verdict = VerifyRecordingFile(file);
        const bool matches = verdict.check == FileCheck::Matches;
        const QString line = matches ? QStringLiteral("%1: OK\n").arg(file)
                                     : QStringLiteral("%1: FAILED: %2\n").arg(file, verdict.text);
        std::fputs(line.toLocal8Bit().constData(), out);
        // Never set back, so a later match cannot hide a failure; the remaining files are still
        // checked.
        if (!matches)
            status = 1;
    }
    std::fflush(out);
    return status;
}

} // namespace probe

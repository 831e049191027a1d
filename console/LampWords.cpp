/*
 * Turns the outcome of a read into tooltips on the panel that shows its address, found through the
 * slot in the shared device table. asking() puts a passing text on the lamp, which levelRead()
 * then replaces. A good read also passes through tellField(), which compares with m_field what the
 * field already shows and calls the form only for a difference.
 */
#include "console/LampWords.h"

#include "console/Form1.h"
#include "console/ThreeDPanel.h"

#include <QDateTime>

namespace probe {

namespace {

// A second in local time: "10:41:07".
QString ClockWords(std::int64_t second) {
    return QDateTime::fromSecsSinceEpoch(second).time().toString(QStringLiteral("HH:mm:ss"));
}

QString GoodReadWords(std::int64_t second) {
    return QStringLiteral("good read at ") + ClockWords(second);
}

} // namespace

void LampWords::asking(int slot) {
    m_form.pnlFlag(slot).setToolTip(QStringLiteral("asking"));
}

void LampWords::levelRead(const LevelRead& read) {
    if (read.address < 0 || read.address >= kDeviceEntries)
        return;
    // The address is checked before it indexes Devices, and the slot before it indexes the panel
    // arrays; a read without a panel ends here.
    const int slot = m_state.Devices[read.address].Slot;
    if (slot < 0 || slot >= kPanels)
        return;
    QString words;
    switch (read.status) {
    case ReadStatus::Good: {
        GoodWords& good = m_good[slot];
        const std::int64_t second =
            std::chrono::floor<std::chrono::seconds>(read.ended.time_since_epoch()).count();
        // Reads ended at 10:41:07.2 and 10:41:07.9 share one string. The empty test covers the
        // first read, as second starts at 0.
        if (good.words.isEmpty() || good.second != second)
            good = {second, GoodReadWords(second)};
        words = good.words;
        // The reason is added to the copy, so the kept clock words stay free of it.
        if (read.correction.calibration == Calibration::Uncal && m_corrections)
            words +=
                QStringLiteral(", uncal: ") + UncalWords(read, m_corrections->find(read.identity));
        if (m_corrections)
            tellField(slot, read);
        break;
    }
    // The field keeps the words of its last good read here.
    case ReadStatus::Failed:
        words = read.failCount > 1 ? QStringLiteral("failed read, %1 in a row").arg(read.failCount)
                                   : QStringLiteral("failed read");
        break;
    case ReadStatus::Off:
        words = QStringLiteral("switched off after %1 failed reads").arg(read.failCount);
        if (m_retryOff.count() > 0)
            words += QStringLiteral("; on again at ") +
                     ClockWords(std::chrono::floor<std::chrono::seconds>(
                                    (read.ended + m_retryOff).time_since_epoch())
                                    .count());
        break;
    }
    m_form.pnlFlag(slot).setToolTip(words);
}

void LampWords::tellField(int slot, const LevelRead& read) {
    // Needs m_corrections set; levelRead() tests it before calling.
    FieldWords now{CorrectionWords(read, m_corrections->find(read.identity)),
                   read.correction.calibration == Calibration::Uncal};
    FieldWords& shown = m_field[slot];
    if (now.words != shown.words)
        m_form.setPnlFieldToolTip(slot, now.words);
    if (now.marked != shown.marked)
        m_form.setPnlFieldMarked(slot, now.marked);
    shown = std::move(now);
}

void LampWords::scanEnded(const std::vector<ScannedProbe>&) {
    for (int slot = 0; slot < kPanels; ++slot) {
        FieldWords& shown = m_field[slot];
        if (!shown.words.isEmpty())
            m_form.setPnlFieldToolTip(slot, {});
        if (shown.marked)
            m_form.setPnlFieldMarked(slot, false);
        shown = {};
    }
}

} // namespace probe

/*
 * Reads a folder of correction tables once and turns each probe's raw reading into a corrected
 * one, or into the reason why it stays raw. Load makes one entry per file, holding either a table
 * or a refusal, and correct finds a probe's entry through entryOf, asks its table for the factor
 * and scales the reading. The word functions then put the stored Correction and the same entry
 * into text for the operator. The identity cache points into the file map, so that map must not
 * change once lookups have begun.
 */
#include "readings/Corrections.h"

#include "link/PlainText.h"
#include "link/SmallFile.h"
#include "readings/ReadingText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace probe {

namespace {

// A table is a few kilobytes; a file of more is no table.
constexpr qint64 kLargestTable = 1024 * 1024;

QString Why(const SmallFile& file) {
    switch (file.outcome) {
    case SmallFile::Outcome::Read:
        return {};
    case SmallFile::Outcome::Missing:
        return QStringLiteral("it is gone");
    case SmallFile::Outcome::CannotOpen:
        return QString::fromLocal8Bit(std::strerror(file.error));
    case SmallFile::Outcome::Folder:
        return QStringLiteral("it is a folder");
    case SmallFile::Outcome::NotAFile:
        return QStringLiteral("it is %1, not a file").arg(file.kind);
    case SmallFile::Outcome::TooLarge:
        return QStringLiteral("it holds more than %1 bytes").arg(kLargestTable);
    }
    return {};
}

// The entry comes back with either a table or a non-empty refusal, never both; Load tells the two
// apart by the refusal alone.
Corrections::Entry ReadEntry(const QString& path) {
    Corrections::Entry entry;
    entry.path = path;
    const SmallFile file = ReadSmallFile(path, kLargestTable);
    if (file.outcome != SmallFile::Outcome::Read) {
        entry.refusal = QStringLiteral("%1: cannot be read: %2").arg(PlainText(path), Why(file));
        return entry;
    }
    auto parsed = CorrectionTable::Parse(file.bytes);
    if (auto* refusal = std::get_if<CorrectionTable::Refusal>(&parsed)) {
        const QString where = refusal->line > 0
                                  ? QStringLiteral("%1:%2").arg(PlainText(path)).arg(refusal->line)
                                  : PlainText(path);
        entry.refusal = where + QStringLiteral(": ") + refusal->why;
        return entry;
    }
    entry.table = std::get<CorrectionTable>(std::move(parsed));
    return entry;
}

// The most of a certificate's text that a tooltip shows: a line of it, not a screen.
constexpr qsizetype kLongestCertificateShown = 80;

// `text` cut to at most `most` characters, the last of them an ellipsis where it is cut (never
// between the two halves of a character beyond 16 bits).
QString Elided(const QString& text, qsizetype most) {
    if (text.size() <= most)
        return text;
    // One place goes to the ellipsis: 81 characters with a most of 80 keep 79, or 78 when the 79th
    // is the first half of a pair.
    qsizetype kept = most - 1;
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.first(kept) + QChar(0x2026);
}

QString FactorText(double db) {
    // A minus comes with the number, but a plus has to be added: 2.184 gives "+2.184 dB", -0.5
    // gives "-0.500 dB".
    return (db >= 0 ? QStringLiteral("+") : QString()) + QString::number(db, 'f', 3) +
           QStringLiteral(" dB");
}

} // namespace

std::unique_ptr<Corrections> Corrections::Load(const QString& folder, QStringList& problems,
                                               QString& error) {
    const QDir dir(folder);
    // Listing a folder that does not exist just gives no names, which would look like a folder
    // without tables.
    if (!QFileInfo(folder).isDir()) {
        error = QStringLiteral("Cannot read the correction tables in %1: it is not a folder")
                    .arg(PlainText(folder));
        return nullptr;
    }
    // Read permission lets the names be listed, execute permission lets the files under them be
    // opened; both are needed.
    if (!QFileInfo(folder).isReadable() || !QFileInfo(folder).isExecutable()) {
        error = QStringLiteral("Cannot read the correction tables in %1: permission denied")
                    .arg(PlainText(folder));
        return nullptr;
    }
    QHash<QString, Entry> files;
    // Folders, FIFOs, devices, sockets and links to nothing named like a table are listed too,
    // to be refused by their type (unopened) rather than pass for no table at all.
    const QDir::Filters named =
        QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive;
    for (const QString& name : dir.entryList({QStringLiteral("*.csv")}, named, QDir::Name)) {
        Entry entry = ReadEntry(dir.filePath(name));
        if (!entry.refusal.isEmpty())
            problems << entry.refusal;
        // Refused entries are kept too, so that correct can report Refused instead of treating the
        // probe as one without a table.
        files.insert(name, std::move(entry));
    }
    error.clear();
    return std::make_unique<Corrections>(std::move(files));
}

Corrections::Entry* Corrections::entryOf(const QString& identity) {
    const auto known = m_byIdentity.constFind(identity);
    if (known != m_byIdentity.cend())
        return *known;
    // m_files does not change after the start, so its entries stay where they are.
    const auto file = m_files.find(CorrectionFileName(identity));
    Entry* entry = file == m_files.end() ? nullptr : &*file;
    // A miss is remembered as null, so later reads of a probe without a table cost one lookup.
    // Identities that give the same file name, such as "A/1" and "A_1", share one entry and thus
    // its overdue notice.
    m_byIdentity.insert(identity, entry);
    return entry;
}

Correction Corrections::correct(const QString& identity, float raw, const ReadContext& context,
                                std::chrono::system_clock::time_point ended, float& reading) {
    // Set first, so that every early return below leaves the raw value in place.
    reading = raw;
    Entry* entry = entryOf(identity);
    if (!entry)
        return {};
    Correction correction;
    // Uncal holds until every check has passed; the early returns only add their reason. A refused
    // table is reported before a missing frequency.
    correction.calibration = Calibration::Uncal;
    correction.raw = raw;
    if (!entry->table) {
        correction.reason = UncalReason::Refused;
        return correction;
    }
    if (!context.frequencyHz) {
        correction.reason = UncalReason::NoFrequency;
        return correction;
    }
    const CorrectionTable::Factor factor = entry->table->factorAt(*context.frequencyHz);
    switch (factor.where) {
    case CorrectionTable::Where::Below:
        correction.reason = UncalReason::BelowTable;
        return correction;
    case CorrectionTable::Where::Above:
        correction.reason = UncalReason::AboveTable;
        return correction;
    case CorrectionTable::Where::Inside:
        break;
    }
    // Narrowed before use, so that the factor stored in the correction is exactly the one applied
    // to the reading.
    const float factorDb = static_cast<float>(factor.db);
    const float corrected = CorrectedReading(raw, factorDb);
    // A finite raw value can still overflow: 1e38 at +20 dB would be 1e39, beyond a float's
    // largest, about 3.4e38.
    if (!std::isfinite(corrected)) {
        correction.reason = UncalReason::NotFinite;
        return correction;
    }
    correction.calibration = Calibration::Applied;
    correction.factorDb = factorDb;
    reading = corrected;
    // A null date sorts before every real one, so without the validity check a table that names no
    // due date would count as overdue.
    if (!entry->overdueTold && entry->table->due().isValid())
        tellOverdue(*entry, ended);
    return correction;
}

void Corrections::tellOverdue(Entry& entry, std::chrono::system_clock::time_point ended) {
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(ended.time_since_epoch()).count();
    // The local calendar date on which the read ended. The due day itself is still in time: due
    // 2027-11-02, told from 2027-11-03 on.
    const QDate today = QDateTime::fromMSecsSinceEpoch(ms).date();
    if (today <= entry.table->due())
        return;
    // Set even when no notice is installed, as CorrectionWords also goes by it to show the due
    // date.
    entry.overdueTold = true;
    if (m_overdue)
        m_overdue(QStringLiteral("The correction table %1 was due for calibration on %2; its "
                                 "factors still apply.")
                      .arg(PlainText(entry.path), entry.table->due().toString(Qt::ISODate)));
}

// Gives the key under which Load filed the table: " FT71W/0102 " becomes "FT71W_0102.csv". Without
// the early return, a blank identity would ask for ".csv".
QString CorrectionFileName(const QString& identity) {
    QString name = identity.trimmed();
    if (name.isEmpty())
        return {};
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return name + QStringLiteral(".csv");
}

// Twenty dB is a factor of ten, as for field amplitudes: +20 dB multiplies by 10, -20 dB by 0.1.
// The sum is done in double and narrowed at the end.
float CorrectedReading(float raw, float factorDb) {
    return static_cast<float>(static_cast<double>(raw) *
                              std::pow(10.0, static_cast<double>(factorDb) / 20.0));
}

// Goes by the reason alone and does not look at the calibration, so it is meant for Uncal reads,
// as CorrectionWords calls it.
QString UncalWords(const LevelRead& read, const Corrections::Entry* entry) {
    if (!entry)
        return {};
    switch (read.correction.reason) {
    case UncalReason::NoFrequency:
        return QStringLiteral("no frequency set");
    case UncalReason::BelowTable:
    case UncalReason::AboveTable:
        if (!entry->table || !read.context.frequencyHz)
            return {};
        return QStringLiteral("%1 is %2 its table (%3 to %4)")
            .arg(FrequencyText(*read.context.frequencyHz),
                 read.correction.reason == UncalReason::BelowTable ? QStringLiteral("below")
                                                                   : QStringLiteral("above"),
                 FrequencyText(entry->table->lowestHz()), FrequencyText(entry->table->highestHz()));
    case UncalReason::Refused:
        return QStringLiteral("its table %1 cannot be used")
            .arg(PlainText(QFileInfo(entry->path).fileName()));
    case UncalReason::NotFinite:
        return QStringLiteral("its factor makes no finite field of this reading");
    }
    return {};
}

QString CorrectionWords(const LevelRead& read, const Corrections::Entry* entry) {
    if (read.status != ReadStatus::Good || !entry)
        return {};
    switch (read.correction.calibration) {
    case Calibration::None:
        return {};
    case Calibration::Uncal:
        return QStringLiteral("uncal: ") + UncalWords(read, entry);
    case Calibration::Applied:
        break;
    }
    QString words = FactorText(read.correction.factorDb) + QStringLiteral(" at ") +
                    FrequencyText(read.context.frequencyHz.value_or(0));
    // Applied is only set by correct after it found a table and a frequency, so both exist here,
    // provided that the entry is the one the read was corrected with.
    const CorrectionTable& table = *entry->table;
    words += table.certificate().isEmpty()
                 ? QStringLiteral(", table ") + PlainText(QFileInfo(entry->path).fileName())
                 : QStringLiteral(", certificate ") +
                       Elided(PlainText(table.certificate()), kLongestCertificateShown);
    // correct sets the flag before it returns, so the first overdue read already shows the date.
    if (entry->overdueTold)
        words += QStringLiteral(", due %1").arg(table.due().toString(Qt::ISODate));
    return words;
}

} // namespace probe

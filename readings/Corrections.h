#pragma once

#include "readings/CorrectionTable.h"
#include "readings/LevelRead.h"
#include "readings/ReadContext.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace probe {

// The correction tables of one folder (--corrections, [corrections] folder=): one CSV per probe
// (CorrectionTable.h), named after the probe's identity as its panel shows it (CorrectionFileName).
// Read once, when the program starts; the read cycle asks it for every good read of a probe.
// One thread only: the polling thread (in the console, the window's).
class Corrections {
  public:
    // One probe's file: its table, or why it cannot be used.
    struct Entry {
        QString path;
        std::optional<CorrectionTable> table;
        QString refusal; // "PATH:LINE: why" (or "PATH: why") when refused
        bool overdueTold = false;
    };

    // Every table of `folder` ("*.csv"). A file that cannot be read or is no table is kept as
    // refused, and its problem is added to `problems`, with its file and line. Null, with
    // `error` saying why, when the folder itself cannot be read.
    static std::unique_ptr<Corrections> Load(const QString& folder, QStringList& problems,
                                             QString& error);
    // From tables already read (the tests and benchmarks).
    explicit Corrections(QHash<QString, Entry> byFileName) : m_files(std::move(byFileName)) {}

    // Told once per table, the first time it applies after its due date.
    void setOverdueNotice(std::function<void(const QString&)> tell) { m_overdue = std::move(tell); }

    // The file of the probe with this identity; null when the folder holds none.
    const Entry* find(const QString& identity) { return entryOf(identity); }

    // What the probe's table makes of its good read `raw` in `context`, which ended at `ended`:
    // `reading` is the corrected field where the table gives a factor at the context's
    // frequency, and the probe's own reading where it gives none or where the corrected field
    // would not be finite (the correction then says why, and the read is never Applied), or where
    // the probe has no table.
    Correction correct(const QString& identity, float raw, const ReadContext& context,
                       std::chrono::system_clock::time_point ended, float& reading);

  private:
    Entry* entryOf(const QString& identity);
    void tellOverdue(Entry& entry, std::chrono::system_clock::time_point ended);

    QHash<QString, Entry> m_files;       // by file name
    QHash<QString, Entry*> m_byIdentity; // the identities asked so far
    std::function<void(const QString&)> m_overdue;
};

// The file name of a probe's table: its identity trimmed, with "/" and control characters as
// "_", and ".csv" ("FT71W 0102.csv"); empty for a probe without an identity.
QString CorrectionFileName(const QString& identity);

// The corrected field: raw x 10^(factorDb / 20).
float CorrectedReading(float raw, float factorDb);

// What the table did to a read, in the operator's words, for the panel's tooltip: "+2.184 dB at
// 200 MHz, certificate 2026-1187" (a certificate of more than 80 characters cut to 79 and "…"),
// or why it is uncalibrated, "uncal: no frequency set"; empty
// for a read without a table or a failed read.
QString CorrectionWords(const LevelRead& read, const Corrections::Entry* entry);
// Why an uncalibrated read is so: "no frequency set", "6 GHz is above its table (80 MHz to
// 1 GHz)", "its table FT71W 0102.csv cannot be used", "its factor makes no finite field of this
// reading".
QString UncalWords(const LevelRead& read, const Corrections::Entry* entry);

} // namespace probe

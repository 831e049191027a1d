#pragma once

#include "readings/LevelRead.h"
#include "values/RecordPolicy.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QTimeZone>

namespace probe {

// A recording is CSV as RFC 4180 has it, in UTF-8: fields split by commas, a field that holds a
// comma, a quote, CR or LF in quotes with its quotes doubled, and every line ending in CRLF. CRLF
// because that is the line end the format names and every CSV reader (spreadsheets, Python's csv,
// pandas, Telegraf) takes it; a line-based tool cannot split these files safely anyway, as a
// quoted text may hold a line end of its own.
//
// The identity comes from the probe: it is written as plain text (control characters as escapes
// such as "\x1b", PlainText.h), and a cell that a spreadsheet would run as a formula gets an
// apostrophe in front ("=1+1" is written '=1+1). The reading and every other field stay exactly
// as they are: "-0.25" is a number.
//
// The Excel profile is what a spreadsheet in a locale with a decimal comma (German, French)
// opens as columns of numbers: a UTF-8 byte-order mark in front of the header (so that "µ" reads
// as µ), ";" between fields, a decimal comma in the reading, and the time in the local zone with
// a space for the "T" and no zone ("2026-12-15 11:41:07,123"), which such a spreadsheet takes
// for a date and time. No "sep=" line: with one, Excel ignores the byte-order mark. Everything
// else (quotes, CRLF, the identity's guard) is as in the default.

// The first line of a new recording in the default profile: the read's six columns, then its
// test context and what its probe's correction table did (empty where unset).
inline constexpr char kCsvHeader[] = "time,address,identity,reading,unit,status,frequency_hz,"
                                     "polarisation,point,forward_dbm,raw_reading,factor_db\r\n";
// The first line of the recordings written before the context came: a file that starts with it
// (in either profile) is never given rows of the new columns (CsvRecorder).
inline constexpr char kSixColumnCsvHeader[] = "time,address,identity,reading,unit,status\r\n";

inline constexpr char kCsvLineEnd[] = "\r\n";

inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// How the rows are written: the profile, and the zone of the Excel profile's local times.
struct CsvFormat {
    RecordProfile profile = RecordProfile::Rfc4180;
    QTimeZone zone = QTimeZone::utc();

    QChar separator() const {
        return profile == RecordProfile::Excel ? QLatin1Char(';') : QLatin1Char(',');
    }
};

// What a new file of the profile starts with: the byte-order mark (Excel) and the header.
QByteArray CsvFileStart(RecordProfile profile);

// A field as CSV has it: in quotes, its quotes doubled, when it holds the separator, a quote, CR
// or LF.
QString CsvField(const QString& text, QChar separator = QLatin1Char(','));

// A text cell from outside as plain text, and, when a spreadsheet would take it for a formula (it
// starts with "=", "+", "-" or "@"), with an apostrophe in front: the spreadsheet then shows the
// text as it came. A tab or CR in front, which some spreadsheets also skip, is already an escape
// ("\x09"). Not yet quoted: CsvField does that.
QString CsvTextCell(const QString& text);

// One read as one line, line end included:
// "2026-12-15T10:41:07.123Z,03,FT71W 0303,12.5,V/m,good,,,,,,\r\n", with a context and a
// correction "...,13.75,V/m,good,200000000,H,A1,30.5,12.5,0.828\r\n", and in the Excel profile
// "2026-12-15 11:41:07,123;03;FT71W 0303;12,5;V/m;good;;;;;;\r\n" (every number with a decimal
// comma). A failed read has no reading; raw_reading is the probe's own reading of a good read
// whose probe has a table; factor_db the factor applied; status "uncal" where the table gave
// none.
QByteArray CsvRow(const LevelRead& read, const CsvFormat& format = {});

// What a file of the profile starts with when it was written before the test context: the
// six-column header (after the byte-order mark in the Excel profile).
QByteArray SixColumnFileStart(RecordProfile profile);

} // namespace probe

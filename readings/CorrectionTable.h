#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>

#include <variant>
#include <vector>

namespace probe {

// How a factor between two rows of a table is found: in dB against log10 of the frequency (as
// certificates are plotted and meant), or against the frequency itself where the table says so.
enum class Interpolation { Log, Linear };

// One probe's correction factors against frequency, from its calibration certificate:
//
//   # certificate: 2026-1187            (any "# key: value" line; these four are read)
//   # calibrated: 2026-11-02
//   # due: 2027-11-02
//   # interpolation: log                (or linear; log when not said)
//   frequency_hz,factor_db              (a header line, optional)
//   80000000,1.92
//   200000000,2.184
//
// "#" lines are comments; blank lines are left out; a byte-order mark, CRLF and blanks around a
// field are taken. Rows are two numbers, "." as the decimal point, the frequency in Hz above 0,
// in ascending order, at least two. The corrected field is raw x 10^(factor_db / 20).
//
// A spectrum analyser's amplitude-correction export is read as well: a header of "key,value"
// lines ("Frequency Unit,MHz", "Frequency Interpolation,Logarithmic" or "Linear"; others are left
// aside), "DATA" on a line of its own, then the pairs, the frequency in that unit.
class CorrectionTable {
  public:
    struct Row {
        double frequencyHz;
        double factorDb;
    };
    // Why a text is no table: the line (from 1; 0 for the table as a whole) and what is wrong.
    struct Refusal {
        int line = 0;
        QString why;
    };

    // The table in `text`, or why it cannot be used.
    static std::variant<CorrectionTable, Refusal> Parse(QByteArrayView text);

    // Where a frequency lies against the table, and the factor there (Inside only): at a row,
    // that row's; between two, interpolated. Outside the table there is no factor (no clamp to
    // the nearest row).
    enum class Where { Inside, Below, Above };
    struct Factor {
        Where where = Where::Inside;
        double db = 0;
    };
    Factor factorAt(double frequencyHz) const;

    const std::vector<Row>& rows() const { return m_rows; }
    double lowestHz() const { return m_rows.front().frequencyHz; }
    double highestHz() const { return m_rows.back().frequencyHz; }
    Interpolation interpolation() const { return m_interpolation; }
    const QString& certificate() const { return m_certificate; } // empty: not said
    QDate calibrated() const { return m_calibrated; }            // null: not said
    QDate due() const { return m_due; }                          // null: not said

  private:
    CorrectionTable() = default;
    static std::variant<CorrectionTable, Refusal> ParseOwn(const QList<QByteArray>& lines);
    static std::variant<CorrectionTable, Refusal>
    ParseAnalyserExport(const QList<QByteArray>& lines);

    std::vector<Row> m_rows;
    Interpolation m_interpolation = Interpolation::Log;
    QString m_certificate;
    QDate m_calibrated;
    QDate m_due;
};

} // namespace probe

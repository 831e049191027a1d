// A probe's correction table: the factor at rows, between them (log and linear, against values
// worked out apart from the code), outside them; what a table may hold; and every table that
// cannot be used, refused with its line.
#include "readings/CorrectionTable.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

// Turns a text that must parse into its table. Parse returns either a table or a refusal. A
// refusal is reported here with its line and reason, and the std::get that follows then throws,
// which ends the test instead of letting it go on without a table.
CorrectionTable Table(const char* text) {
    auto parsed = CorrectionTable::Parse(text);
    if (const auto* refusal = std::get_if<CorrectionTable::Refusal>(&parsed))
        ADD_FAILURE() << "refused at line " << refusal->line << ": " << refusal->why.toStdString();
    return std::get<CorrectionTable>(std::move(parsed));
}

// The same three rows as kLinear, with no interpolation line, so the default applies. A difference
// between the two tables' factors comes from the interpolation alone.
constexpr char kLog[] = "80000000,1.0\n200000000,2.184\n1000000000,-0.5\n";
constexpr char kLinear[] = "# interpolation: linear\n80e6,1.0\n200e6,2.184\n1e9,-0.5\n";

// The expected factors were worked out with a calculator from the rows: log is
// d0 + (log10 f - log10 f0) / (log10 f1 - log10 f0) x (d1 - d0), linear the same in f.
TEST(CorrectionTable, TheFactorAtARowBetweenRowsAndOutside) {
    using Where = CorrectionTable::Where;
    // A db of 0 in a case outside the table only fills the field; the loop compares db just where
    // the frequency is inside.
    struct Case {
        const char* what;
        const char* table;
        double hz;
        Where where;
        double db;
    };
    // At 100 MHz, linear: 20 of the 120 MHz between the rows is 1/6, so 1.0 + 1.184 / 6 = 1.19733.
    // Log: log10(100/80) / log10(200/80) = 0.24353, so 1.0 + 0.24353 x 1.184 = 1.28834. The
    // frequencies 1 Hz outside the first and last row must already count as below and above, while
    // the rows themselves are inside.
    const Case cases[] = {
        {"first row", kLog, 80e6, Where::Inside, 1.0},
        {"a row inside", kLog, 200e6, Where::Inside, 2.184},
        {"last row", kLog, 1e9, Where::Inside, -0.5},
        {"log, rising", kLog, 100e6, Where::Inside, 1.28833857591862},
        {"log, falling", kLog, 500e6, Where::Inside, 0.6559358818689875},
        {"log, at the geometric mean: halfway", kLog, 126491106.40683, Where::Inside, 1.592},
        {"linear, rising", kLinear, 100e6, Where::Inside, 1.1973333333333334},
        {"linear, falling", kLinear, 500e6, Where::Inside, 1.1775},
        {"linear, a row", kLinear, 200e6, Where::Inside, 2.184},
        {"just below: no clamp to the first row", kLog, 79'999'999, Where::Below, 0},
        {"far below", kLog, 9e3, Where::Below, 0},
        {"just above: no clamp to the last row", kLog, 1'000'000'001, Where::Above, 0},
        {"linear, above", kLinear, 6e9, Where::Above, 0},
        {"the furthest factors taken", "80e6,100\n1e9,-100\n", 80e6, Where::Inside, 100},
    };
    for (const Case& c : cases) {
        const CorrectionTable::Factor factor = Table(c.table).factorAt(c.hz);
        EXPECT_EQ(factor.where, c.where) << c.what;
        if (c.where == Where::Inside) {
            // The factors are doubles, so the tolerance is only there for rounding; it is far
            // tighter than the gap between the log and the linear result.
            EXPECT_NEAR(factor.db, c.db, 1e-9) << c.what;
        }
    }
}

// One text gathers the variations a reader must take: a byte order mark, CRLF line ends, a free
// comment, a key it has no field for, no blank after "#" or ":", capitals, an empty line, blanks
// and tabs around fields, an exponent and a plus sign.
TEST(CorrectionTable, ReadsTheMetadataTheHeaderAndTheWaysFilesAreWritten) {
    const CorrectionTable table = Table("\xEF\xBB\xBF# FT71W 0102, calibrated by the lab\r\n"
                                        "# Certificate: 2026-1187 \r\n"
                                        "#calibrated:2026-11-02\r\n"
                                        "# due: 2027-11-02\r\n"
                                        "# interpolation: LINEAR\r\n"
                                        "# operator: J. Doe\r\n"
                                        "\r\n"
                                        " Frequency_Hz , Factor_dB \r\n"
                                        "8e7,+1.5\r\n"
                                        "\t200000000 ,\t-2.25\r\n");
    // The blank before the line end in the file is not part of the certificate.
    EXPECT_EQ(table.certificate(), "2026-1187");
    EXPECT_EQ(table.calibrated(), QDate(2026, 11, 2));
    EXPECT_EQ(table.due(), QDate(2027, 11, 2));
    EXPECT_EQ(table.interpolation(), Interpolation::Linear);
    // Fatal on a mismatch, because the next lines index the rows.
    ASSERT_EQ(table.rows().size(), 2u);
    // Exact comparison works here: 80e6, 1.5 and -2.25 have exact binary values, so reading them
    // leaves no rounding.
    EXPECT_EQ(table.rows()[0].frequencyHz, 80e6);
    EXPECT_EQ(table.rows()[0].factorDb, 1.5);
    EXPECT_EQ(table.rows()[1].factorDb, -2.25);

    // Without metadata the certificate is empty and the due date invalid, which is how a caller
    // tells that the table gave none.
    const CorrectionTable bare = Table(kLog);
    EXPECT_EQ(bare.interpolation(), Interpolation::Log) << "log unless the table says";
    EXPECT_TRUE(bare.certificate().isEmpty());
    EXPECT_FALSE(bare.due().isValid());
    // The rows must ascend, so the lowest and highest frequency are those of the first and the
    // last row.
    EXPECT_EQ(bare.lowestHz(), 80e6);
    EXPECT_EQ(bare.highestHz(), 1e9);
}

// A spectrum analyser's amplitude-correction export: its header's frequency unit and
// interpolation, the pairs after DATA.
TEST(CorrectionTable, ReadsASpectrumAnalysersAmplitudeCorrectionExport) {
    // The rows of kLinear in MHz: 80 becomes 80e6 Hz and 1000 becomes 1e9 Hz, so the factor at 100
    // MHz must come out as it does for kLinear.
    const CorrectionTable mhz = Table("Amplitude Correction\r\n"
                                      "Description,FT71W 0102\r\n"
                                      "Frequency Unit,MHz\r\n"
                                      "Frequency Interpolation,Linear\r\n"
                                      "Amplitude Interpolation,Linear\r\n"
                                      "DATA\r\n"
                                      "80,1.0\r\n"
                                      "200,2.184\r\n"
                                      "1000,-0.5\r\n");
    EXPECT_EQ(mhz.interpolation(), Interpolation::Linear);
    ASSERT_EQ(mhz.rows().size(), 3u);
    EXPECT_EQ(mhz.lowestHz(), 80e6);
    EXPECT_EQ(mhz.highestHz(), 1e9);
    EXPECT_NEAR(mhz.factorAt(100e6).db, 1.1973333333333334, 1e-9);

    // "HZ" shows that the unit's case does not matter. The two rows around 100 MHz are those of
    // kLog, so the factor is the same as there; the third row plays no part in it.
    const CorrectionTable hz = Table("Transducer\nFrequency Unit,HZ\n"
                                     "Frequency Interpolation,Logarithmic\nDATA\n"
                                     "80000000,1.0\n200000000,2.184\n");
    EXPECT_EQ(hz.interpolation(), Interpolation::Log);
    EXPECT_NEAR(hz.factorAt(100e6).db, 1.28833857591862, 1e-9);

    struct Case {
        const char* text;
        int line;
        const char* why;
    };
    const Case refused[] = {
        {"Amplitude Correction\nFrequency Unit,THz\nDATA\n1,1\n2,2\n", 2,
         "Frequency Unit \"THz\" is none of Hz, kHz, MHz, GHz"},
        {"Amplitude Correction\nFrequency Interpolation,Cubic\nDATA\n1,1\n2,2\n", 2,
         "Frequency Interpolation \"Cubic\" is neither Logarithmic nor Linear"},
        {"Amplitude Correction\nFrequency Unit,MHz\nDATA\n200,1\n80,2\n", 5,
         "80000000 Hz is below 200000000 Hz of line 4: the rows must ascend in frequency"},
        {"Amplitude Correction\nDATA\n80,1\n", 0, "holds one row; a table needs at least two"},
    };
    for (const Case& c : refused) {
        auto parsed = CorrectionTable::Parse(c.text);
        const auto* refusal = std::get_if<CorrectionTable::Refusal>(&parsed);
        // Fatal when the text was accepted, since the refusal is dereferenced next.
        ASSERT_TRUE(refusal) << c.text;
        EXPECT_EQ(refusal->line, c.line) << c.text;
        EXPECT_EQ(refusal->why, QString::fromLatin1(c.why)) << c.text;
    }
}

TEST(CorrectionTable, ATableThatCannotBeUsedIsRefusedWithItsLine) {
    struct Case {
        const char* what;
        const char* text;
        int line;
        const char* why;
    };
    const Case cases[] = {
        {"not ascending", "# x\n80e6,1\n200e6,2\n100e6,3\n", 4,
         "100000000 Hz is below 200000000 Hz of line 3: the rows must ascend in frequency"},
        {"a duplicate", "80e6,1\n\n80000000,2\n", 3, "80000000 Hz again: line 1 has it already"},
        {"a word that is not a number", "80e6,1\n200e6,two\n", 2,
         "factor_db \"two\" is not a number"},
        {"a frequency that is not one", "80 MHz,1\n200e6,2\n", 1,
         "frequency_hz \"80 MHz\" is not a frequency in Hz"},
        {"zero Hz", "0,1\n200e6,2\n", 1, "frequency_hz \"0\" is not a frequency in Hz"},
        {"not finite", "80e6,inf\n200e6,2\n", 1, "factor_db \"inf\" is not a number"},
        {"a decimal comma", "80e6;1,5\n200e6;2\n", 1,
         "frequency_hz \"80e6;1\" is not a frequency in Hz"},
        {"three fields", "80e6,1,0.1\n", 1, "3 fields where a row has two: frequency_hz,factor_db"},
        {"one field", "80e6\n", 1, "1 fields where a row has two: frequency_hz,factor_db"},
        {"the header after a row", "80e6,1\nfrequency_hz,factor_db\n", 2,
         "frequency_hz \"frequency_hz\" is not a frequency in Hz"},
        {"one row", "# one\n80e6,1\n", 0, "holds one row; a table needs at least two"},
        {"no row", "# nothing\nfrequency_hz,factor_db\n", 0,
         "holds no row; a table needs at least two"},
        {"an empty file", "", 0, "holds no row; a table needs at least two"},
        {"another interpolation", "# interpolation: cubic\n80e6,1\n200e6,2\n", 1,
         "interpolation \"cubic\" is neither log nor linear"},
        {"a due date that is none", "# due: 2027-13-01\n80e6,1\n200e6,2\n", 1,
         "due \"2027-13-01\" is not a date such as 2026-11-02"},
        {"a calibration date written otherwise", "# calibrated: 2.11.2026\n80e6,1\n200e6,2\n", 1,
         "calibrated \"2.11.2026\" is not a date such as 2026-11-02"},
        {"a factor far beyond a probe's", "80e6,1e308\n1e9,1e308\n", 1,
         "factor_db \"1e308\" is beyond 100 dB either way"},
        {"a factor no single precision holds", "80e6,1\n1e9,-1e39\n", 2,
         "factor_db \"-1e39\" is beyond 100 dB either way"},
        {"just beyond", "80e6,1\n1e9,+100.001\n", 2,
         "factor_db \"+100.001\" is beyond 100 dB either way"},
        {"an analyser's export too", "Frequency Unit,MHz\nDATA\n80,400\n1000,0\n", 3,
         "factor_db \"400\" is beyond 100 dB either way"},
        {"control bytes are shown, not sent", "80e6,\x1b[2J\n200e6,2\n", 1,
         "factor_db \"\\x1b[2J\" is not a number"},
    };
    for (const Case& c : cases) {
        auto parsed = CorrectionTable::Parse(c.text);
        const auto* refusal = std::get_if<CorrectionTable::Refusal>(&parsed);
        ASSERT_TRUE(refusal) << c.what;
        EXPECT_EQ(refusal->line, c.line) << c.what;
        // The whole message is compared, so a change to its wording in the parser has to be made
        // here too.
        EXPECT_EQ(refusal->why, QString::fromLatin1(c.why)) << c.what;
    }
}

} // namespace

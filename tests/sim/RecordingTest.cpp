// Recordings read back for a replay: the console's default profile and its spreadsheet profile,
// columns by name, and what is refused with its line.
#include "sim/Recording.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace probesim;

namespace {

// 2026-12-15T10:41:07Z in microseconds since 1970.
constexpr std::int64_t kAt = 1'797'331'267'000'000LL;

TEST(RecordedTime, IsReadInEveryShapeTheProfilesWrite) {
    // A time without a zone is taken as it stands, as if it were UTC: 10:41:07,123 gives the same
    // instant as 10:41:07.123Z. An offset is taken off, so 11:41 at +01:00 is 10:41 too. A missing
    // second, month 13, a point without digits and text behind the time give no value.
    const std::pair<const char*, std::optional<std::int64_t>> table[] = {
        {"2026-12-15T10:41:07.123Z", kAt + 123'000},
        {"2026-12-15T10:41:07Z", kAt},
        {"2026-12-15 10:41:07,123", kAt + 123'000}, // local time, decimal comma
        {"2026-12-15 10:41:07.5", kAt + 500'000},
        {"2026-12-15T11:41:07.123+01:00", kAt + 123'000},
        {"2026-12-15T09:41:07.123-01:00", kAt + 123'000},
        {"1970-01-01T00:00:00.000Z", 0},
        {"2024-02-29T00:00:00Z", 1'709'164'800'000'000LL},
        {"2026-12-15T10:41", std::nullopt},
        {"2026-13-15T10:41:07Z", std::nullopt},
        {"2026-12-15T10:41:07.Z", std::nullopt},
        {"2026-12-15T10:41:07.1 UTC", std::nullopt},
        {"yesterday", std::nullopt},
    };
    // Both sides are optionals, so a refused text must give nullopt and not just a wrong number.
    for (const auto& [text, us] : table)
        EXPECT_EQ(parseRecordedTime(text), us) << text;
}

// For the tests that need only the reads. The count of rows cut short is lost here, so the test of
// those calls parseRecording itself.
std::vector<RecordedRead> reads(std::string_view text) {
    return parseRecording(text, "run.csv").reads;
}

TEST(Recording, ReadsTheDefaultProfile) {
    // The second row has a quoted identity with a comma and doubled quotes in it. The next two
    // tell an apostrophe set before a formula from one that belongs to the identity.
    const auto r = reads("time,address,identity,reading,unit,status\r\n"
                         "2026-12-15T10:41:07.000Z,03,FT71W 0303,12.5,V/m,good\r\n"
                         "2026-12-15T10:41:07.250Z,07,\"FT71W, \"\"7\"\"\",,V/m,failed\r\n"
                         "2026-12-15T10:41:07.500Z,07,'=1+1,-0.25,V/m,good\r\n"
                         "2026-12-15T10:41:07.750Z,7,'quoted,NaN,V/m,good\r\n"
                         "2026-12-15T10:41:08.000Z,03,FT71W 0303,,V/m,off\r\n");
    const std::vector<RecordedRead> expected{
        {kAt, 3, "FT71W 0303", 12.5f, 2},
        {kAt + 250'000, 7, "FT71W, \"7\"", std::nullopt, 3},
        {kAt + 500'000, 7, "=1+1", -0.25f, 4}, // the spreadsheet's apostrophe is the console's
        {kAt + 750'000, 7, "'quoted", std::nullopt, 5},
        {kAt + 1'000'000, 3, "FT71W 0303", std::nullopt, 6},
    };
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(r.size(), expected.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].timeUs, expected[i].timeUs) << i;
        EXPECT_EQ(r[i].address, expected[i].address) << i;
        EXPECT_EQ(r[i].identity, expected[i].identity) << i;
        EXPECT_EQ(r[i].line, expected[i].line) << i;
        if (i != 3) {
            EXPECT_EQ(r[i].reading, expected[i].reading) << i;
        }
    }
    // NaN is a reading that was taken, unlike the empty field of a failed read, so there has to be
    // a value here.
    ASSERT_TRUE(r[3].reading);
    EXPECT_TRUE(std::isnan(*r[3].reading));
}

TEST(Recording, ReadsTheSpreadsheetProfileAndLaterColumnsInAnyOrder) {
    // The byte-order mark stands right before the first column name, so "status" is found only if
    // the mark is skipped. With ";" between the fields, a decimal comma needs no quotes.
    const auto r = reads("\xEF\xBB\xBF"
                         "status;identity;reading;time;address;frequency_hz;unit\r\n"
                         "good;FT71W 0303;12,5;2026-12-15 11:41:07,000;03;80000000;V/m\r\n"
                         "good;\"FT71W; 5\";-0,25;2026-12-15 11:41:07,250;05;;V/m\r\n"
                         "failed;FT71W 0303;;2026-12-15 11:41:07,500;03;;V/m\r\n");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].reading, 12.5f);
    EXPECT_EQ(r[1].identity, "FT71W; 5");
    EXPECT_EQ(r[1].reading, -0.25f);
    // Only the distance between the reads is checked: ,000 to ,250 is 250 ms.
    EXPECT_EQ(r[1].timeUs - r[0].timeUs, 250'000);
    EXPECT_EQ(r[2].reading, std::nullopt);

    // A "sep=" line names the separator, and the lines still count from the file's first.
    const auto named = reads("sep=;\nTIME;ADDRESS;IDENTITY;READING;STATUS\n"
                             "2026-12-15 11:41:07;3;X;1;good\n");
    // Column names in capitals, a missing unit column and an address of one digit are accepted as
    // well.
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].line, 3u);
}

TEST(Recording, LeavesOutRowsCutShortAndEmptyLines) {
    // The third line breaks off inside the identity and is left out and counted. The empty line is
    // left out without being counted. The last row has all its fields and lacks only the line end,
    // so it is kept.
    const Recording r = parseRecording("time,address,identity,reading,unit,status\r\n"
                                       "2026-12-15T10:41:07.000Z,03,FT71W 0303,12.5,V/m,good\r\n"
                                       "2026-12-15T10:41:07.250Z,03,FT71W 03\r\n"
                                       "\r\n"
                                       "2026-12-15T10:41:07.500Z,03,FT71W 0303,13,V/m,good",
                                       "run.csv");
    ASSERT_EQ(r.reads.size(), 2u);
    EXPECT_EQ(r.cutShort, 1u);
    EXPECT_EQ(r.reads[1].reading, 13.0f);
    EXPECT_EQ(r.reads[1].line, 5u);
}

TEST(Recording, RefusesWhatIsNoRecordingNamingTheLine) {
    // A fault of the file as a whole is reported with the file name alone, a fault of one row or
    // of the header with its line number too.
    const std::pair<const char*, const char*> table[] = {
        {"", "run.csv: empty, not a recording"},
        {"time,address,reading,status\r\n", "run.csv:1: the header has no column 'identity'"},
        {"time,address,identity,reading,status\r\n", "run.csv: holds no reads"},
        {"time,address,identity,reading,status\r\nnoon,03,X,1,good\r\n",
         "run.csv:2: 'noon' is not a time"},
        {"time,address,identity,reading,status\r\n2026-12-15T10:41:07Z,100,X,1,good\r\n",
         "run.csv:2: '100' is not an address from 00 to 99"},
        {"time,address,identity,reading,status\r\n2026-12-15T10:41:07Z,03,X,lots,good\r\n",
         "run.csv:2: 'lots' is not a reading"},
        {"time,address,identity,reading,status\r\n2026-12-15T10:41:07Z,03,X,,good\r\n",
         "run.csv:2: a good read without a reading"},
    };
    for (const auto& [text, message] : table) {
        try {
            parseRecording(text, "run.csv");
            // ADD_FAILURE notes the failure and goes on, so one accepted text does not hide the
            // cases after it.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const RecordingError& e) {
            // Only the beginning is compared, so a message may go on after the expected words.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(message).size()), message)
                << e.what();
        }
    }
    // A file that cannot be read raises the same type as bad content, so a caller has one thing to
    // catch.
    EXPECT_THROW(readRecording("/nonexistent/run.csv"), RecordingError);
}

} // namespace

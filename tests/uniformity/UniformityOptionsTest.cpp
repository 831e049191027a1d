// The words of `probe-cli uniformity`: the settings they give, their defaults, and every usage
// error with its reason.
#include "uniformity/UniformityOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace probe::uniformity;

namespace {

using Words = std::vector<std::string>;

Words Complete(Words words) {
    // These are the options that must be given, with values that are accepted, so a case built on
    // them fails for the words it adds.
    const Words first{"--method", "constant-field", "--et", "10", "--report", "out"};
    // They go in front, so the words of the case keep the end of the line; an option there with no
    // value after it, as in the --site case, stays last.
    words.insert(words.begin(), first.begin(), first.end());
    return words;
}

TEST(UniformityOptions, TakesEverySettingWithItsDefault) {
    const UniformityOptions defaults = ReadUniformityOptions(
        {"--method", "constant-power", "--et", "10", "--report", "out", "a.csv", "b.csv"});
    // An empty error is the sign of success; the other members are checked only for words that
    // were accepted.
    EXPECT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.method, Method::ConstantPower);
    EXPECT_EQ(defaults.testField, 10);
    // Without --ec the calibration field follows from --et: 1.8 x 10 = 18 V/m, the peak of a test
    // field with 80 % AM.
    EXPECT_EQ(defaults.calibrationField, 18);
    EXPECT_EQ(defaults.points, 16);
    EXPECT_EQ(defaults.concessionShare, 0.03);
    EXPECT_EQ(defaults.concessionWidthDb, 10);
    // With no --concession-below there is no limit at all, which is kept apart from a limit of
    // some number.
    EXPECT_FALSE(defaults.concessionBelowHz);
    EXPECT_EQ(defaults.reportFolder, "out");
    EXPECT_EQ(defaults.recordings, (Words{"a.csv", "b.csv"}));

    // Both spellings of a value are mixed here, --et=3 in one word and --ec 5.4 in two, and
    // recordings stand before and after the options.
    const UniformityOptions given = ReadUniformityOptions({"run.csv",
                                                           "--method=constant-field",
                                                           "--et=3",
                                                           "--ec",
                                                           "5.4",
                                                           "--points",
                                                           "9",
                                                           "--concession-share",
                                                           "5%",
                                                           "--concession-width",
                                                           "8",
                                                           "--concession-below",
                                                           "1e9",
                                                           "--site",
                                                           "Chamber B",
                                                           "--antenna",
                                                           "LPDA",
                                                           "--distance",
                                                           "3 m",
                                                           "--certificate",
                                                           "FT71W 0303=Cert 118",
                                                           "--certificate",
                                                           "FT71W 0404=Cert 119=b",
                                                           "--report",
                                                           "r",
                                                           "x.csv"});
    EXPECT_EQ(given.error, "");
    EXPECT_EQ(given.method, Method::ConstantField);
    // The lowest --ec allowed is 1.8 x --et, so a bare comparison of doubles would refuse 5.4 for
    // a test field of 3.
    EXPECT_EQ(given.calibrationField, 5.4) << "1.8 x 3 in doubles is a hair above 5.4";
    EXPECT_EQ(given.points, 9);
    // A percentage is divided by 100, so 5% is stored as the share 0.05, in the same unit as the
    // default 0.03.
    EXPECT_EQ(given.concessionShare, 0.05);
    EXPECT_EQ(given.concessionWidthDb, 8);
    EXPECT_EQ(given.concessionBelowHz, 1e9);
    EXPECT_EQ(given.lab.site, "Chamber B");
    EXPECT_EQ(given.lab.antenna, "LPDA");
    EXPECT_EQ(given.lab.distance, "3 m");
    // --certificate may be repeated and collects its values in order, unlike --et, where a second
    // one is an error.
    ASSERT_EQ(given.lab.certificates.size(), 2u);
    EXPECT_EQ(given.lab.certificates[1].first, "FT71W 0404");
    // The value is split at its first '=', so the text of the certificate may contain more of them
    // while an identity cannot.
    EXPECT_EQ(given.lab.certificates[1].second, "Cert 119=b");
    // Words that are neither options nor their values are recordings, kept in the order given
    // wherever they stand.
    EXPECT_EQ(given.recordings, (Words{"run.csv", "x.csv"}));
}

TEST(UniformityOptions, RefusesWhatCannotWork) {
    // One reason is given even where several apply: with no words at all only --method is named.
    // "--concession-below -1" lacks a value because a separate word starting with '-' is not taken
    // as one, while "--concession-below=-1" has a value, which is then refused for its size. A
    // plain share of 3 is refused and not read as 3%, and a width of exactly 6 is refused too,
    // since it must be above 6.
    const struct {
        Words words;
        const char* error;
    } cases[] = {
        {{}, "uniformity needs --method"},
        {{"--et", "10", "--report", "out", "a.csv"}, "uniformity needs --method"},
        {{"--method", "constant-power", "--report", "out", "a.csv"}, "uniformity needs --et"},
        {{"--method", "constant-power", "--et", "10", "a.csv"}, "uniformity needs --report"},
        {Complete({}), "uniformity needs at least one recording"},
        {{"--method", "mean", "--et", "10", "--report", "out", "a.csv"},
         "--method needs constant-power or constant-field, not \"mean\""},
        {Complete({"--et", "3", "a.csv"}), "--et is given twice"},
        {{"--method", "constant-power", "--et", "0", "--report", "out", "a.csv"},
         "--et needs a number above 0, not \"0\""},
        {{"--method", "constant-power", "--et", "ten", "--report", "out", "a.csv"},
         "--et needs a number above 0, not \"ten\""},
        {Complete({"--ec", "17.9", "a.csv"}),
         "--ec 17.9 is below 1.8 x --et (18.000 V/m): the calibration would not cover the peak "
         "of 80 % AM"},
        {Complete({"--points", "15", "a.csv"}), "--points needs 16, 12, 9, 8 or 4, not \"15\""},
        {Complete({"--concession-share", "3", "a.csv"}),
         "--concession-share needs a share from 0 to below 1 (0.03) or a percentage (3%), not "
         "\"3\""},
        {Complete({"--concession-share", "x%", "a.csv"}),
         "--concession-share needs a share from 0 to below 1 (0.03) or a percentage (3%), not "
         "\"x%\""},
        {Complete({"--concession-width", "6", "a.csv"}),
         "--concession-width needs a number above 6, not \"6\""},
        {Complete({"--concession-below", "-1", "a.csv"}),
         "--concession-below needs a value (one that starts with '-' after '=')"},
        {Complete({"--concession-below=-1", "a.csv"}),
         "--concession-below needs a number above 0, not \"-1\""},
        {Complete({"--certificate", "Cert 118", "a.csv"}),
         "--certificate needs IDENTITY=TEXT, not \"Cert 118\""},
        {Complete({"--report=", "a.csv"}), "--report is given twice"},
        {Complete({"--record", "x.csv", "a.csv"}), "unknown option \"--record\""},
        {Complete({"-x", "a.csv"}), "unknown option \"-x\""},
        {Complete({"a.csv", "--site"}),
         "--site needs a value (one that starts with '-' after '=')"},
    };
    // The text is compared whole and without the "probe-cli: " in front, which the program's own
    // output carries.
    for (const auto& c : cases)
        EXPECT_EQ(ReadUniformityOptions(c.words).error, c.error);
}

} // namespace

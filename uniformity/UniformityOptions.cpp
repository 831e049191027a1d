/*
 * Reads the command's words into a UniformityOptions, stopping at the first usage error. ReadWords
 * splits the words into options and recordings, looks each option up in the table from Options()
 * and lets its store function check and save the value. Once all words are read, it checks that
 * the required options are there, derives E_C when it was not given and compares it with E_t. Each
 * reader returns an empty string on success and the message otherwise, and that text ends up in
 * the options' error field.
 */
#include "uniformity/UniformityOptions.h"

#include "uniformity/NumberText.h"
#include "uniformity/PointGrid.h"
#include "uniformity/Quoted.h"
#include "uniformity/WindowSearch.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace probe::uniformity {

namespace {

// Relative slack of the check E_C >= 1.8 E_t, so that 18 V/m for 10 V/m is not refused over the
// binary representation of 1.8.
constexpr double kRatioSlack = 1e-9;

// A field strength or a width: a finite number above `above`.
std::string ReadPositive(const std::string& option, const std::string& text, double above,
                         double& value) {
    // isfinite turns away infinity and NaN, which the comparison alone would let through. `above`
    // itself is refused too.
    const std::optional<double> number = ReadNumber(text);
    if (!number || !std::isfinite(*number) || *number <= above)
        return option + " needs a number above " + ShortestText(above) + ", not " + Quoted(text);
    value = *number;
    return {};
}

// Stores a fraction whichever way it is written: "3%" loses its sign and is divided by 100, giving
// 0.03, the same as "0.03". "100%" gives 1 and is refused.
std::string ReadShare(const std::string& text, double& share) {
    std::string_view digits = text;
    double scale = 1;
    if (!digits.empty() && digits.back() == '%') {
        digits.remove_suffix(1);
        scale = 100;
    }
    const std::optional<double> number = ReadNumber(digits);
    // The comparisons are negated so that NaN, for which both are false, is refused as well.
    if (!number || !(*number / scale >= 0) || !(*number / scale < 1))
        return "--concession-share needs a share from 0 to below 1 (0.03) or a percentage (3%), "
               "not " +
               Quoted(text);
    share = *number / scale;
    return {};
}

std::string ReadPoints(const std::string& text, int& points) {
    const std::optional<double> number = ReadNumber(text);
    // The whole-number and size tests come before the cast, because casting a double outside int's
    // range is undefined. "12.5" fails the first test, and GridOfPoints decides which whole
    // numbers have a grid.
    if (number && *number == std::round(*number) && std::abs(*number) < 1000 &&
        GridOfPoints(static_cast<int>(*number))) {
        points = static_cast<int>(*number);
        return {};
    }
    return "--points needs 16, 12, 9, 8 or 4, not " + Quoted(text);
}

// Compares with MethodName, so the words accepted here are the same ones it returns.
std::string ReadMethod(const std::string& text, Method& method) {
    for (const Method m : {Method::ConstantPower, Method::ConstantField})
        if (text == MethodName(m)) {
            method = m;
            return {};
        }
    return "--method needs constant-power or constant-field, not " + Quoted(text);
}

std::string ReadCertificate(const std::string& text, LabWords& lab) {
    // Splits at the first '=', so the certificate's text may hold more of them but the identity
    // cannot. An empty identity is refused; an empty text is accepted.
    const std::size_t equals = text.find('=');
    if (equals == 0 || equals == std::string::npos)
        return "--certificate needs IDENTITY=TEXT, not " + Quoted(text);
    lab.certificates.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    return {};
}

// One option of the command line; `store` checks the value, writes it into the options and returns
// the error, or an empty string.
struct Option {
    const char* name;
    bool repeats; // may be given more than once
    std::function<std::string(const std::string& value, UniformityOptions& options)> store;
};

// The table is built once, on the first call, and returned by reference, so that the begin and end
// taken by separate calls in ReadWords belong to the same vector.
const std::vector<Option>& Options() {
    static const std::vector<Option> options{
        {"--method", false,
         [](const std::string& v, UniformityOptions& o) { return ReadMethod(v, o.method); }},
        {"--et", false,
         [](const std::string& v, UniformityOptions& o) {
             return ReadPositive("--et", v, 0, o.testField);
         }},
        {"--ec", false,
         [](const std::string& v, UniformityOptions& o) {
             return ReadPositive("--ec", v, 0, o.calibrationField);
         }},
        {"--points", false,
         [](const std::string& v, UniformityOptions& o) { return ReadPoints(v, o.points); }},
        {"--concession-share", false,
         [](const std::string& v, UniformityOptions& o) {
             return ReadShare(v, o.concessionShare);
         }},
        {"--concession-width", false,
         [](const std::string& v, UniformityOptions& o) {
             // The lower bound is the uniform window's width, as a concession window no wider than
             // that could not admit any more points.
             return ReadPositive("--concession-width", v, kUniformWindowDb, o.concessionWidthDb);
         }},
        {"--concession-below", false,
         [](const std::string& v, UniformityOptions& o) {
             // The limit is an optional, so the number is read into a plain double first.
             double hz = 0;
             std::string error = ReadPositive("--concession-below", v, 0, hz);
             o.concessionBelowHz = hz;
             return error;
         }},
        {"--site", false,
         [](const std::string& v, UniformityOptions& o) {
             o.lab.site = v;
             return std::string();
         }},
        {"--antenna", false,
         [](const std::string& v, UniformityOptions& o) {
             o.lab.antenna = v;
             return std::string();
         }},
        {"--distance", false,
         [](const std::string& v, UniformityOptions& o) {
             o.lab.distance = v;
             return std::string();
         }},
        {"--certificate", true,
         [](const std::string& v, UniformityOptions& o) { return ReadCertificate(v, o.lab); }},
        {"--report", false,
         [](const std::string& v, UniformityOptions& o) {
             o.reportFolder = v;
             return v.empty() ? std::string("--report needs a folder") : std::string();
         }},
    };
    return options;
}

std::string ReadWords(const std::vector<std::string>& words, UniformityOptions& options) {
    // Names seen so far, used both to refuse a second use and to find required options that are
    // missing.
    std::vector<std::string> given;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Words without "--" are recordings and may stand between the options. A leading single
        // '-' is taken for a mistyped option; an empty word counts as a recording.
        if (word.size() < 2 || word.compare(0, 2, "--") != 0) {
            if (!word.empty() && word.front() == '-')
                return "unknown option " + Quoted(word);
            options.recordings.push_back(word);
            continue;
        }
        const std::size_t equals = word.find('=');
        // Without '=' the position is npos, and substr then gives the whole word.
        const std::string name = word.substr(0, equals);
        const auto option = std::find_if(Options().begin(), Options().end(),
                                         [&](const Option& o) { return name == o.name; });
        if (option == Options().end())
            return "unknown option " + Quoted(name);
        std::string value;
        // The next word serves as the value unless it begins with '-', so "--et --report" reports
        // a missing value instead of swallowing an option. An empty next word is a value. A value
        // such as "-x" has to be written as "--site=-x".
        if (equals != std::string::npos)
            value = word.substr(equals + 1);
        else if (i + 1 < words.size() && (words[i + 1].empty() || words[i + 1].front() != '-'))
            value = words[++i];
        else
            return name + " needs a value (one that starts with '-' after '=')";
        if (!option->repeats && std::count(given.begin(), given.end(), name) > 0)
            return name + " is given twice";
        given.push_back(name);
        if (std::string error = option->store(value, options); !error.empty())
            return error;
    }
    for (const char* needed : {"--method", "--et", "--report"})
        if (std::count(given.begin(), given.end(), needed) == 0)
            return std::string("uniformity needs ") + needed;
    if (options.recordings.empty())
        return "uniformity needs at least one recording";
    // Zero can only mean that --ec was not given, since ReadPositive refuses it. With --et 10 the
    // field becomes 18 V/m.
    if (options.calibrationField == 0)
        options.calibrationField = kAmPeakRatio * options.testField;
    // The slack is relative, so it scales with the field: for --et 10, 18 passes and 17.9 is
    // refused.
    if (options.calibrationField < kAmPeakRatio * options.testField * (1 - kRatioSlack))
        return "--ec " + ShortestText(options.calibrationField) + " is below 1.8 x --et (" +
               FixedText(kAmPeakRatio * options.testField, 3) +
               " V/m): the calibration would not cover the peak of 80 % AM";
    return {};
}

} // namespace

const char* MethodName(Method method) {
    switch (method) {
    case Method::ConstantPower:
        return "constant-power";
    case Method::ConstantField:
        return "constant-field";
    }
    return "";
}

// On an error the other fields hold whatever was read before it, so `error` has to be checked
// before they are used.
UniformityOptions ReadUniformityOptions(const std::vector<std::string>& words) {
    UniformityOptions options;
    options.error = ReadWords(words, options);
    return options;
}

} // namespace probe::uniformity

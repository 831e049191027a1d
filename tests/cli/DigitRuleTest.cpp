// Every whole number the programs take from an operator follows one digit rule (ASCII digits
// alone, values/WholeNumber): on the command line of either program, in probe-cli's command and
// in the settings file. Another script's digits are no number anywhere.
#include "WorkDir.h"
#include "cli/CliCommand.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace probe;

namespace {

// The digits of text in another script: zero is `zero`, and the others follow it.
QString InScript(const QString& text, char16_t zero) {
    QString out;
    for (const QChar c : text)
        out += c.isDigit() ? QChar(static_cast<char16_t>(zero + (c.unicode() - u'0'))) : c;
    return out;
}

struct Reader {
    const char* name;
    QString digits;   // what the operator types, in ASCII
    long long number; // what the program takes from it
    // What the program took from `digits` (nothing: it refused them).
    std::function<std::optional<long long>(const QString& digits)> take;
};

class DigitRule : public testing::Test {
  protected:
    ProgramOptions Read(const QStringList& words, const QByteArray& settings = {}) const {
        StartEnvironment environment;
        environment.hostName = QStringLiteral("bench7");
        if (!settings.isEmpty()) {
            environment.settings.user = m_dir.filePath(QStringLiteral("probe-console.conf"));
            QFile file(environment.settings.user);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(settings);
        }
        return ReadProgramOptions(Program::Cli, words, environment);
    }
    // The options of a line that holds no error, else nothing.
    std::optional<ProgramOptions> Line(const QStringList& words) const {
        ProgramOptions options = Read(words);
        if (!options.error.isEmpty())
            return std::nullopt;
        return options;
    }

    test::WorkDir m_dir;
};

TEST_F(DigitRule, EveryReaderTakesAsciiDigitsAndNoOthers) {
    const Reader readers[] = {
        {"probe-cli's address", "05", 5,
         [this](const QString& d) -> std::optional<long long> {
             const CliCommand command = ReadCliCommand(Read({"read", d}));
             if (!command.error.isEmpty())
                 return std::nullopt;
             return command.address;
         }},
        {"--interval", "250", 250,
         [this](const QString& d) -> std::optional<long long> {
             const auto options = Line({"--interval", d});
             return options ? std::optional<long long>(options->interval.count()) : std::nullopt;
         }},
        {"--count", "3", 3,
         [this](const QString& d) -> std::optional<long long> {
             const auto options = Line({"--count", d});
             return options ? options->rounds : std::nullopt;
         }},
        {"--scpi's port", "5025", 5025,
         [this](const QString& d) -> std::optional<long long> {
             const auto options = Line({"--scpi", d});
             return options && options->scpi ? std::optional<long long>(options->scpi->port)
                                             : std::nullopt;
         }},
        {"--scpi-allow's prefix", "24", 24,
         [this](const QString& d) -> std::optional<long long> {
             const auto options = Line({"--scpi", "5025", "--scpi-allow", "10.1.2.0/" + d});
             if (!options)
                 return std::nullopt;
             return options->scpiAllow.text() == "10.1.2.0/24" ? std::optional<long long>(24)
                                                               : std::nullopt;
         }},
        {"--mqtt's port", "1884", 1884,
         [this](const QString& d) -> std::optional<long long> {
             const auto options = Line({"--mqtt", "mqtt://broker:" + d});
             return options && options->mqtt ? std::optional<long long>(options->mqtt->port)
                                             : std::nullopt;
         }},
        {"[ports] key", "3", 3,
         [this](const QString& d) -> std::optional<long long> {
             const ProgramOptions options =
                 Read({"read", "05"}, "[ports]\n" + d.toUtf8() + "=/dev/ttyUSB7\n");
             for (int port = kFirstPort; port <= kLastPort; ++port)
                 if (options.portMap.device(port) == "/dev/ttyUSB7")
                     return port;
             return std::nullopt;
         }},
        {"[alarms] limit.NN key", "05", 5,
         [this](const QString& d) -> std::optional<long long> {
             const ProgramOptions options =
                 Read({"read", "05"}, "[alarms]\nlimit." + d.toUtf8() + "=20\n");
             for (int address = 0; address <= 99; ++address)
                 if (options.settings.alarms.limitFor(address) == 20.0)
                     return address;
             return std::nullopt;
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        EXPECT_EQ(reader.take(reader.digits), reader.number);
        EXPECT_EQ(reader.take(InScript(reader.digits, u'\u0660')), std::nullopt) << "Arabic-Indic";
        EXPECT_EQ(reader.take(InScript(reader.digits, u'\uff10')), std::nullopt) << "fullwidth";
        EXPECT_EQ(reader.take(InScript(reader.digits, u'\u0966')), std::nullopt) << "Devanagari";
    }
}

} // namespace

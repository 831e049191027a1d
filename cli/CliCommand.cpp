/*
 * Turns the words left over from option parsing into a CliCommand. The port rules are read and
 * checked first, then the verb is found and the fields belonging to it are filled in. Errors
 * travel as text, with an empty string for success, and end up in the command's error field.
 */
#include "cli/CliCommand.h"

#include "link/PortMap.h"
#include "values/WholeNumber.h"

#include <algorithm>
#include <string>
#include <vector>

namespace probe {

namespace {

// A match anywhere in the word is enough, not just at its start.
bool IsPortRule(const QString& word) {
    return word.contains(QLatin1String("COMM=")) || word.contains(QLatin1String("IEEE="));
}

// The length check turns away longer spellings such as "007", whose value alone would be in range.
// On failure address keeps its old value.
bool ReadAddress(const QString& text, int& address) {
    const std::optional<long long> number = ReadWholeNumber(text, 99);
    if (text.size() > 2 || !number)
        return false;
    address = static_cast<int>(*number);
    return true;
}

// The addresses after "poll", each once.
QString ReadAddresses(const QStringList& words, std::vector<int>& addresses) {
    for (const QString& word : words) {
        if (word.startsWith(QLatin1Char('-')))
            return QStringLiteral("unknown option \"%1\"").arg(word);
        int address = 0;
        if (!ReadAddress(word, address))
            return QStringLiteral("\"%1\" is not a bus address from 00 to 99").arg(word);
        // Numbers are compared, not spellings, so "7" and "07" count as the same address.
        if (std::find(addresses.begin(), addresses.end(), address) != addresses.end())
            return QStringLiteral("address %1 is given twice")
                .arg(address, 2, 10, QLatin1Char('0'));
        addresses.push_back(address);
    }
    if (addresses.empty())
        return QStringLiteral("poll needs at least one bus address from 00 to 99");
    return {};
}

QString ReadCommand(const ProgramOptions& options, CliCommand& command) {
    const QStringList& words = options.words;
    // The iterator points into options.words, and its distance from the beginning serves below to
    // cut out the words after the verb.
    const auto verbAt = std::find_if_not(words.begin(), words.end(), IsPortRule);
    if (verbAt == words.end())
        return QStringLiteral("say what to ask: version, ident, read or poll");
    const QString verb = *verbAt;
    QStringList after = words.mid(verbAt - words.begin() + 1);
    // Port rules may also stand behind the verb: "read 05 COMM=2" leaves just "05" here.
    after.removeIf(IsPortRule);
    if (verb == QLatin1String("poll")) {
        command.verb = CliVerb::Poll;
        command.poll.interval = options.interval;
        command.poll.rounds = options.rounds;
        command.poll.recovery = options.recovery;
        return ReadAddresses(after, command.poll.addresses);
    }
    // Poll has returned by now, so this one check covers all the other verbs, unknown ones
    // included.
    if (!options.given.isEmpty())
        return QStringLiteral("%1 is an option of poll alone").arg(options.given.first());
    if (verb == QLatin1String("uniformity")) {
        command.verb = CliVerb::Uniformity;
        std::vector<std::string> own;
        // Taken from the full word list and not from after, which has lost every word that looks
        // like a port rule, and with it a recording named COMM=3.csv.
        for (const QString& word : words.mid(verbAt - words.begin() + 1))
            own.push_back(word.toLocal8Bit().toStdString());
        command.uniformity = uniformity::ReadUniformityOptions(own);
        return QString::fromLocal8Bit(command.uniformity.error.c_str());
    }
    if (verb == QLatin1String("verify")) {
        command.verb = CliVerb::Verify;
        command.files = words.mid(verbAt - words.begin() + 1);
        return command.files.isEmpty() ? QStringLiteral("verify needs the files to check")
                                       : QString();
    }
    if (verb == QLatin1String("version")) {
        command.verb = CliVerb::Version;
        return {};
    }
    if (verb == QLatin1String("ident") || verb == QLatin1String("read")) {
        command.verb = verb == QLatin1String("ident") ? CliVerb::Ident : CliVerb::Read;
        // value(0) yields an empty string when no word follows, where indexing would be out of
        // range.
        if (!ReadAddress(after.value(0), command.address))
            return QStringLiteral("%1 needs a bus address from 00 to 99").arg(verb);
        return {};
    }
    return QStringLiteral("unknown command \"%1\"").arg(verb);
}

} // namespace

CliCommand ReadCliCommand(const ProgramOptions& options) {
    CliCommand command;
    command.port = ReadCommandLineOptions(options.portText(), 1);
    // The range is checked only when a port was named. This error returns before the verb is
    // looked at, so it takes precedence over a wrong command.
    if (command.port.portNamed != 0 &&
        (command.port.portNo < kFirstPort || command.port.portNo > kLastPort)) {
        command.error = QStringLiteral("COMM= names no port: the ports are 1 to 9");
        return command;
    }
    // On an error the command may be half filled, or its verb still the default Version, so
    // callers must look at error before verb.
    command.error = ReadCommand(options, command);
    return command;
}

} // namespace probe

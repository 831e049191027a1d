/*
 * Turns the words of the poll command into a PollArguments, or into an error text for the first
 * thing found wrong. The broker's options are read first, then the SCPI option, and one
 * left-to-right pass reads what remains: bus addresses and the options for interval, count and
 * record file. Each check returns at once, so after a false return the arguments may be half
 * filled and only the error is of use.
 */
#include "PollArguments.h"

#include <algorithm>

namespace probe {

namespace {

// Compares with '0' to '9' rather than asking QChar for a digit, which would let other scripts'
// digits through. Empty text gives false, though all_of alone would accept it.
bool AllDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// A whole number from 0 to most; false for anything else (signs, blanks, overflow).
bool ReadWholeNumber(const QString& text, long long most, long long& value) {
    // toLongLong by itself would accept a sign, as in "+5".
    if (!AllDigits(text))
        return false;
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value <= most;
}

} // namespace

bool ReadPollArguments(const QStringList& allWords, const QString& hostName,
                       PollArguments& arguments, QString& error) {
    // Clears what an earlier call left, so that the checks for repeats start from nothing.
    arguments = {};
    MqttCommandLine broker = ReadMqttOptions(allWords, hostName);
    if (!broker.error.isEmpty()) {
        error = broker.error;
        return false;
    }
    arguments.mqtt = std::move(broker.options);
    if (!TakeScpiOption(broker.rest, arguments.scpi, error))
        return false;
    const QStringList& words = broker.rest;
    bool intervalGiven = false;
    bool recordGiven = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word.contains(QLatin1String("COMM=")) || word.contains(QLatin1String("IEEE=")))
            continue;
        if (!word.startsWith(QLatin1Char('-'))) {
            // At most two digits keeps the number within 0 to 99. "5" and "05" both become 5, so
            // giving both counts as a repeat.
            if (!AllDigits(word) || word.size() > 2) {
                error = QStringLiteral("\"%1\" is not a bus address from 00 to 99").arg(word);
                return false;
            }
            const int address = word.toInt();
            if (std::find(arguments.addresses.begin(), arguments.addresses.end(), address) !=
                arguments.addresses.end()) {
                error = QStringLiteral("address %1 is given twice")
                            .arg(address, 2, 10, QLatin1Char('0'));
                return false;
            }
            arguments.addresses.push_back(address);
            continue;
        }

        // "--name value" or "--name=value"
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? word : word.left(equals);
        // Stays null for --count, which needs no flag: rounds holds a value once it was given.
        bool* given = nullptr;
        if (name == QLatin1String("--interval"))
            given = &intervalGiven;
        else if (name == QLatin1String("--record"))
            given = &recordGiven;
        else if (name != QLatin1String("--count")) {
            error = QStringLiteral("unknown option \"%1\"").arg(word);
            return false;
        }
        if (given ? *given : arguments.rounds.has_value()) {
            error = QStringLiteral("%1 is given twice").arg(name);
            return false;
        }
        if (given)
            *given = true;
        QString value;
        if (equals >= 0)
            value = word.mid(equals + 1);
        else if (i + 1 < words.size())
            value = words[++i];
        else {
            error = QStringLiteral("%1 needs a value").arg(name);
            return false;
        }

        long long number = 0;
        if (name == QLatin1String("--interval")) {
            if (!ReadWholeNumber(value, kLongestInterval.count(), number)) {
                error = QStringLiteral("--interval takes milliseconds from 0 to %1, not \"%2\"")
                            .arg(kLongestInterval.count())
                            .arg(value);
                return false;
            }
            arguments.interval = std::chrono::milliseconds(number);
        } else if (name == QLatin1String("--count")) {
            // ReadWholeNumber lets 0 through, so the lower bound is checked here; a number above
            // the upper bound gets the same message.
            if (!ReadWholeNumber(value, 1'000'000'000'000LL, number) || number < 1) {
                error = QStringLiteral("--count takes a number of rounds from 1 up, not \"%1\"")
                            .arg(value);
                return false;
            }
            arguments.rounds = number;
        } else {
            // "--record=" arrives here with an empty value, which in PollArguments would mean the
            // standard output.
            if (value.isEmpty()) {
                error = QStringLiteral("--record needs a file name");
                return false;
            }
            arguments.recordFile = value;
        }
    }
    if (arguments.addresses.empty()) {
        error = QStringLiteral("poll needs at least one bus address from 00 to 99");
        return false;
    }
    return true;
}

} // namespace probe

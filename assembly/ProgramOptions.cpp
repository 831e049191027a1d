#include "assembly/ProgramOptions.h"

#include <algorithm>

namespace probe {

namespace {

constexpr unsigned kConsole = 1;
constexpr unsigned kCli = 2;
constexpr unsigned kBoth = kConsole | kCli;

unsigned Bit(Program program) {
    return program == Program::Console ? kConsole : kCli;
}

// The line as it is being read: the value, and what an option keeps until the whole line is in.
struct LineReading {
    ProgramOptions& options;
    QStringList brokerWords; // the broker's options, handed to ReadMqttOptions at the end
};

// One option of the programs'. `take` stores its value, or says why the value is no good.
struct OptionEntry {
    const char* name;  // "--record"
    const char* value; // what its value is, in the usage: "FILE"; null for an option without one
    const char* needs; // what it says when the value is missing: "a file name"
    unsigned programs; // kConsole, kCli or both
    const char* help;  // its paragraph in --help, lines after the first indented by the caller
    QString (*take)(LineReading& line, const QString& value);
};

bool AllDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// A whole number from 0 to most; false for anything else (signs, blanks, overflow).
bool ReadWholeNumber(const QString& text, long long most, long long& value) {
    if (!AllDigits(text))
        return false;
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value <= most;
}

QString TakeRecord(LineReading& line, const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("--record needs a file name: --record FILE");
    line.options.recordFile = value;
    return {};
}

QString TakeScpi(LineReading& line, const QString& value) {
    auto listen = ParseScpiListen(value);
    if (const QString* why = std::get_if<QString>(&listen))
        return *why;
    line.options.scpi = std::get<ScpiListen>(std::move(listen));
    return {};
}

QString TakeScpiAllow(LineReading& line, const QString& value) {
    auto allow = ScpiAllowList::Parse(value);
    if (const QString* why = std::get_if<QString>(&allow))
        return QStringLiteral("--scpi-allow: ") + *why;
    line.options.scpiAllow = std::get<ScpiAllowList>(std::move(allow));
    return {};
}

// The broker's options are read together, by ReadMqttOptions, once the line is in.
QString TakeBrokerWord(LineReading& line, const QString& name, const QString& value) {
    line.brokerWords << name + QLatin1Char('=') + value;
    return {};
}

QString TakeInterval(LineReading& line, const QString& value) {
    long long number = 0;
    if (!ReadWholeNumber(value, kLongestInterval.count(), number))
        return QStringLiteral("--interval takes milliseconds from 0 to %1, not \"%2\"")
            .arg(kLongestInterval.count())
            .arg(value);
    line.options.interval = std::chrono::milliseconds(number);
    return {};
}

QString TakeCount(LineReading& line, const QString& value) {
    long long number = 0;
    if (!ReadWholeNumber(value, 1'000'000'000'000LL, number) || number < 1)
        return QStringLiteral("--count takes a number of rounds from 1 up, not \"%1\"").arg(value);
    line.options.rounds = number;
    return {};
}

QString TakeStartedFromMenu(LineReading& line, const QString&) {
    line.options.startedFromMenu = true;
    return {};
}

// Every option of the programs', in the order --help lists them. A new option is one entry here
// and one field of ProgramOptions.
const OptionEntry kOptions[] = {
    {"--interval", "MS", "a number of milliseconds", kCli,
     "the shortest time from one round's start to the next (default 0)", TakeInterval},
    {"--count", "N", "a number of rounds", kCli, "stop after N rounds", TakeCount},
    {"--record", "FILE", "a file name", kBoth,
     "append a CSV row per level read to FILE (created with a header when new):\n"
     "time,address,identity,reading,unit,status; probe-cli writes its rows to the\n"
     "standard output without it",
     TakeRecord},
    {"--mqtt", "URL", "a broker URL", kBoth,
     "publish every level read to the MQTT broker at mqtt://[user@]host[:port]\n"
     "(port 1883) or mqtts://[user@]host[:port] (TLS, port 8883), QoS 1, retained,\n"
     "as JSON on PREFIX/NN, and online/offline on PREFIX/status; the password comes\n"
     "from the environment variable PROBE_CONSOLE_MQTT_PASSWORD only",
     [](LineReading& line, const QString& value) {
         return TakeBrokerWord(line, QStringLiteral("--mqtt"), value);
     }},
    {"--mqtt-cafile", "FILE", "a file name", kBoth,
     "the CA that signed the broker's certificate (default: the system's store)",
     [](LineReading& line, const QString& value) {
         return TakeBrokerWord(line, QStringLiteral("--mqtt-cafile"), value);
     }},
    {"--mqtt-topic", "PREFIX", "a topic prefix", kBoth,
     "the topic prefix (default probe-console/<host name>)",
     [](LineReading& line, const QString& value) {
         return TakeBrokerWord(line, QStringLiteral("--mqtt-topic"), value);
     }},
    {"--scpi", "[ADDRESS:]PORT", "a port", kBoth,
     "answer SCPI queries on a raw TCP port (5025 is the usual one), read-only:\n"
     "*IDN?, FETC?, READ?, ROUT:CAT?, SYST:ERR?...; on 127.0.0.1 unless ADDRESS\n"
     "(IPv4, or IPv6 in brackets) is given, and then said on standard error",
     TakeScpi},
    {"--scpi-allow", "NETWORKS", "a list of networks", kBoth,
     "with --scpi: the clients it takes, by address or network, separated by\n"
     "commas (192.168.1.0/24,10.1.2.3,fd00::/8); another is closed as it\n"
     "connects. Default: every client that reaches the address",
     TakeScpiAllow},
    {"--started-from-menu", nullptr, nullptr, kConsole,
     "how the desktop's menu entry starts the console: the scratch file flt2str goes\n"
     "to the user's runtime folder instead of the current one",
     TakeStartedFromMenu},
};

// The option a word names, in either form, among the program's; null when it names none.
const OptionEntry* OptionNamed(const QString& word, unsigned program) {
    for (const OptionEntry& entry : kOptions) {
        if (!(entry.programs & program))
            continue;
        const QString name = QLatin1String(entry.name);
        if (word == name || word.startsWith(name + QLatin1Char('=')))
            return &entry;
    }
    return nullptr;
}

// The first error stands; the words after it are read on all the same, for --help.
QString ReadOptions(LineReading& line, const QStringList& arguments, unsigned program) {
    ProgramOptions& options = line.options;
    QString error;
    const auto fail = [&error](QString why) {
        if (error.isEmpty())
            error = std::move(why);
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        const OptionEntry* entry = OptionNamed(word, program);
        if (!entry) {
            // A broker option that is none of ours: ReadMqttOptions names it.
            if (word.startsWith(QLatin1String("--mqtt")))
                line.brokerWords << word;
            else
                options.words << word;
            continue;
        }
        const QString name = QLatin1String(entry->name);
        QString value;
        if (!entry->value) {
            if (word.size() > name.size()) {
                fail(QStringLiteral("%1 takes no value").arg(name));
                continue;
            }
        } else if (word.size() > name.size()) {
            value = word.mid(name.size() + 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-'))) {
            value = arguments[++i];
        } else {
            fail(QStringLiteral("%1 needs %2: %1 %3 (or %1=%3)")
                     .arg(name, QLatin1String(entry->needs), QLatin1String(entry->value)));
            continue;
        }
        if (options.given.contains(name)) {
            fail(QStringLiteral("%1 is given twice").arg(name));
            continue;
        }
        options.given << name;
        fail(entry->take(line, value));
    }
    return error;
}

InfoRequest ReadInfoRequest(const QStringList& words) {
    for (const QString& word : words) {
        if (word == QLatin1String("--help") || word == QLatin1String("-h"))
            return InfoRequest::Help;
        if (word == QLatin1String("--version"))
            return InfoRequest::Version;
    }
    return InfoRequest::Run;
}

// What the settings files fill in where the line leaves it: the recording, the broker and the
// instrument server, kind by kind (a broker on the line takes nothing of the file's: its CA would
// not be this one's).
void FillFromSettings(ProgramOptions& options, const StartEnvironment& environment) {
    const Settings& settings = options.settings;
    if (!options.given.contains(QLatin1String("--record")) && settings.record.automatic)
        options.recordFile = RecordFileIn(settings.record.folder, environment.start);
    if (!options.scpi && settings.scpi.listen) {
        options.scpi = settings.scpi.listen;
        options.scpiAllow = settings.scpi.allow;
    }
    const MqttSettings& mqtt = settings.mqtt;
    if (options.mqtt || mqtt.url.isEmpty())
        return;
    QStringList arguments{QStringLiteral("--mqtt"), mqtt.url};
    if (!mqtt.topic.isEmpty())
        arguments << QStringLiteral("--mqtt-topic") << mqtt.topic;
    if (!mqtt.caFile.isEmpty())
        arguments << QStringLiteral("--mqtt-cafile") << mqtt.caFile;
    // The reader of the file has checked each value; together they hold as well.
    options.mqtt = ReadMqttOptions(arguments, environment.hostName).options;
}

} // namespace

PortMap PortMapOver(const Settings& settings, const PortMap& environment) {
    PortMap map = PortMapFromSettings(settings);
    for (int n = kFirstPort; n <= kLastPort; ++n)
        if (environment.named(n))
            map.name(n, environment.device(n));
    return map;
}

ProgramOptions ReadProgramOptions(Program program, const QStringList& arguments,
                                  StartEnvironment environment) {
    ProgramOptions options;
    LineReading line{options, {}};
    options.error = ReadOptions(line, arguments, Bit(program));
    if (options.error.isEmpty() && !line.brokerWords.isEmpty()) {
        MqttCommandLine broker = ReadMqttOptions(line.brokerWords, environment.hostName);
        options.error = broker.error;
        options.mqtt = std::move(broker.options);
    }
    // The allow list belongs to the server the line names: the settings file's has its own.
    if (options.error.isEmpty() && options.given.contains(QLatin1String("--scpi-allow")) &&
        !options.scpi)
        options.error = QStringLiteral("--scpi-allow needs --scpi [ADDRESS:]PORT");
    // The words no option took: an option's value never asks for help.
    options.info = ReadInfoRequest(options.words);
    if (options.info != InfoRequest::Run)
        options.error.clear();
    if (options.info == InfoRequest::Run && options.error.isEmpty()) {
        options.settingsPaths = environment.settings;
        SettingsRead read = ReadSettings(environment.settings);
        options.settings = std::move(read.settings);
        options.settingsProblems = std::move(read.problems);
        if (program == Program::Console)
            FillFromSettings(options, environment);
    }
    options.hostName = environment.hostName;
    options.environmentPorts = environment.portMap;
    options.portMap = PortMapOver(options.settings, environment.portMap);
    if (options.mqtt)
        options.mqttPassword = environment.mqttPassword;
    if (program == Program::Console)
        options.menuMqttPassword = std::move(environment.mqttPassword);
    return options;
}

QString OptionHelp(Program program) {
    constexpr qsizetype kColumn = 15; // where the paragraphs start
    QString help;
    for (const OptionEntry& entry : kOptions) {
        if (!(entry.programs & Bit(program)))
            continue;
        QString head = QStringLiteral("  ") + QLatin1String(entry.name);
        if (entry.value)
            head += QLatin1Char(' ') + QLatin1String(entry.value);
        const QString indent(kColumn, QLatin1Char(' '));
        head = head.size() < kColumn - 1 ? head.leftJustified(kColumn) : head + '\n' + indent;
        help += head + QString::fromLatin1(entry.help).replace('\n', '\n' + indent) + '\n';
    }
    return help;
}

} // namespace probe

#include "assembly/ProgramOptions.h"

#include "values/WholeNumber.h"

#include <algorithm>
#include <initializer_list>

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
    const char* with;  // the option it belongs to ("--mqtt" for "--mqtt-cafile"); null for none
    unsigned programs; // kConsole, kCli or both
    const char* help;  // its paragraph in --help, lines after the first indented by the caller
    QString (*take)(LineReading& line, const QString& value);
};

QString TakeRecord(LineReading& line, const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("--record needs a file name: --record FILE");
    line.options.recordFile = value;
    return {};
}

QString TakeCorrections(LineReading& line, const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("--corrections needs a folder: --corrections FOLDER");
    line.options.correctionsFolder = value;
    return {};
}

// One of the recording's policy options.
template <QString (*Take)(RecordPolicy&, const QString&, const QString&)>
QString TakeRecordPolicy(LineReading& line, const QString& name, const QString& value) {
    return Take(line.options.recordPolicy, name + QLatin1Char(' '), value);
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
    // A list meant to restrict never opens the server to all, nor starts one nobody may use.
    if (std::get<ScpiAllowList>(allow).nobody())
        return QStringLiteral("--scpi-allow names no client: name the networks that may ask, or "
                              "leave the option out to take every client");
    line.options.scpiAllow = std::get<ScpiAllowList>(std::move(allow));
    return {};
}

QString TakeScpiControl(LineReading& line, const QString& value) {
    auto control = ScpiAllowList::Parse(value);
    if (const QString* why = std::get_if<QString>(&control))
        return QStringLiteral("--scpi-control: ") + *why;
    line.options.scpiControl = std::get<ScpiAllowList>(std::move(control));
    return {};
}

// The broker's options are read together, by ReadMqttOptions, once the line is in.
QString TakeBrokerWord(LineReading& line, const QString& name, const QString& value) {
    line.brokerWords << name + QLatin1Char('=') + value;
    return {};
}

QString TakeInterval(LineReading& line, const QString& value) {
    const std::optional<long long> number = ReadWholeNumber(value, kLongestInterval.count());
    if (!number)
        return QStringLiteral("--interval takes milliseconds from 0 to %1, not \"%2\"")
            .arg(kLongestInterval.count())
            .arg(value);
    line.options.interval = std::chrono::milliseconds(*number);
    return {};
}

QString TakeCount(LineReading& line, const QString& value) {
    const std::optional<long long> number = ReadWholeNumber(value, 1'000'000'000'000LL);
    if (!number || *number < 1)
        return QStringLiteral("--count takes a number of rounds from 1 up, not \"%1\"").arg(value);
    line.options.rounds = *number;
    return {};
}

QString TakeReconnectOption(LineReading& line, const QString&) {
    line.options.recovery.reconnect = true;
    return {};
}

QString TakeStartedFromMenu(LineReading& line, const QString&) {
    line.options.startedFromMenu = true;
    return {};
}

// Every option of the programs', in the order --help lists them. A new option is one entry here
// and one field of ProgramOptions.
const OptionEntry kOptions[] = {
    {"--interval", "MS", "a number of milliseconds", nullptr, kCli,
     "the shortest time from one round's start to the next (default 0)", TakeInterval},
    {"--count", "N", "a number of rounds", nullptr, kCli, "stop after N rounds", TakeCount},
    {"--reconnect", nullptr, nullptr, nullptr, kCli,
     "when the port is lost, open it again as soon as its device comes back and poll\n"
     "the probes that were polled when it went",
     TakeReconnectOption},
    {"--retry-off", "SECONDS", "a number of seconds", nullptr, kCli,
     "switch a probe that its failed reads switched off on again SECONDS later\n"
     "(default 0: never); the poll then never ends for every probe being off",
     [](LineReading& line, const QString& value) {
         return TakeRetryOff(line.options.recovery, QStringLiteral("--retry-off "), value);
     }},
    {"--identity-tries", "N", "a number of tries", nullptr, kCli,
     "ask a probe that does not answer its identity up to N times (default 1)",
     [](LineReading& line, const QString& value) {
         return TakeIdentityTries(line.options.recovery, QStringLiteral("--identity-tries "),
                                  value);
     }},
    {"--record", "FILE", "a file name", nullptr, kBoth,
     "append a CSV row per level read to FILE (created with a header when new):\n"
     "time,address,identity,reading,unit,status, then the test context and the\n"
     "correction: frequency_hz,polarisation,point,forward_dbm,raw_reading,factor_db",
     TakeRecord},
    {"--record-sync", "row|second|none", "a sync policy", nullptr, kBoth,
     "how often the recording is synced to the disk: every row, within a second\n"
     "(the default), or as the kernel sees fit; a power cut loses at most what\n"
     "was not yet synced",
     [](LineReading& line, const QString& value) {
         return TakeRecordPolicy<TakeRecordSync>(line, QStringLiteral("--record-sync"), value);
     }},
    {"--record-rotate", "hourly|daily|none", "when to rotate", nullptr, kBoth,
     "start a new file every hour or at midnight (local time), FILE's name with\n"
     "the file's start: run-20261215-100000.csv, \".part\" after it while written;\n"
     "a file closed gets its SHA-256 beside it (run-...csv.sha256)",
     [](LineReading& line, const QString& value) {
         return TakeRecordPolicy<TakeRecordRotation>(line, QStringLiteral("--record-rotate"),
                                                     value);
     }},
    {"--record-rotate-size", "BYTES", "a size", nullptr, kBoth,
     "start a new file, as --record-rotate, before a row would take the file past\n"
     "BYTES (a number, or with K, M or G after it: 64M)",
     [](LineReading& line, const QString& value) {
         return TakeRecordPolicy<TakeRecordRotateSize>(line, QStringLiteral("--record-rotate-size"),
                                                       value);
     }},
    {"--record-profile", "rfc4180|excel", "a profile", nullptr, kBoth,
     "the CSV written: rfc4180 (the default: \",\", \".\", UTC), or excel: a UTF-8\n"
     "byte-order mark, \";\" between fields, a decimal comma, local times",
     [](LineReading& line, const QString& value) {
         return TakeRecordPolicy<TakeRecordProfile>(line, QStringLiteral("--record-profile"),
                                                    value);
     }},
    {"--corrections", "FOLDER", "a folder", nullptr, kBoth,
     "correct each probe's readings by its table in FOLDER, \"IDENTITY.csv\"\n"
     "(frequency_hz,factor_db rows), at the frequency under test",
     TakeCorrections},
    {"--mqtt", "URL", "a broker URL", nullptr, kBoth,
     "publish every level read to the MQTT broker at mqtt://[user@]host[:port]\n"
     "(port 1883) or mqtts://[user@]host[:port] (TLS, port 8883), QoS 1, retained,\n"
     "as JSON on PREFIX/NN, and online/offline on PREFIX/status; the password comes\n"
     "from the environment variable PROBE_CONSOLE_MQTT_PASSWORD only",
     [](LineReading& line, const QString& value) {
         return TakeBrokerWord(line, QStringLiteral("--mqtt"), value);
     }},
    {"--mqtt-cafile", "FILE", "a file name", "--mqtt", kBoth,
     "the CA that signed the broker's certificate (default: the system's store)",
     [](LineReading& line, const QString& value) {
         return TakeBrokerWord(line, QStringLiteral("--mqtt-cafile"), value);
     }},
    {"--mqtt-topic", "PREFIX", "a topic prefix", "--mqtt", kBoth,
     "the topic prefix (default probe-console/<host name>)",
     [](LineReading& line, const QString& value) {
         return TakeBrokerWord(line, QStringLiteral("--mqtt-topic"), value);
     }},
    {"--scpi", "[ADDRESS:]PORT", "a port", nullptr, kBoth,
     "answer SCPI queries on a raw TCP port (5025 is the usual one): *IDN?, FETC?,\n"
     "READ?, ROUT:CAT?, SYST:ERR?...; read-only but for the clients of\n"
     "--scpi-control; on 127.0.0.1 unless ADDRESS (IPv4, or IPv6 in brackets) is\n"
     "given, and then said on standard error",
     TakeScpi},
    {"--scpi-allow", "NETWORKS", "a list of networks", "--scpi", kBoth,
     "with --scpi: the clients it takes, by address or network, separated by\n"
     "commas (192.168.1.0/24,10.1.2.3,fd00::/8); another is closed as it\n"
     "connects. Default: every client that reaches the address",
     TakeScpiAllow},
    {"--scpi-control", "NETWORKS", "a list of networks", "--scpi", kBoth,
     "with --scpi: the clients that may change something (ROUT:CLOS and ROUT:OPEN\n"
     "switch the polling of probes), by address or network as --scpi-allow;\n"
     "every other client is read-only. Default (and an empty list): nobody",
     TakeScpiControl},
    {"--started-from-menu", nullptr, nullptr, nullptr, kConsole,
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

// What a word asks for when it asks for help or the version.
InfoRequest InfoOf(const QString& word) {
    if (word == QLatin1String("--help") || word == QLatin1String("-h"))
        return InfoRequest::Help;
    if (word == QLatin1String("--version"))
        return InfoRequest::Version;
    return InfoRequest::Run;
}

bool IsInfoWord(const QString& word) {
    return InfoOf(word) != InfoRequest::Run;
}

// An option that belongs to another needs that one on the line too (the allow list belongs to
// the server the line names: the settings file's has its own): "--scpi-allow needs --scpi
// [ADDRESS:]PORT". Empty when each has its owner.
QString OwnerMissing(const QStringList& given, unsigned program) {
    for (const OptionEntry& entry : kOptions) {
        if (!entry.with || !given.contains(QLatin1String(entry.name)) ||
            given.contains(QLatin1String(entry.with)))
            continue;
        const OptionEntry* owner = OptionNamed(QLatin1String(entry.with), program);
        return QStringLiteral("%1 needs %2 %3")
            .arg(QLatin1String(entry.name), QLatin1String(entry.with),
                 QLatin1String(owner ? owner->value : ""));
    }
    return {};
}

InfoRequest ReadInfoRequest(const QStringList& words) {
    for (const QString& word : words)
        if (const InfoRequest info = InfoOf(word); info != InfoRequest::Run)
            return info;
    return InfoRequest::Run;
}

// probe-cli's uniformity has options of its own (--method, --report...), and a recording may
// have any name (verify's files too): every word after the verb is the verb's. The verb is the
// first word that is neither an option nor a port rule ("COMM=", "IEEE=").
bool TakesTheRest(const QString& word, const QStringList& wordsBefore, unsigned program) {
    const auto isPortRule = [](const QString& w) {
        return w.contains(QLatin1String("COMM=")) || w.contains(QLatin1String("IEEE="));
    };
    return program == kCli &&
           (word == QLatin1String("uniformity") || word == QLatin1String("verify")) &&
           std::all_of(wordsBefore.begin(), wordsBefore.end(), isPortRule);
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
        if (TakesTheRest(word, options.words, program)) {
            options.words << arguments.mid(i);
            break;
        }
        const OptionEntry* entry = OptionNamed(word, program);
        if (!entry) {
            // A word that looks like an option and is none: a mistyped --record must not start
            // a run that records nothing. Any other word stays where "IEEE=" and "COMM=" are
            // looked for, as the console has always taken them (Qt's own -options too).
            if (word.startsWith(QLatin1String("--mqtt")))
                line.brokerWords << word; // ReadMqttOptions names it, with the broker's options
            else if (word.startsWith(QLatin1String("--")) && !IsInfoWord(word))
                fail(QStringLiteral("unknown option \"%1\"").arg(word));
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

// The recording's policy: each option given on the line over the settings files' key.
void FillRecordPolicy(ProgramOptions& options) {
    const RecordPolicy& file = options.settings.record.policy;
    RecordPolicy& policy = options.recordPolicy;
    const auto onLine = [&options](const char* name) {
        return options.given.contains(QLatin1String(name));
    };
    if (!onLine("--record-sync"))
        policy.sync = file.sync;
    if (!onLine("--record-rotate"))
        policy.rotate = file.rotate;
    if (!onLine("--record-rotate-size"))
        policy.rotateSize = file.rotateSize;
    if (!onLine("--record-profile"))
        policy.profile = file.profile;
}

// probe-cli's rows go to the standard output without a file, which cannot rotate. Empty when
// nothing asks for that.
QString StandardOutputRotation(const ProgramOptions& options, Program program) {
    if (program != Program::Cli || options.given.contains(QLatin1String("--record")))
        return {};
    for (const char* rotation : {"--record-rotate", "--record-rotate-size"})
        if (options.given.contains(QLatin1String(rotation)))
            return QStringLiteral("%1 needs --record FILE: the standard output does not rotate")
                .arg(QLatin1String(rotation));
    return {};
}

// What the settings files fill in where the line leaves it: the recording, the broker and the
// instrument server, kind by kind (a broker on the line takes nothing of the file's: its CA would
// not be this one's).
void FillFromSettings(ProgramOptions& options, const StartEnvironment& environment) {
    const Settings& settings = options.settings;
    if (!options.given.contains(QLatin1String("--record")) && settings.record.automatic)
        options.recordFile = RecordFileIn(settings.record.folder, environment.start);
    FillRecordPolicy(options);
    options.recovery = settings.recovery;
    if (!options.scpi && settings.scpi.listen) {
        options.scpi = settings.scpi.listen;
        options.scpiAllow = settings.scpi.allow;
        options.scpiControl = settings.scpi.control;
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
    if (options.error.isEmpty())
        options.error = OwnerMissing(options.given, Bit(program));
    if (options.error.isEmpty())
        options.error = StandardOutputRotation(options, program);
    if (options.error.isEmpty() && !line.brokerWords.isEmpty()) {
        MqttCommandLine broker = ReadMqttOptions(line.brokerWords, environment.hostName);
        options.error = broker.error;
        options.mqtt = std::move(broker.options);
    }
    // The words no option took: an option's value never asks for help.
    options.info = ReadInfoRequest(options.words);
    if (options.info != InfoRequest::Run)
        options.error.clear();
    if (options.info == InfoRequest::Run && options.error.isEmpty()) {
        options.settingsPaths = environment.settings;
        SettingsRead read = ReadSettings(environment.settings);
        options.settings = std::move(read.settings);
        options.settingsProblems = std::move(read.problems);
        if (options.correctionsFolder.isEmpty())
            options.correctionsFolder = options.settings.corrections.folder;
        if (program == Program::Console)
            FillFromSettings(options, environment);
    }
    options.hostName = environment.hostName;
    options.stateFolder = environment.stateFolder;
    options.environmentPorts = environment.portMap;
    options.portMap = PortMapOver(options.settings, environment.portMap);
    if (options.mqtt)
        options.mqttPassword = environment.mqttPassword;
    if (program == Program::Console)
        options.menuMqttPassword = std::move(environment.mqttPassword);
    return options;
}

QStringList OptionSynopsis(Program program) {
    const auto usage = [](const OptionEntry& entry) {
        return QLatin1String(entry.name) +
               (entry.value ? QLatin1Char(' ') + QLatin1String(entry.value) : QString());
    };
    QStringList groups;
    for (const OptionEntry& entry : kOptions) {
        if (!(entry.programs & Bit(program)) || entry.with)
            continue;
        QString group = QLatin1Char('[') + usage(entry);
        for (const OptionEntry& part : kOptions)
            if ((part.programs & Bit(program)) && part.with &&
                QLatin1String(part.with) == QLatin1String(entry.name))
                group += QStringLiteral(" [") + usage(part) + QLatin1Char(']');
        groups << group + QLatin1Char(']');
    }
    return groups;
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

#include "settings/SettingsFile.h"

#include "link/PlainText.h"
#include "link/PortTrouble.h"
#include "link/SmallFile.h"
#include "values/MqttOptions.h"
#include "values/WholeNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

namespace probe {

namespace {

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error)).toLower();
}

// One key's value and where it was found.
struct Entry {
    QString value;
    QString path;
    int line = 0;
};

using Entries = QHash<QString, Entry>; // by "section/key"

// Turns a value such as allow=a,b, which QSettings hands over as the list "a", "b", back into the
// single text "a,b". Any other value is taken as its plain text.
QString ValueText(const QVariant& value) {
    // QSettings reads an unquoted value with commas as a list; the programs want the text.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// The line of each "section/key" (the last one, as QSettings takes the last), and the lines that
// are neither a section, a key=value, a comment nor blank.
void ScanLines(const QString& path, const QByteArray& text, QHash<QString, int>& lines,
               SettingsProblems& problems) {
    QString section;
    int number = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                problems.add({path, number, QStringLiteral("a section's name has no closing ]")});
                continue;
            }
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            problems.add(
                {path, number, QStringLiteral("neither a [section] nor a key=value line")});
            continue;
        }
        const QString key = line.left(equals).trimmed();
        lines.insert(section.isEmpty() || section == QLatin1String("General")
                         ? key
                         : section + QLatin1Char('/') + key,
                     number);
    }
}

// QSettings reads a file by its name. It is handed the bytes that were read and checked, as a
// file in this process's memory, so that it reads what the lines were scanned from, whatever the
// path holds by now (a FIFO put in its place would have it wait for ever), and nothing is
// written anywhere. QSettings takes what it read of a name before for the file when its size and
// time of change are the same, and the name (the descriptor's) comes again: each copy gets a
// time of change of its own.
class BytesInMemory {
  public:
    explicit BytesInMemory(const QByteArray& bytes)
        : m_fd(::memfd_create("probe-console-settings", MFD_CLOEXEC)), m_error(errno) {
        static std::atomic<time_t> copies{0};
        const timespec times[2] = {{0, UTIME_OMIT}, {++copies, 0}};
        for (qsizetype written = 0; m_fd >= 0 && written < bytes.size();) {
            const ssize_t n =
                ::write(m_fd, bytes.constData() + written, std::size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                written += n;
                continue;
            }
            fail(n < 0 ? errno : ENOSPC);
        }
        if (m_fd >= 0 && ::futimens(m_fd, times) != 0)
            fail(errno);
    }
    ~BytesInMemory() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BytesInMemory(const BytesInMemory&) = delete;
    BytesInMemory& operator=(const BytesInMemory&) = delete;

    bool made() const { return m_fd >= 0; }
    int error() const { return m_error; } // why it was not made
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

  private:
    void fail(int error) {
        m_error = error;
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    int m_error;
};

// Adds the file's keys to `entries`, over those already there.
void ReadFile(const QString& path, Entries& entries, SettingsProblems& problems) {
    const SmallFile file = ReadSmallFile(path, kLargestSettingsFile);
    if (const QString why = SettingsFileRefused(file); !why.isEmpty()) {
        const QString lead = file.outcome == SmallFile::Outcome::CannotOpen
                                 ? QStringLiteral("cannot be read: ")
                                 : QStringLiteral("not read: ");
        problems.add({path, 0, lead + why});
        return;
    }
    if (file.outcome == SmallFile::Outcome::Missing)
        return;
    QHash<QString, int> lines;
    const qsizetype before = problems.found();
    ScanLines(path, file.bytes, lines, problems);
    const BytesInMemory copy(file.bytes);
    if (!copy.made()) {
        problems.add({path, 0, QStringLiteral("cannot be read: ") + ErrorText(copy.error())});
        return;
    }
    const QSettings settings(copy.path(), QSettings::IniFormat);
    // Where the scan has named the line already, QSettings' own verdict adds nothing.
    if (settings.status() == QSettings::FormatError && problems.found() == before)
        problems.add({path, 0, QStringLiteral("cannot be parsed as key=value lines")});
    for (const QString& key : settings.allKeys())
        entries.insert(key, {ValueText(settings.value(key)), path, lines.value(key)});
}

// Checks the entries of the sections the programs know, and takes what they can use.
class Checker {
  public:
    Checker(const Entries& entries, SettingsProblems& problems)
        : m_entries(entries), m_problems(problems) {}

    // Every key of the section; each one checked is ticked off, the rest are reported as unknown.
    QStringList keysOf(const QString& section) const {
        QStringList keys;
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            if (it.key().startsWith(section + QLatin1Char('/')))
                keys.append(it.key());
        keys.sort();
        return keys;
    }
    const Entry* find(const QString& key) const {
        const auto it = m_entries.constFind(key);
        return it == m_entries.cend() ? nullptr : &*it;
    }
    void problem(const Entry& entry, const QString& what) {
        m_problems.add({entry.path, entry.line, what});
    }

    // Gives the value exactly as written when `check` returns an empty string. A missing key and a
    // refused value both give empty text, but only the refused one is reported.
    QString text(const QString& key, const std::function<QString(const QString&)>& check) {
        const Entry* entry = find(key);
        if (!entry)
            return {};
        if (const QString why = check(entry->value); !why.isEmpty()) {
            problem(*entry, why);
            return {};
        }
        return entry->value;
    }

    // true or false; `otherwise` when the key is not there or is neither.
    bool flag(const QString& key, bool otherwise = false) {
        const Entry* entry = find(key);
        if (!entry)
            return otherwise;
        const QString value = entry->value.trimmed().toLower();
        if (value == QLatin1String("true"))
            return true;
        if (value == QLatin1String("false"))
            return false;
        problem(*entry, QStringLiteral("%1=%2 is neither true nor false")
                            .arg(key.section(QLatin1Char('/'), 1), entry->value));
        return otherwise;
    }

    // Compares everything after the first slash, and case counts: Folder= in [record] is reported,
    // as the known name is "folder".
    void unknownKeys(const QString& section, const QStringList& known) {
        for (const QString& key : keysOf(section))
            if (!known.contains(key.section(QLatin1Char('/'), 1)))
                problem(m_entries[key], QStringLiteral("[%1] has no key \"%2\" (known: %3)")
                                            .arg(section, key.section(QLatin1Char('/'), 1),
                                                 known.join(QLatin1String(", "))));
    }

  private:
    const Entries& m_entries;
    SettingsProblems& m_problems;
};

void CheckPorts(Checker& checker, Settings& settings) {
    for (const QString& key : checker.keysOf(QStringLiteral("ports"))) {
        const QString name = key.section(QLatin1Char('/'), 1);
        const Entry& entry = *checker.find(key);
        const int port =
            name.size() == 1 ? static_cast<int>(ReadWholeNumber(name, kLastPort).value_or(0)) : 0;
        if (port < kFirstPort || port > kLastPort) {
            checker.problem(
                entry, QStringLiteral("[ports] key \"%1\" is not a port from 1 to 9").arg(name));
            continue;
        }
        const QString device = entry.value.trimmed();
        if (device.isEmpty()) {
            checker.problem(entry, QStringLiteral("port %1 names no device").arg(port));
            continue;
        }
        // Read from wherever the program started, the file cannot mean a folder of its own.
        if (const QString trouble = DevicePathTrouble(device); !trouble.isEmpty()) {
            checker.problem(
                entry,
                QStringLiteral("port %1's device \"%2\" is %3").arg(port).arg(device, trouble));
            continue;
        }
        settings.ports[static_cast<std::size_t>(port)] = device;
    }
}

// What is wrong with a folder's name (`what`: "the record folder"); empty when nothing is.
QString FolderTrouble(const QString& what, const QString& folder) {
    if (folder.trimmed().isEmpty())
        return QStringLiteral("%1's name is empty").arg(what);
    if (!QDir::isAbsolutePath(folder))
        return QStringLiteral("%1 \"%2\" is not a full path (one that starts with /)")
            .arg(what, folder);
    return {};
}

// A key of `section` taken into `value` by its parser, when the file has it; what the parser
// refuses is the key's problem.
template <class Value>
void CheckKey(Checker& checker, Value& value, const char* section, const char* key,
              QString (*take)(Value&, const QString&, const QString&)) {
    const QString name = QLatin1String(section) + QLatin1Char('/') + QLatin1String(key);
    if (const Entry* entry = checker.find(name))
        if (const QString why = take(
                value, QStringLiteral("[%1] %2=").arg(QLatin1String(section), QLatin1String(key)),
                entry->value);
            !why.isEmpty())
            checker.problem(*entry, why);
}

void CheckRecord(Checker& checker, Settings& settings) {
    checker.unknownKeys(QStringLiteral("record"),
                        {QStringLiteral("automatic"), QStringLiteral("folder"),
                         QStringLiteral("profile"), QStringLiteral("rotate"),
                         QStringLiteral("rotate_size"), QStringLiteral("sync")});
    RecordSettings& record = settings.record;
    CheckKey(checker, record.policy, "record", "sync", TakeRecordSync);
    CheckKey(checker, record.policy, "record", "rotate", TakeRecordRotation);
    CheckKey(checker, record.policy, "record", "rotate_size", TakeRecordRotateSize);
    CheckKey(checker, record.policy, "record", "profile", TakeRecordProfile);
    record.folder = checker.text(QStringLiteral("record/folder"), [](const QString& folder) {
        return FolderTrouble(QStringLiteral("the record folder"), folder);
    });
    record.automatic = checker.flag(QStringLiteral("record/automatic"));
    if (record.automatic && record.folder.isEmpty()) {
        record.automatic = false;
        checker.problem(*checker.find(QStringLiteral("record/automatic")),
                        QStringLiteral("automatic=true needs a usable folder= to record into"));
    }
}

void CheckCorrections(Checker& checker, Settings& settings) {
    checker.unknownKeys(QStringLiteral("corrections"), {QStringLiteral("folder")});
    settings.corrections.folder =
        checker.text(QStringLiteral("corrections/folder"), [](const QString& folder) {
            return FolderTrouble(QStringLiteral("the corrections folder"), folder);
        });
}

// What ReadMqttOptions says of these arguments; empty when it takes them.
QString MqttTrouble(const QStringList& arguments) {
    // The values go through the reader of the --mqtt arguments, so a setting is accepted by the
    // same rules as an argument.
    return ReadMqttOptions(arguments, QStringLiteral("host")).error;
}

void CheckMqtt(Checker& checker, Settings& settings) {
    checker.unknownKeys(QStringLiteral("mqtt"),
                        {QStringLiteral("cafile"), QStringLiteral("topic"), QStringLiteral("url")});
    MqttSettings& mqtt = settings.mqtt;
    mqtt.url = checker.text(QStringLiteral("mqtt/url"), [](const QString& url) {
        return MqttTrouble({QStringLiteral("--mqtt"), url});
    });
    // The topic is checked beside a fixed URL, not the configured one, so a refused url= does not
    // put a second problem on the topic.
    mqtt.topic = checker.text(QStringLiteral("mqtt/topic"), [](const QString& topic) {
        return MqttTrouble({QStringLiteral("--mqtt"), QStringLiteral("mqtt://host"),
                            QStringLiteral("--mqtt-topic"), topic});
    });
    // Needs mqtt.url from the check above. When url= was missing or refused it is empty, so `tls`
    // is false and a cafile= is reported as well.
    const bool tls = mqtt.url.startsWith(QLatin1String("mqtts://"), Qt::CaseInsensitive);
    mqtt.caFile = checker.text(QStringLiteral("mqtt/cafile"), [tls](const QString& file) {
        if (file.trimmed().isEmpty())
            return QStringLiteral("cafile= names no file");
        if (!tls)
            return QStringLiteral("cafile= is for a broker reached through TLS: url=mqtts://...");
        return QString();
    });
}

// A list of networks, or none with the problem told (blank: nobody).
std::optional<ScpiAllowList> NetworksAt(Checker& checker, const Entry& entry, const char* key,
                                        const char* withoutIt) {
    auto parsed = ScpiAllowList::Parse(entry.value);
    if (const QString* why = std::get_if<QString>(&parsed)) {
        checker.problem(
            entry,
            QStringLiteral("%1=: %2; %3").arg(QLatin1String(key), *why, QLatin1String(withoutIt)));
        return std::nullopt;
    }
    return std::get<ScpiAllowList>(std::move(parsed));
}

void CheckScpi(Checker& checker, Settings& settings) {
    checker.unknownKeys(QStringLiteral("scpi"),
                        {QStringLiteral("allow"), QStringLiteral("announce"),
                         QStringLiteral("control"), QStringLiteral("idle"),
                         QStringLiteral("listen")});
    ScpiSettings& scpi = settings.scpi;
    scpi.announce = checker.flag(QStringLiteral("scpi/announce"), true);
    if (const Entry* idle = checker.find(QStringLiteral("scpi/idle"))) {
        const QString value = idle->value.trimmed();
        const std::optional<long long> seconds = ReadWholeNumber(value, kLongestScpiIdle.count());
        if (value.isEmpty() || seconds == 0)
            scpi.idle.reset();
        else if (seconds)
            scpi.idle = std::chrono::seconds(*seconds);
        else
            checker.problem(*idle, QStringLiteral("idle=%1 is not a number of seconds from 0 (no "
                                                  "limit) to %2; idle sessions stay open")
                                       .arg(idle->value)
                                       .arg(kLongestScpiIdle.count()));
    }
    // A list that cannot be read lets nobody change anything.
    if (const Entry* control = checker.find(QStringLiteral("scpi/control")))
        scpi.control = NetworksAt(checker, *control, "control", "no client may change anything")
                           .value_or(ScpiAllowList::Nobody());
    // An allow list that cannot be read, or one that names nobody, keeps the server off rather
    // than open to all.
    if (const Entry* allow = checker.find(QStringLiteral("scpi/allow"))) {
        const std::optional<ScpiAllowList> parsed =
            NetworksAt(checker, *allow, "allow", "the SCPI server is not started");
        if (!parsed)
            return;
        if (parsed->nobody()) {
            checker.problem(*allow, QStringLiteral("allow= names no client; the SCPI server is "
                                                   "not started (leave allow= out to take every "
                                                   "client)"));
            return;
        }
        scpi.allow = *parsed;
    }
    const Entry* entry = checker.find(QStringLiteral("scpi/listen"));
    if (!entry || entry->value.trimmed().isEmpty())
        return; // not listening
    auto listen = ParseScpiListen(entry->value.trimmed());
    if (std::holds_alternative<QString>(listen)) {
        checker.problem(*entry,
                        QStringLiteral("listen=%1 is not %2; the SCPI server is not started")
                            .arg(entry->value, ListenForm()));
        return;
    }
    scpi.listen = std::get<ScpiListen>(std::move(listen));
}

// The keys of a section as its own lines give them: a name with a '/' of its own ("limit/05")
// is a group of QSettings' below the section, not one of its keys, and is left alone.
QStringList OwnKeysOf(const Checker& checker, const QString& section) {
    QStringList names;
    for (const QString& key : checker.keysOf(section))
        if (const QString name = key.section(QLatin1Char('/'), 1); !name.contains(QLatin1Char('/')))
            names.append(name);
    return names;
}

// [alarms]: every key as the Alarms dialog takes it, in the order of their names; a warning
// without a limit to take a share of is told at the warning's line.
void CheckAlarms(Checker& checker, Settings& settings) {
    const QString section = QStringLiteral("alarms");
    const Entry* warning = nullptr;
    for (const QString& name : OwnKeysOf(checker, section)) {
        const Entry& entry = *checker.find(section + QLatin1Char('/') + name);
        if (name.trimmed().toLower() == QLatin1String("warning"))
            warning = &entry;
        if (const QString why = TakeAlarmSetting(settings.alarms, name, entry.value);
            !why.isEmpty())
            checker.problem(entry, why);
    }
    // Only a warning key taken sets a warning, so there is one to name.
    if (const QString why = AlarmSettingsTrouble(settings.alarms); !why.isEmpty() && warning)
        checker.problem(*warning, why);
}

// [line] reconnect, [polling] retry_off and [scan] identity_tries: a key each.
void CheckRecovery(Checker& checker, Settings& settings) {
    const struct {
        const char* section;
        const char* key;
        QString (*take)(LineRecovery&, const QString&, const QString&);
    } keys[] = {{"line", "reconnect", TakeReconnect},
                {"polling", "retry_off", TakeRetryOff},
                {"scan", "identity_tries", TakeIdentityTries}};
    for (const auto& k : keys) {
        checker.unknownKeys(QLatin1String(k.section), {QLatin1String(k.key)});
        CheckKey(checker, settings.recovery, k.section, k.key, k.take);
    }
}

void CheckDisplay(Checker& checker, Settings& settings) {
    const QString section = QStringLiteral("display");
    for (const QString& name : OwnKeysOf(checker, section)) {
        const Entry& entry = *checker.find(section + QLatin1Char('/') + name);
        for (const QString& why :
             {TakeDisplaySetting(settings.display.unit, name, entry.value),
              TakeDisplayLayoutSetting(settings.display.layout, name, entry.value)})
            if (!why.isEmpty())
                checker.problem(entry, why);
    }
}

} // namespace

QString SettingsProblem::text() const {
    return PlainText(line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(what)
                              : QStringLiteral("%1: %2").arg(path, what));
}

void SettingsProblems::add(SettingsProblem problem) {
    auto file = std::find_if(m_files.begin(), m_files.end(),
                             [&problem](const FileCount& f) { return f.path == problem.path; });
    if (file == m_files.end())
        file = m_files.insert(m_files.end(), {problem.path, 0});
    if (++file->found <= kToldPerFile)
        m_told.append(std::move(problem));
}

qsizetype SettingsProblems::found() const {
    qsizetype found = 0;
    for (const FileCount& file : m_files)
        found += file.found;
    return found;
}

QStringList SettingsProblems::lines() const {
    QStringList lines;
    for (const SettingsProblem& problem : m_told)
        lines.append(problem.text());
    for (const FileCount& file : m_files)
        if (file.found > kToldPerFile)
            lines.append(SettingsProblem{file.path, 0,
                                         QStringLiteral("%1 more problems, not told one by one")
                                             .arg(file.found - kToldPerFile)}
                             .text());
    return lines;
}

QString SettingsFileRefused(const SmallFile& file) {
    return SmallFileRefused(file, QStringLiteral("a file of settings"),
                            QStringLiteral("a settings file's"), kLargestSettingsFile);
}

SettingsRead ReadSettings(const SettingsPaths& paths) {
    SettingsRead read;
    Entries entries;
    ReadFile(paths.system, entries, read.problems);
    ReadFile(paths.user, entries, read.problems);
    Checker checker(entries, read.problems);
    CheckPorts(checker, read.settings);
    CheckRecord(checker, read.settings);
    CheckCorrections(checker, read.settings);
    CheckMqtt(checker, read.settings);
    CheckScpi(checker, read.settings);
    CheckAlarms(checker, read.settings);
    CheckDisplay(checker, read.settings);
    CheckRecovery(checker, read.settings);
    return read;
}

// Ports without a name are not passed to the map, so its own defaults stay for them.
PortMap PortMapFromSettings(const Settings& settings) {
    PortMap map;
    for (int n = kFirstPort; n <= kLastPort; ++n)
        if (!settings.ports[static_cast<std::size_t>(n)].isEmpty())
            map.name(n, settings.ports[static_cast<std::size_t>(n)]);
    return map;
}

QString SettingsNotice(const SettingsProblems& problems) {
    QStringList lines{QStringLiteral("The settings file holds what the console cannot use; it "
                                     "uses its defaults for these and leaves the file as it is:")};
    lines.append(problems.lines());
    return lines.join(QLatin1Char('\n'));
}

QString RecordFileIn(const QString& folder, const QDateTime& start) {
    // The prefix stands in single quotes so that QDateTime takes its letters as text; unquoted,
    // the s in "console" would be read as the seconds.
    const QString stem =
        QDir(folder).filePath(start.toString(QStringLiteral("'probe-console-'yyyyMMdd-HHmmss")));
    QString file = stem + QStringLiteral(".csv");
    // Counts on from 2 until a name is free: with the plain name and -2 taken, the result ends in
    // -3.csv. The file itself is not created here.
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = stem + QStringLiteral("-%1.csv").arg(n);
    return file;
}

} // namespace probe

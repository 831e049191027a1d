#include "settings/SettingsWriter.h"

#include "link/OpenForWriting.h"
#include "link/PlainText.h"
#include "link/SmallFile.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace probe {

namespace {

QString SectionOf(const QString& line) {
    return line.mid(1, line.size() - 2).trimmed();
}

bool IsSection(const QString& line) {
    return line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

QString KeyOf(const QString& line) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    return equals > 0 ? line.left(equals).trimmed() : QString();
}

// Applies one change to the file's lines.
void Apply(QStringList& lines, const SettingChange& change) {
    const QString section = change.key.section(QLatin1Char('/'), 0, 0);
    const QString key = change.key.section(QLatin1Char('/'), 1);
    const QString newLine = key + QLatin1Char('=') + SettingsValueText(change.value);

    QString current;
    qsizetype sectionEnd = -1; // after the last key=value line of the section
    bool found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (IsSection(line)) {
            current = SectionOf(line);
            if (current == section && sectionEnd < 0)
                sectionEnd = i + 1;
            continue;
        }
        if (current != section)
            continue;
        // Blank and comment lines do not move the end, so a new key lands right after the last
        // key, ahead of a comment that introduces the next section.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';')) &&
            !line.startsWith(QLatin1Char('#')))
            sectionEnd = i + 1;
        if (KeyOf(line) == key) {
            if (change.value.isEmpty()) {
                lines.removeAt(i--);
                if (sectionEnd > i)
                    --sectionEnd;
                found = true;
                continue;
            }
            lines[i] = newLine;
            found = true;
        }
    }
    // Taking out a key that is not in the file leaves the lines alone.
    if (found || change.value.isEmpty())
        return;
    if (sectionEnd >= 0) {
        lines.insert(sectionEnd, newLine);
        return;
    }
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
        lines.append(QString());
    lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
    lines.append(newLine);
}

// Every byte, again where a signal or a short write came between.
bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The file written anew: a temporary file beside it, made new by OpenForWriting (so a link
// planted under its name is never followed), synced and given the old file's permissions (old;
// null when the file is new), then renamed over the old one.
bool WriteAnew(const QString& path, const QByteArray& bytes, const struct stat* old,
               QString& error) {
    const QByteArray name = QFile::encodeName(path);
    const auto fail = [&error, &path](const QString& why) {
        error = QStringLiteral("cannot save %1: %2").arg(path, why);
        return false;
    };
    constexpr int kTries = 16; // names taken by others' files before one is free
    QByteArray temporary;
    int fd = -1;
    for (int i = 0; i < kTries && fd < 0; ++i) {
        temporary = name + ".new" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = OpenForWriting(temporary.constData(), WriteMode::CreateNew);
        if (fd < 0 && errno != EEXIST)
            return fail(WriteTrouble(temporary.constData(), errno));
    }
    if (fd < 0)
        return fail(WriteTrouble(temporary.constData(), EEXIST));
    bool done = WriteAll(fd, bytes) && (!old || ::fchmod(fd, old->st_mode & 07777) == 0) &&
                ::fsync(fd) == 0;
    int failure = done ? 0 : errno;
    if (::close(fd) != 0 && done) {
        done = false;
        failure = errno;
    }
    if (done && ::rename(temporary.constData(), name.constData()) != 0) {
        done = false;
        failure = errno;
    }
    if (!done) {
        ::unlink(temporary.constData());
        return fail(QString::fromLocal8Bit(std::strerror(failure)));
    }
    return true;
}

} // namespace

QString SettingsValueText(const QString& value) {
    // Outer spaces, a control character or one of these characters call for quotes: a,b is written
    // as "a,b", while ab stays bare.
    static const QString kSpecial = QStringLiteral(",;\"\\#=");
    bool quote = value != value.trimmed();
    for (const QChar c : value)
        quote = quote || kSpecial.contains(c) || c.category() == QChar::Other_Control;
    if (!quote)
        return value;
    QString text = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            text += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            text += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            text += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            text += QStringLiteral("\\t");
        else
            text += c;
    }
    return text + QLatin1Char('"');
}

bool SaveSettings(const QString& path, const QList<SettingChange>& changes, QString& error) {
    // A symbolic link under the file's name is refused, neither read nor written: the rename
    // would put the file in the link's place, and following it would write wherever it points.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    const bool exists = ::lstat(name.constData(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        error = QStringLiteral("cannot save %1: %2")
                    .arg(PlainText(path), WriteTrouble(name.constData(), ELOOP));
        return false;
    }
    // Only a regular file is written over, and written anew: never through to a FIFO or a device
    // that stands in its place, nor over a file too large to be the settings.
    const SmallFile old = ReadSmallFile(path, kLargestSettingsFile);
    if (old.outcome != SmallFile::Outcome::Read && old.outcome != SmallFile::Outcome::Missing) {
        error = QStringLiteral("cannot save %1: %2").arg(PlainText(path), SettingsFileRefused(old));
        return false;
    }
    QStringList lines;
    if (old.outcome == SmallFile::Outcome::Read) {
        lines = QString::fromUtf8(old.bytes).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // the file's last newline
    }
    for (const SettingChange& change : changes)
        Apply(lines, change);

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the folder %1").arg(PlainText(folder));
        return false;
    }
    return WriteAnew(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                     exists ? &st : nullptr, error);
}

} // namespace probe

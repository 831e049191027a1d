#pragma once

// A child program's core file, as the kernel writes it when a signal such as SIGABRT ends the
// program: into the program's current folder, named as /proc/sys/kernel/core_pattern says.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

namespace probe::test {

inline QString CorePattern() {
    QFile file(QStringLiteral("/proc/sys/kernel/core_pattern"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Why a core file cannot be looked for here; empty when a child allowed to (AllowCoreFile) gets
// one in its own folder. A pattern that hands cores to a program ("|/usr/lib/systemd/...") or
// puts them in another folder, or a hard limit of 0, leaves nothing to look at.
inline QString CoreFilesUnseen() {
    const QString pattern = CorePattern();
    if (pattern.isEmpty() || pattern.startsWith(QLatin1Char('|')) ||
        pattern.contains(QLatin1Char('/')))
        return QStringLiteral("the kernel's core pattern \"%1\" puts no core file in the "
                              "program's folder")
            .arg(pattern);
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_max == 0)
        return QStringLiteral("core files are limited to 0 bytes here");
    return {};
}

// Lets the child that `process` starts write a core file as large as the machine allows.
inline void AllowCoreFile(QProcess& process) {
    process.setChildProcessModifier([] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_CORE, &limit);
        }
    });
}

// The core files in `folder`: the files whose names begin as the pattern's does, up to its first
// '%' ("core", "core.1234").
inline QStringList CoreFilesIn(const QString& folder) {
    const QString stem = CorePattern().section(QLatin1Char('%'), 0, 0);
    QStringList cores;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (name.startsWith(stem))
            cores.append(QDir(folder).filePath(name));
    return cores;
}

// Whether the file holds `secret` as its bytes or as Qt's text of them (UTF-16), without ever
// showing it.
inline bool HoldsSecret(const QString& path, const QByteArray& secret) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(secret);
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes.contains(secret) || bytes.contains(utf16);
}

} // namespace probe::test

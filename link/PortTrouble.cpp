/*
 * Works out, in words for the operator, why a serial device cannot be used, and gives an empty
 * text when it finds nothing wrong. DescribePortTrouble looks from the outside first (form of the
 * path, existence, kind, access, lock files) and opens the device only when none of these explains
 * the trouble. The first finding is the answer, so the order of the checks decides what the
 * operator reads. The helpers turn user, group and process numbers into names, with the bare
 * number standing in where a lookup fails.
 */
#include "link/PortTrouble.h"

#include "link/PlainText.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace probe {

namespace {

// Where serial programs (QSerialPort, lockdev, uucp) leave their "LCK..<name>" files.
const std::array<const char*, 7> kLockFolders = {
    "/var/lock",  "/run/lock", "/var/spool/locks", "/var/spool/uucp",
    "/etc/locks", "/tmp",      "/var/tmp"};

// Lower case, because the system's words land inside or after other text: "Input/output error"
// becomes "input/output error".
QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error)).toLower();
}

QString UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown user is no error: the call returns 0 and leaves found null, hence both tests. The
    // name points into buffer, so it is copied before returning.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// The group's name, and whether the group database counts user (by name) in it.
QString GroupName(gid_t gid, const QByteArray& user, bool* listed) {
    // The buffer holds the whole member list too, so it is larger than for a user. If it is still
    // too small the lookup fails, the number is shown and listed stays as it was.
    std::vector<char> buffer(65536);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString::number(gid);
    // listed is only ever raised here, so a primary group match found by the caller survives.
    for (char** member = found->gr_mem; member && *member; ++member)
        if (user == *member)
            *listed = true;
    return QString::fromLocal8Bit(found->gr_name);
}

bool RunsWithGroup(gid_t gid) {
    // The effective group is tested by itself because getgroups need not include it.
    if (getegid() == gid)
        return true;
    // A size of 0 only asks for the count; the second call fills the list. On failure got is
    // negative and the loop does not run.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

// Gathers two views of membership that can differ: inGroup is what this process runs with,
// listedInGroup what the databases say now. Someone added to the group after logging in has only
// the second.
DeviceAccess AccessOf(const struct stat& device) {
    DeviceAccess access;
    access.owner = UserName(device.st_uid);
    // Drops the file type and keeps the permission bits: 020660 becomes 0660.
    access.mode = device.st_mode & 07777;
    access.inGroup = RunsWithGroup(device.st_gid);
    // The primary group in the user database counts as well as a membership in the group's.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* self = nullptr;
    QByteArray user;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &self) == 0 && self) {
        user = self->pw_name;
        access.listedInGroup = self->pw_gid == device.st_gid;
    }
    access.group = GroupName(device.st_gid, user, &access.listedInGroup);
    return access;
}

QString KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    return QStringLiteral("not a character device");
}

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it does but
// belongs to someone else. Zero and negative numbers would address process groups, so they are
// refused first.
bool Runs(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The name under which serial programs lock a device: the path below /dev, or the whole path,
// with its slashes turned to underscores.
QString LockName(const QString& path) {
    // "/dev/pts/3" gives "LCK..pts_3", and "/tmp/tty" gives "LCK.._tmp_tty".
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// The running process that a lock file of the device names, or 0. A lock file starts with the
// process number, as text (QSerialPort, lockdev) or as four bytes (old uucp programs).
pid_t LockHolder(const QString& device) {
    QStringList names{LockName(device)};
    const QByteArray real = QFile::encodeName(device);
    // A lock may have been made under the real name while the device is reached through a link, so
    // both names are looked for. realpath allocates its result, which must be freed here.
    if (char* resolved = ::realpath(real.constData(), nullptr)) {
        names.append(LockName(QFile::decodeName(resolved)));
        std::free(resolved);
    }
    for (const char* folder : kLockFolders) {
        for (const QString& name : names) {
            QFile lock(QFile::decodeName(folder) + QLatin1Char('/') + name);
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            const QByteArray head = lock.read(64);
            bool ok = false;
            // Text is tried first: "      1234" and a newline give 1234. When that fails pid is 0,
            // unless the file is exactly four bytes long, which are then taken as a number in this
            // machine's byte order.
            pid_t pid = static_cast<pid_t>(head.split('\n').value(0).trimmed().toLong(&ok));
            if (!ok && head.size() == 4)
                std::memcpy(&pid, head.constData(), sizeof pid);
            // A lock left behind by a process that has ended is passed over, and the search goes
            // on.
            if (Runs(pid))
                return pid;
        }
    }
    return 0;
}

// A process that holds the device open, among those this process may look into, or 0.
pid_t OpenHolder(dev_t device) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    pid_t holder = 0;
    while (dirent* process = ::readdir(proc)) {
        char* end = nullptr;
        // Only entries that are numbers throughout are processes: "self" gives 0 and is skipped.
        const long pid = std::strtol(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const QByteArray folder = "/proc/" + QByteArray(process->d_name) + "/fd";
        // This fails for processes of other users without the needed rights, and for one that has
        // just ended; both are skipped.
        DIR* fds = ::opendir(folder.constData());
        if (!fds)
            continue;
        while (dirent* fd = ::readdir(fds)) {
            struct stat open {};
            if (fd->d_name[0] == '.' || ::stat((folder + '/' + fd->d_name).constData(), &open))
                continue;
            // stat followed the descriptor's link to the open file, so comparing device numbers
            // finds the holder whichever path it used.
            if (S_ISCHR(open.st_mode) && open.st_rdev == device) {
                holder = static_cast<pid_t>(pid);
                break;
            }
        }
        ::closedir(fds);
        if (holder)
            break;
    }
    ::closedir(proc);
    return holder;
}

QString Busy(pid_t holder) {
    if (holder <= 0)
        return QStringLiteral("busy — another program holds it");
    // The process may end before this read; the message then gives only its number.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(holder));
    const QString name = comm.open(QIODevice::ReadOnly)
                             ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                             : QString();
    if (name.isEmpty())
        return QStringLiteral("busy — held by process %1").arg(holder);
    // Any process names itself, and lock folders are open to every user: the name is shown as
    // text, never as escapes a terminal would act on.
    return QStringLiteral("busy — held by %1 (process %2)").arg(PlainText(name)).arg(holder);
}

} // namespace

QString PermissionTrouble(const DeviceAccess& access) {
    // The group needs both read and write: 0660 gives 060 and passes, 0640 gives 040 and does not.
    // Without both, joining the group would not help, so the plain message with owner and mode is
    // used.
    const bool groupMayUse = (access.mode & 060) == 060;
    if (groupMayUse && !access.inGroup) {
        if (access.listedInGroup)
            return QStringLiteral("permission denied — you joined the group %1 that owns it "
                                  "after you logged in: log out and in again")
                .arg(access.group);
        return QStringLiteral("permission denied — you are not in the group %1 that owns it: "
                              "sudo usermod -aG %1 $USER, then log in again")
            .arg(access.group);
    }
    return QStringLiteral("permission denied (owner %1, group %2, mode %3)")
        .arg(access.owner, access.group,
             QString::number(access.mode, 8).rightJustified(4, QLatin1Char('0')));
}

QString DevicePathTrouble(const QString& device) {
    if (device.startsWith(QLatin1Char('/')))
        return {};
    return QStringLiteral("not a full path: name the device from the root, as /dev/ttyUSB0 or "
                          "/dev/serial/by-id/...");
}

QString DescribePortTrouble(const QString& device) {
    if (QString trouble = DevicePathTrouble(device); !trouble.isEmpty())
        return trouble;
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        // Kept at once, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat link {};
        // stat follows links and lstat does not, so a missing file that lstat still sees is a link
        // whose target has gone, such as a by-id name.
        if (error == ENOENT && ::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            std::array<char, 4096> target{};
            // readlink adds no terminating zero, so the text is cut by the returned length; a
            // failure counts as length 0.
            const ssize_t n = ::readlink(path.constData(), target.data(), target.size() - 1);
            const QByteArray to(target.data(), static_cast<qsizetype>(std::max<ssize_t>(n, 0)));
            return QStringLiteral("no such device (a link to %1, which is gone)")
                .arg(PlainText(QFile::decodeName(to)));
        }
        switch (error) {
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("no such device");
        case EACCES:
            return QStringLiteral("permission denied — a folder on the way to it is closed to you");
        case ELOOP:
            return QStringLiteral("no such device (its links go round in a loop)");
        default:
            return SystemText(error);
        }
    }
    if (!S_ISCHR(st.st_mode))
        return QStringLiteral("not a serial device (%1)").arg(KindOf(st.st_mode));
    // AT_EACCESS asks for the effective user, as an open does. Failures other than EACCES are left
    // for the trial open to explain.
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return PermissionTrouble(AccessOf(st));
    if (const pid_t holder = LockHolder(device))
        return Busy(holder);

    // Nothing to see from outside: try it as the port does, without waiting for a carrier.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        switch (error) {
        case EACCES:
        case EPERM:
            return PermissionTrouble(AccessOf(st));
        // No lock file named a running holder, so the open descriptors under /proc are searched
        // instead.
        case EBUSY:
            return Busy(OpenHolder(st.st_rdev));
        case ENXIO:
        case ENODEV:
        case EIO:
            return QStringLiteral("nothing answers behind it (%1)").arg(SystemText(error));
        default:
            return SystemText(error);
        }
    }
    // Some character devices are not terminals, /dev/null for one; reading terminal settings fails
    // on them.
    termios settings{};
    const bool terminal = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    if (!terminal)
        return QStringLiteral("not a serial device");
    // Empty means the device opened as a terminal just now; nothing is kept open, so this can
    // change before the next opening.
    return {};
}

} // namespace probe

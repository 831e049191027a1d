// Why a port would not open, on real devices: the text the opening throws (and the operator reads
// after "COMM PORT n  Not Available") names the device and what is wrong with it. Permission
// cases run in a child process that is not root: as nobody when the tests run as root (as in CI).
#include "link/PortTrouble.h"
#include "PtyEnd.h"
#include "QStringPrinting.h"
#include "WorkDir.h"
#include "link/SerialCommPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace probe;
using namespace probe::test;

namespace {

// What opening the device as port 1 throws; "opened" when it opens.
QString OpeningTrouble(const QString& device) {
    PortMap map;
    map.name(1, device);
    SerialCommPort port(map);
    port.setCommPort(1);
    try {
        port.setPortOpen(true);
    } catch (const CommError& e) {
        EXPECT_EQ(e.number(), kPortNotAvailable);
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("opened");
}

// The same in a child process that is not root: nobody, when this process is root; otherwise
// this user. The child leaves fd `drop` closed, so that it holds nothing of the parent's.
QString OpeningTroubleNotAsRoot(const QString& device, int drop = -1) {
    int out[2];
    if (pipe(out) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        ::close(out[0]);
        if (drop >= 0)
            ::close(drop);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody || setgroups(0, nullptr) || setgid(nobody->pw_gid) ||
                setuid(nobody->pw_uid))
                _exit(2);
        }
        const QByteArray text = OpeningTrouble(device).toUtf8();
        const bool written = ::write(out[1], text.constData(), text.size()) == text.size();
        _exit(written ? 0 : 3);
    }
    ::close(out[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return QString::fromUtf8(text);
}

// This test program as another process sees it in /proc: its name, at most 15 characters.
QString OurName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
}

QString NameOf(const struct group* g) {
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}

// ---- Devices that are not there, or not serial ------------------------------------------------

struct DeviceCase {
    const char* name;
    QString (*make)(const WorkDir&); // the device path
    const char* reason;              // after "<path>: "; %1 is the work folder
};
void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

class TroubleOf : public testing::TestWithParam<DeviceCase> {};

TEST_P(TroubleOf, NamesTheDeviceAndWhatIsWrong) {
    WorkDir work;
    const QString device = GetParam().make(work);
    EXPECT_EQ(OpeningTrouble(device),
              device + ": " +
                  QString::fromUtf8(GetParam().reason).replace(QLatin1String("%1"), work.path()));
}

QString MakeFile(const WorkDir& w, const char* name) {
    QFile file(w.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return file.fileName();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, TroubleOf,
    testing::Values(
        DeviceCase{"a_missing_path", [](const WorkDir& w) { return w.filePath("ttyUSB0"); },
                   "no such device"},
        DeviceCase{"a_path_through_a_file",
                   [](const WorkDir& w) { return MakeFile(w, "plain") + "/ttyS0"; },
                   "no such device"},
        DeviceCase{"a_link_to_nothing",
                   [](const WorkDir& w) {
                       QFile::link(w.filePath("gone"), w.filePath("bus"));
                       return w.filePath("bus");
                   },
                   "no such device (a link to %1/gone, which is gone)"},
        DeviceCase{"a_regular_file", [](const WorkDir& w) { return MakeFile(w, "dev-file"); },
                   "not a serial device (a regular file)"},
        DeviceCase{"a_folder",
                   [](const WorkDir& w) {
                       QDir().mkdir(w.filePath("dev-folder"));
                       return w.filePath("dev-folder");
                   },
                   "not a serial device (a folder)"},
        DeviceCase{"a_fifo",
                   [](const WorkDir& w) {
                       mkfifo(QFile::encodeName(w.filePath("dev-fifo")).constData(), 0600);
                       return w.filePath("dev-fifo");
                   },
                   "not a serial device (a FIFO)"},
        DeviceCase{"a_device_that_is_no_terminal",
                   [](const WorkDir&) { return QStringLiteral("/dev/null"); },
                   "not a serial device"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- A port that another program holds --------------------------------------------------------

// QSerialPort's lock file names the holder, root or not: here a second port in this program.
TEST(PortTrouble, ALockedPortNamesTheProgramThatHoldsIt) {
    PtyEnd line;
    PortMap map;
    map.name(1, line.path());
    SerialCommPort holder(map);
    holder.setCommPort(1);
    holder.setPortOpen(true);
    ASSERT_TRUE(holder.portOpen());

    EXPECT_EQ(OpeningTrouble(line.path()), QStringLiteral("%1: busy — held by %2 (process %3)")
                                               .arg(line.path(), OurName())
                                               .arg(getpid()));
    holder.setPortOpen(false);
    EXPECT_EQ(OpeningTrouble(line.path()), "opened");
}

// Lock folders are open to every user and any process names itself: a lock file in /tmp names
// a process that calls itself with a terminal's escapes and markup. The reason shows them as
// text (the port button's tooltip takes the reason as plain text too: console tests).
TEST(PortTrouble, AHolderThatNamesItselfWithEscapesIsNamedInPlainText) {
    PtyEnd line;
    ASSERT_TRUE(line.path().startsWith("/dev/pts/"));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        prctl(PR_SET_NAME, "\x1b[2J<h1>x\a", 0, 0, 0);
        [[maybe_unused]] const auto n = ::write(ready[1], "!", 1);
        pause();
        _exit(0);
    }
    char named = 0;
    ASSERT_EQ(::read(ready[0], &named, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    QFile lock("/tmp/LCK..pts_" + line.path().mid(9));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(QByteArray::number(holder).rightJustified(10) + '\n');
    lock.close();

    const QString trouble = DescribePortTrouble(line.path());
    lock.remove();
    ::kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(trouble,
              QStringLiteral("busy — held by \\x1b[2J<h1>x\\x07 (process %1)").arg(holder));
}

// A device held for exclusive use (TIOCEXCL, as serial programs do) refuses everyone but root.
// Who holds it shows in /proc only to its own user or root: nobody is told that someone does.
TEST(PortTrouble, AnExclusivePortIsBusy) {
    PtyEnd line;
    ASSERT_EQ(chmod(line.path().toLocal8Bit().constData(), 0666), 0);
    ASSERT_EQ(ioctl(line.slave(), TIOCEXCL), 0);
    const QString expected =
        geteuid() == 0
            ? QStringLiteral("busy — another program holds it")
            : QStringLiteral("busy — held by %1 (process %2)").arg(OurName()).arg(getpid());
    EXPECT_EQ(OpeningTroubleNotAsRoot(line.path(), line.slave()), line.path() + ": " + expected);
}

// ---- Permission -------------------------------------------------------------------------------

// The way Debian gives serial ports to their users: the group dialout may read and write.
TEST(PortTrouble, APortOfAGroupWeAreNotInSaysWhichGroupToJoin) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a device to the group dialout and test as nobody";
    const struct group* dialout = getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "this system has no group dialout";
    PtyEnd line;
    const QByteArray path = line.path().toLocal8Bit();
    ASSERT_EQ(chown(path.constData(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(path.constData(), 0660), 0);
    EXPECT_EQ(OpeningTroubleNotAsRoot(line.path(), line.slave()),
              line.path() + ": permission denied — you are not in the group dialout that owns it: "
                            "sudo usermod -aG dialout $USER, then log in again");
}

// A device nobody but root may open: the text says who owns it and how.
TEST(PortTrouble, APortClosedToAllSaysWhoOwnsIt) {
    PtyEnd line;
    const QByteArray path = line.path().toLocal8Bit();
    ASSERT_EQ(chmod(path.constData(), 0), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.constData(), &st), 0);
    const passwd* owner = getpwuid(st.st_uid);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(
        OpeningTroubleNotAsRoot(line.path(), line.slave()),
        QStringLiteral("%1: permission denied (owner %2, group %3, mode 0000)")
            .arg(line.path(), QString::fromLocal8Bit(owner->pw_name), NameOf(getgrgid(st.st_gid))));
}

// What to say, from who may use the device and where the user stands.
TEST(PortTrouble, PermissionAdviceFollowsTheGroupAndTheSession) {
    struct Case {
        const char* name;
        unsigned mode;
        bool inGroup;
        bool listed;
        const char* text;
    };
    const Case cases[] = {
        {"not in the group", 0660, false, false,
         "permission denied — you are not in the group dialout that owns it: sudo usermod -aG "
         "dialout $USER, then log in again"},
        {"joined, not logged in again", 0660, false, true,
         "permission denied — you joined the group dialout that owns it after you logged in: log "
         "out and in again"},
        {"the group may only read", 0640, false, false,
         "permission denied (owner root, group dialout, mode 0640)"},
        {"in the group, refused all the same", 0660, true, true,
         "permission denied (owner root, group dialout, mode 0660)"},
    };
    for (const Case& c : cases) {
        DeviceAccess access;
        access.owner = QStringLiteral("root");
        access.group = QStringLiteral("dialout");
        access.mode = c.mode;
        access.inGroup = c.inGroup;
        access.listedInGroup = c.listed;
        EXPECT_EQ(PermissionTrouble(access), QString::fromUtf8(c.text)) << c.name;
    }
}

} // namespace

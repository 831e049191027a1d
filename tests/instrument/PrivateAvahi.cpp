/*
 * Brings up a private system bus and an avahi-daemon on it, then browses through that pair. The
 * constructor works in stages, and the first that fails leaves its reason in m_trouble, with
 * nothing later started. The bus socket's path in m_dir links the parts: bus.conf listens on it,
 * and the daemon and each avahi-browse get it as DBUS_SYSTEM_BUS_ADDRESS.
 */
#include "PrivateAvahi.h"

#include "Waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace probe::test {

namespace {

// True only if QFile took the whole text; the file is closed on return, before a daemon is started
// to read it.
bool Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Asks first and kills after 5 s. A process that was never started counts as NotRunning, so this
// also serves an object whose constructor gave up early.
void End(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

PrivateAvahi::PrivateAvahi() {
    for (const char* tool : {"dbus-daemon", "avahi-daemon", "avahi-browse", "unshare"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_trouble = QStringLiteral("no %1 here").arg(QLatin1String(tool));
            return;
        }
    // Root is for unshare and the mount; the folder must exist already because the tmpfs is
    // mounted over it.
    if (::geteuid() != 0 || !QFileInfo(QStringLiteral("/run/avahi-daemon")).isDir()) {
        m_trouble = QStringLiteral("a private avahi-daemon needs root and /run/avahi-daemon");
        return;
    }
    const QString bus = m_dir.filePath("bus.conf");
    Write(bus, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path=" +
                   m_dir.filePath("bus").toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/></policy></busconfig>\n");
    // A host name of its own: two tests' daemons on one loopback do not collide.
    const QByteArray host = "probe-test-" + QByteArray::number(QCoreApplication::applicationPid());
    // Loopback and IPv4 only, without the host's own workstation and hardware records, so a browse
    // meets little besides what the test announces.
    Write(m_dir.filePath("avahi.conf"),
          "[server]\nhost-name=" + host +
              "\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
              "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\n"
              "publish-workstation=no\n");
    m_bus.setProcessChannelMode(QProcess::MergedChannels);
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + bus, QStringLiteral("--nofork")});
    // Started means only that the program runs. The socket file shows that it listens, and
    // avahi-daemon needs the bus when it starts.
    if (!m_bus.waitForStarted(5000) ||
        !WaitUntil([&] { return QFileInfo::exists(m_dir.filePath("bus")); },
                   std::chrono::seconds(5))) {
        m_trouble = QStringLiteral("the private D-Bus did not start");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress());
    m_daemon.setProcessEnvironment(env);
    // Merged so that the readAll() below also has what was written to stderr.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // exec: the daemon is the process started, and ends with it.
    m_daemon.start(QStringLiteral("unshare"),
                   {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount -t tmpfs none /run/avahi-daemon && exec avahi-daemon "
                                   "-f '%1' --no-drop-root --no-chroot --no-rlimits")
                        .arg(m_dir.filePath("avahi.conf"))});
    // A started unshare proves little: if the mount fails, the shell ends without reaching
    // avahi-daemon, which waitForDaemon() sees as a process no longer running.
    if (!m_daemon.waitForStarted(5000) || !waitForDaemon())
        m_trouble = QStringLiteral("the private avahi-daemon did not start: ") +
                    QString::fromLocal8Bit(m_daemon.readAll());
}

PrivateAvahi::~PrivateAvahi() {
    // The daemon goes first, while its bus still stands. m_dir, declared before both processes, is
    // destroyed after them.
    End(m_daemon);
    End(m_bus);
}

QString PrivateAvahi::busAddress() const {
    return QStringLiteral("unix:path=") + m_dir.filePath("bus");
}

bool PrivateAvahi::waitForDaemon() {
    return WaitUntil(
               [&] {
                   // A dead daemon ends the wait at once instead of using up the 10 s; the state
                   // check after the wait turns that into false.
                   if (m_daemon.state() == QProcess::NotRunning)
                       return true;
                   QProcess browse;
                   QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                   env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress());
                   browse.setProcessEnvironment(env);
                   browse.start(QStringLiteral("avahi-browse"),
                                {QStringLiteral("-t"), QStringLiteral("-p"), QStringLiteral("-a")});
                   // A browse that exits with 0 has reached the daemon over the bus, whether or
                   // not it found a service.
                   return browse.waitForFinished(5000) && browse.exitCode() == 0;
               },
               std::chrono::seconds(10), std::chrono::milliseconds(100)) &&
           m_daemon.state() == QProcess::Running;
}

// Blocks until avahi-browse has listed what is there now (-t). An empty list can mean no such
// service or a browse cut off after 10 s.
QStringList PrivateAvahi::browse(const QString& type) const {
    QProcess browse;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress());
    browse.setProcessEnvironment(env);
    browse.start(QStringLiteral("avahi-browse"),
                 {QStringLiteral("-t"), QStringLiteral("-p"), QStringLiteral("-r"), type});
    if (!browse.waitForFinished(10000)) {
        browse.kill();
        browse.waitForFinished(5000);
        return {};
    }
    QStringList resolved;
    // Keeps the resolved lines, as "=;lo;IPv4;...", and drops those starting with "+", which
    // report the same service before its host and port are known.
    for (const QString& line : QString::fromUtf8(browse.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QLatin1Char('=')))
            resolved.append(line);
    return resolved;
}

} // namespace probe::test

/*
 * Runs a real mosquitto broker on the loopback interface for tests, and makes the password file
 * and certificates it can be set up with by calling the command-line tools. Constructing a Broker
 * picks its ports and writes its configuration; nothing runs until start(), which returns once the
 * listeners accept connections or the attempt has failed. Ports, configuration and log belong to
 * the object, not to one run, so a stopped broker can be started again at the same address.
 * Password file and certificates must exist before the start that uses them.
 */
#include "Broker.h"

#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>

namespace probe::test {

namespace {

using namespace std::chrono_literals;

// Applies to each wait by itself: Run may spend it once on starting and once more on finishing.
constexpr int kProgramLimitMs = 30000;
constexpr auto kListenLimit = 10s;

// Port and address go in network byte order. Port 0 asks the kernel to choose one when the socket
// is bound.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Children die with the test process, should it die before it could stop them.
void DieWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Runs a program to its end in `dir`, with `input` on its standard input.
bool Run(const QString& program, const QStringList& arguments, const QString& dir,
         const QByteArray& input = {}) {
    QProcess process;
    // Runs in the child between fork and exec; the death signal set there stays in force across
    // the exec.
    process.setChildProcessModifier(DieWithParent);
    process.setWorkingDirectory(dir);
    // Puts error output into the same stream, so that the failure message below contains it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kProgramLimitMs)) {
        std::cerr << "cannot start " << program.toStdString() << '\n';
        return false;
    }
    process.write(input);
    // Gives the program an end of input once the bytes are written; one that reads to the end
    // would otherwise hang until the limit.
    process.closeWriteChannel();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (!process.waitForFinished(kProgramLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::cerr << program.toStdString() << " failed:\n"
                  << process.readAll().toStdString() << '\n';
        return false;
    }
    return true;
}

// Goes by the effective user. Without a passwd entry the name is empty, and the constructor then
// writes no user line.
QString UserName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace

// Makes a real connection and drops it at once, so the broker sees a short-lived client on each
// check.
bool ListeningOnLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Binds to port 0 and asks the socket which number the kernel gave it. The socket is closed before
// returning, so the number is not reserved.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

QByteArray RandomPassword() {
    static const char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QByteArray password;
    // sizeof counts the closing zero byte and bounded() excludes its upper end, so subtracting 1
    // allows exactly the listed characters. None is a line break, which MakePasswordFile relies on
    // to separate its two entries.
    for (int i = 0; i < 20; ++i)
        password += kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)];
    return password;
}

bool MakePasswordFile(const QString& path, const QString& user, const QByteArray& password) {
    // mosquitto_passwd asks twice; the password never stands on its command line.
    return Run(QStringLiteral(MOSQUITTO_PASSWD_EXE), {QStringLiteral("-c"), path, user},
               QFileInfo(path).absolutePath(), password + '\n' + password + '\n');
}

// Leaves name.key and name.crt in `dir`; the names are relative and rely on Run's working
// directory. -nodes keeps the key unencrypted, so openssl does not stop to ask for a passphrase.
bool MakeCa(const QString& dir, const QString& name) {
    return Run(QStringLiteral(OPENSSL_EXE),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                name + QStringLiteral(".crt"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE")},
               dir);
}

// Makes a key and a signing request, then has the CA sign it. MakeCa must have run with `caName`
// in the same folder, and the signing is skipped if the request failed.
bool MakeServerCertificate(const QString& dir, const QString& caName, const QString& name,
                           const QString& hostName) {
    QFile extensions(QDir(dir).filePath(name + QStringLiteral(".ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write(("subjectAltName=DNS:" + hostName + '\n').toUtf8());
    // Flushes the text to disk before openssl, a separate process, reads it through -extfile.
    extensions.close();
    return Run(QStringLiteral(OPENSSL_EXE),
               {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + hostName},
               dir) &&
           Run(QStringLiteral(OPENSSL_EXE),
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                name + QStringLiteral(".csr"), QStringLiteral("-CA"),
                caName + QStringLiteral(".crt"), QStringLiteral("-CAkey"),
                caName + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-extfile"), name + QStringLiteral(".ext")},
               dir);
}

Broker::Broker(Setup setup) {
    m_port = FreeLoopbackPort();
    if (setup.tls) {
        // The first port is no longer held by a socket, so the kernel may hand out the same number
        // again.
        do
            m_tlsPort = FreeLoopbackPort();
        while (m_tlsPort == m_port);
    }
    m_config = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QString text;
    text += QStringLiteral("per_listener_settings false\n"
                           "persistence false\n"
                           "log_dest stderr\n"
                           "log_type error\n"
                           "log_type warning\n");
    // Started as root, mosquitto would change to its own user, who cannot read our folder.
    if (const QString user = UserName(); !user.isEmpty())
        text += QStringLiteral("user %1\n").arg(user);
    if (setup.passwordFile.isEmpty()) {
        text += QStringLiteral("allow_anonymous true\n");
    } else {
        text += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(setup.passwordFile);
    }
    // In mosquitto's configuration the certificate lines belong to the listener named last, so
    // they must follow the TLS listener. The extra lines come after both, so listener options
    // among them apply to the last one.
    text += QStringLiteral("listener %1 127.0.0.1\n").arg(m_port);
    if (setup.tls) {
        text += QStringLiteral("listener %1 127.0.0.1\ncafile %2\ncertfile %3\nkeyfile %4\n")
                    .arg(m_tlsPort)
                    .arg(setup.tls->caFile, setup.tls->certFile, setup.tls->keyFile);
    }
    for (const QString& line : setup.extraConfig)
        text += line + QLatin1Char('\n');
    QFile file(m_config);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    m_process.setChildProcessModifier(DieWithParent);
    // Appending keeps the messages of earlier runs when the same object is started again; log()
    // returns them all.
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("mosquitto.log")),
                                    QIODevice::Append);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

Broker::~Broker() {
    kill();
}

// Returns true only if the process still runs and every configured port accepts a connection. A
// TLS port of 0 means there is no such listener.
bool Broker::start() {
    m_process.start(QStringLiteral(MOSQUITTO_BROKER_EXE), {QStringLiteral("-c"), m_config});
    if (!m_process.waitForStarted())
        return false;
    const auto listening = [&] {
        return ListeningOnLoopback(m_port) && (m_tlsPort == 0 || ListeningOnLoopback(m_tlsPort));
    };
    // A broker that has ended (its port taken, its configuration refused) is not waited for.
    WaitUntil([&] { return m_process.state() != QProcess::Running || listening(); }, kListenLimit);
    // Checked afresh because the wait also ends when the process dies or the time runs out. The
    // state check also keeps another program listening on the port from passing for this broker.
    return m_process.state() == QProcess::Running && listening();
}

void Broker::kill() {
    stopWith(false);
}

void Broker::terminate() {
    stopWith(true);
}

void Broker::freeze() {
    // processId() is 0 when nothing runs, and signalling 0 would stop the whole process group, the
    // test included. A stopped broker keeps its connections open but answers nothing until thaw().
    if (m_process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP);
}

void Broker::thaw() {
    if (m_process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
}

// Does nothing if no broker runs, so the destructor may follow an earlier kill() or terminate(). A
// frozen broker cannot act on the orderly request; it is killed after the 30 s limit, since
// SIGKILL also ends a stopped process.
void Broker::stopWith(bool orderly) {
    if (m_process.state() == QProcess::NotRunning)
        return;
    if (orderly)
        m_process.terminate();
    else
        m_process.kill();
    if (!m_process.waitForFinished(kProgramLimitMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

// Reads the file anew on each call, and gives an empty string if it cannot be opened, as before
// the first start.
QString Broker::log() const {
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace probe::test

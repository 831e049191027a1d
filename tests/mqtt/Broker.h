#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace probe::test {

// The files of a TLS listener.
struct TlsFiles {
    QString caFile;
    QString certFile;
    QString keyFile;
};

// A mosquitto of the test's own: its configuration written to a temporary folder, listening on
// free loopback ports only, killed when the test ends (and with the test process, should that
// die first). It can be stopped and started again on the same ports.
class Broker {
  public:
    struct Setup {
        QString passwordFile;        // empty: anonymous clients are let in
        std::optional<TlsFiles> tls; // a second listener, with TLS
        QStringList extraConfig;     // more lines for mosquitto.conf ("max_queued_messages 100")
    };

    explicit Broker(Setup setup = {});
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Starts the broker and waits until it listens; false (and the reason in log()) if it does
    // not within a few seconds.
    bool start();
    // Kills it at once, as a crash would (SIGKILL).
    void kill();
    // Stops it the orderly way (SIGTERM).
    void terminate();
    // Holds it still (SIGSTOP), as a hung broker: connections stay open and nothing is answered.
    void freeze();
    // Lets a frozen broker go on (SIGCONT).
    void thaw();

    int port() const { return m_port; }                        // plain MQTT
    int tlsPort() const { return m_tlsPort; }                  // TLS, when set up
    qint64 processId() const { return m_process.processId(); } // 0 when it is not running
    QString log() const;                                       // what the broker wrote

  private:
    void stopWith(bool orderly);

    QTemporaryDir m_dir;
    int m_port = 0;
    int m_tlsPort = 0;
    QString m_config;
    QProcess m_process;
};

// A loopback port that nothing listens on now.
int FreeLoopbackPort();

// Whether something accepts connections on this loopback port now.
bool ListeningOnLoopback(int port);

// A fresh random password (letters and digits), never to be printed.
QByteArray RandomPassword();

// A password file for `user`, made by mosquitto_passwd with the password fed on its input.
bool MakePasswordFile(const QString& path, const QString& user, const QByteArray& password);

// With openssl: a certificate authority (name.crt, name.key) in `dir`.
bool MakeCa(const QString& dir, const QString& name);
// A server key and certificate (name.crt, name.key) for `hostName`, signed by the CA `caName`.
bool MakeServerCertificate(const QString& dir, const QString& caName, const QString& name,
                           const QString& hostName);

} // namespace probe::test

// mqtts:// against a real mosquitto with a CA and server certificates made by openssl for the
// test: a broker that verifies gets the readings; one that does not is told once and gets
// nothing.
#include "Broker.h"
#include "MqttRig.h"
#include "Subscriber.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;

namespace {

const QString kTlsPrefix = QStringLiteral("lab/tls");
// The "#" wildcard matches every level below the prefix, so a subscriber with this filter sees
// whatever is published under kTlsPrefix. The two constants have to change together.
const QByteArray kTlsAll = "lab/tls/#";

class MqttTls : public testing::Test {
  protected:
    // One set of certificates for the whole group: a CA, a server certificate for "localhost"
    // and one for another host, both signed by it, and a second CA that signed nothing here.
    static void SetUpTestSuite() {
        // Held by pointer so that the directory goes when the group ends, not at static
        // destruction.
        s_dir = new QTemporaryDir;
        const QString dir = s_dir->path();
        // The order matters: lab-ca must exist before it can sign the two server certificates. The
        // chain stops at the first failure and leaves s_ready false, which each test asserts
        // before it starts a broker.
        s_ready = MakeCa(dir, QStringLiteral("lab-ca")) &&
                  MakeCa(dir, QStringLiteral("other-ca")) &&
                  MakeServerCertificate(dir, QStringLiteral("lab-ca"), QStringLiteral("server"),
                                        QStringLiteral("localhost")) &&
                  MakeServerCertificate(dir, QStringLiteral("lab-ca"), QStringLiteral("elsewhere"),
                                        QStringLiteral("elsewhere.invalid"));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite, as it dereferences s_dir.
    static QString file(const char* name) { return QDir(s_dir->path()).filePath(name); }

    // For "server" this gives lab-ca.crt, server.crt and server.key; the CA is the same whichever
    // certificate is named.
    static TlsFiles serverFiles(const char* name) {
        return {file("lab-ca.crt"), file((std::string(name) + ".crt").c_str()),
                file((std::string(name) + ".key").c_str())};
    }

    static MqttOptions tlsOptions(int port, const QString& caFile) {
        MqttOptions options;
        options.tls = true;
        options.host = QStringLiteral("localhost");
        options.port = port;
        options.caFile = caFile;
        options.topicPrefix = kTlsPrefix;
        return options;
    }

    static QTemporaryDir* s_dir;
    static bool s_ready;
};

QTemporaryDir* MqttTls::s_dir = nullptr;
bool MqttTls::s_ready = false;

TEST_F(MqttTls, ABrokerThatVerifiesGetsTheReadings) {
    ASSERT_TRUE(s_ready);
    Broker broker({{}, serverFiles("server"), {}});
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    // The subscriber uses the plain port and the publisher the TLS one, so what it receives does
    // not depend on the certificate check under test.
    Subscriber subscriber(broker.port(), kTlsAll);
    ASSERT_TRUE(subscriber.subscribed());
    auto publisher = StartPublisher(tlsOptions(broker.tlsPort(), file("lab-ca.crt")));
    ASSERT_TRUE(publisher);
    publisher->levelRead(MakeRead(2, ReadStatus::Good, 2.5f));
    EXPECT_TRUE(subscriber.waitFor([](const std::vector<Received>& got) {
        for (const Received& m : got)
            if (m.topic == "lab/tls/02" && m.payload.contains("\"reading\": 2.5"))
                return true;
        return false;
    }));
    // Read only after the reading has arrived, when the connection is known to have been made.
    EXPECT_TRUE(publisher->takeNotices().isEmpty());
}

struct FailedCheck {
    const char* what;
    const char* serverCertificate;
    const char* caFile; // empty: the system's store
    const char* reason;
};

TEST_F(MqttTls, AFailedCheckIsToldOnceAndNothingIsSent) {
    ASSERT_TRUE(s_ready);
    // The second case isolates the name check: lab-ca did sign "elsewhere", so the chain verifies
    // and only the host name is wrong. In the other two the chain itself fails.
    const FailedCheck cases[] = {
        {"a CA that signed nothing of the broker's", "server", "other-ca.crt",
         "certificate verify failed"},
        {"a certificate for another host name", "elsewhere", "lab-ca.crt",
         "host name verification failed"},
        {"the system's store, which does not know the test's CA", "server", "",
         "certificate verify failed"},
    };
    for (const FailedCheck& c : cases) {
        SCOPED_TRACE(c.what);
        Broker broker({{}, serverFiles(c.serverCertificate), {}});
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        Subscriber subscriber(broker.port(), kTlsAll);
        ASSERT_TRUE(subscriber.subscribed());
        // An empty name must not go through file(), which would join it to the directory and
        // return a non-empty path.
        auto publisher =
            StartPublisher(tlsOptions(broker.tlsPort(), *c.caFile ? file(c.caFile) : QString()));
        ASSERT_TRUE(publisher);
        publisher->levelRead(MakeRead(2, ReadStatus::Good, 2.5f));
        NoticeLog notices;
        // Waiting for a second attempt gives a repeated notice the chance to show up.
        ASSERT_TRUE(Eventually([&] {
            notices.take(*publisher);
            return publisher->counts().attempts >= 2;
        })) << "the publisher does not try again";
        // A notice may arrive between the take and the attempts check in the last pass above; this
        // picks it up before the count.
        notices.take(*publisher);
        ASSERT_EQ(notices.all.size(), 1) << notices.all.join('\n').toStdString();
        EXPECT_TRUE(
            notices.all[0].contains(QStringLiteral("mqtts://localhost:%1 failed the TLS check (%2)")
                                        .arg(broker.tlsPort())
                                        .arg(QString::fromUtf8(c.reason))))
            << notices.all[0].toStdString();
        EXPECT_EQ(publisher->counts().delivered, 0u);
        EXPECT_TRUE(subscriber.messages().empty());
    }
}

} // namespace

// The file named by --mqtt-cafile, checked at the start: what is not a file of certificates is
// refused with the reason, and nothing waits on a FIFO.
#include "mqtt/MqttCaFile.h"
#include "QStringPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <memory>

using namespace probe;

namespace {

// The pointer leads into the BIO's own memory and the text has no terminator to rely on, so the
// bytes are copied by size while the BIO is still alive.
QByteArray FromBio(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

// A fresh key and a certificate it signs itself, as PEM text.
struct KeyAndCertificate {
    QByteArray key;
    QByteArray certificate;
};

// Both fields stay empty if the key, the certificate or the signature cannot be made; the caller
// must check for that before using them.
KeyAndCertificate MakeKeyAndCertificate() {
    KeyAndCertificate made;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"),
                                                                  &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert)
        return made;
    // The version field counts from zero, so 2 stands for X.509 version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    // The certificate is valid from now for 3600 seconds, one hour.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("test CA"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate requires.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    // Signing comes last because the signature covers the fields set above; changing one
    // afterwards would make it invalid.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return made;
    const std::unique_ptr<BIO, decltype(&BIO_free)> keyText(BIO_new(BIO_s_mem()), &BIO_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> certText(BIO_new(BIO_s_mem()), &BIO_free);
    // With no cipher given, the key is written unencrypted, so no passphrase is ever asked for.
    PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_X509(certText.get(), cert.get());
    made.key = FromBio(keyText.get());
    made.certificate = FromBio(certText.get());
    return made;
}

// Writing nothing to a new file counts as success (0 == 0), which is how the empty case is made.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(MqttCaFile, OnlyAFileThatHoldsACertificateIsTaken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const KeyAndCertificate made = MakeKeyAndCertificate();
    ASSERT_FALSE(made.certificate.isEmpty());
    ASSERT_FALSE(made.key.isEmpty());
    const auto at = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    ASSERT_TRUE(Write(at("ca.pem"), made.certificate));
    // The key stands first, so the check has to read past it to find the certificate.
    ASSERT_TRUE(Write(at("key-and-ca.pem"), made.key + made.certificate));
    ASSERT_TRUE(Write(at("key.pem"), made.key));
    ASSERT_TRUE(Write(at("empty.pem"), {}));
    // The markers are right but the body is not base64, so looking for the BEGIN line alone would
    // wrongly take this file.
    ASSERT_TRUE(Write(at("garbage.pem"), "-----BEGIN CERTIFICATE-----\nnot base64 at all\n"
                                         "-----END CERTIFICATE-----\n\x01\x02\xff"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here: a check
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);

    // `says` is a fragment of the expected reason, not the whole message; the loop also demands
    // that each refusal names the path.
    const struct {
        QString path;
        const char* says; // nullptr: taken
    } cases[] = {
        {at("ca.pem"), nullptr},
        {at("key-and-ca.pem"), nullptr},
        {at("missing.pem"), "cannot read the CA file"},
        {at("folder"), "is a folder"},
        {at("fifo"), "is not a plain file (a FIFO, a device or a socket)"},
        {QStringLiteral("/dev/null"), "is not a plain file"},
        {at("empty.pem"), "is empty"},
        {at("garbage.pem"), "holds no PEM certificate"},
        {at("key.pem"), "holds a private key and no certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString error = MqttCaFileError(c.path);
        if (!c.says) {
            EXPECT_EQ(error, QString());
            continue;
        }
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
    }
}

TEST(MqttCaFile, ANameWithControlCharactersIsShownEscaped) {
    // Printed raw, the escape sequence would clear a terminal and the newline would split the
    // message. The file does not exist, so the name is shown in the "cannot read" error, each
    // control character as a visible \x and two hex digits.
    const QString error = MqttCaFileError(QStringLiteral("/nonexistent/\x1b[2Jca\n.pem"));
    EXPECT_EQ(error, QStringLiteral("cannot read the CA file /nonexistent/\\x1b[2Jca\\x0a.pem"));
}

} // namespace

/*
 * Checks a CA file and turns whatever is wrong with it into one message for the operator. The
 * outcome of the read is judged first, then emptiness, then the PEM contents, so each later step
 * can rely on the earlier ones. An empty string is the only sign of success.
 */
#include "mqtt/MqttCaFile.h"

#include "link/PlainText.h"
#include "link/SmallFile.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace probe {

namespace {

// A bundle of every public CA is about 200 KB; anything far larger is not a CA file.
constexpr qint64 kLargestCaFile = 16 * 1024 * 1024;

// An encrypted key must never ask for its pass phrase on the terminal.
int NoPassPhrase(char*, int, int, void*) {
    // A length of 0 means no pass phrase.
    return 0;
}

// What the PEM text holds: certificates, and whether a private key stands among them.
struct PemContents {
    int certificates = 0;
    bool privateKey = false;
};

PemContents ReadPem(const QByteArray& text) {
    PemContents contents;
    // The BIO reads the caller's bytes in place, so text must outlive it; the cast to int holds
    // because the caller caps the file at 16 MB.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(text.constData(), int(text.size())), &BIO_free);
    if (!bio)
        return contents;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, &NoPassPhrase, nullptr);
    // OpenSSL's error queue belongs to the thread, and an entry left here could be blamed on a
    // later TLS call.
    ERR_clear_error();
    if (!infos)
        return contents;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos, i);
        contents.certificates += info->x509 ? 1 : 0;
        // A key still encrypted shows up as enc_data.
        contents.privateKey = contents.privateKey || info->x_pkey || info->enc_data;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return contents;
}

} // namespace

QString MqttCaFileError(const QString& path) {
    const QString shown = PlainText(path);
    const SmallFile file = ReadSmallFile(path, kLargestCaFile);
    switch (file.outcome) {
    case SmallFile::Outcome::Read:
        break;
    case SmallFile::Outcome::Missing:
    case SmallFile::Outcome::CannotOpen:
        return QStringLiteral("cannot read the CA file %1").arg(shown);
    case SmallFile::Outcome::Folder:
        return QStringLiteral("the CA file %1 is a folder: name a file of PEM certificates")
            .arg(shown);
    case SmallFile::Outcome::NotAFile:
        return QStringLiteral("the CA file %1 is not a plain file (a FIFO, a device or a "
                              "socket): name a file of PEM certificates")
            .arg(shown);
    case SmallFile::Outcome::TooLarge:
        return QStringLiteral("the CA file %1 is too large to be a file of certificates")
            .arg(shown);
    }
    if (file.bytes.isEmpty())
        return QStringLiteral("the CA file %1 is empty").arg(shown);
    const PemContents contents = ReadPem(file.bytes);
    // A certificate is enough, even beside a private key; the key only picks the message when
    // there is none.
    if (contents.certificates > 0)
        return {};
    if (contents.privateKey)
        return QStringLiteral("the CA file %1 holds a private key and no certificate: name the "
                              "certificate of the CA that signed the broker's")
            .arg(shown);
    return QStringLiteral("the CA file %1 holds no PEM certificate").arg(shown);
}

} // namespace probe

#include "mqtt/MqttCaFile.h"

#include "link/PlainText.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace probe {

namespace {

// A bundle of every public CA is about 200 KB; anything far larger is not a CA file.
constexpr off_t kLargestCaFile = 16 * 1024 * 1024;

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

// An encrypted key must never ask for its pass phrase on the terminal.
int NoPassPhrase(char*, int, int, void*) {
    return 0;
}

// What the PEM text holds: certificates, and whether a private key stands among them.
struct PemContents {
    int certificates = 0;
    bool privateKey = false;
};

PemContents ReadPem(const QByteArray& text) {
    PemContents contents;
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(text.constData(), int(text.size())), &BIO_free);
    if (!bio)
        return contents;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, &NoPassPhrase, nullptr);
    ERR_clear_error();
    if (!infos)
        return contents;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos, i);
        contents.certificates += info->x509 ? 1 : 0;
        contents.privateKey = contents.privateKey || info->x_pkey || info->enc_data;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return contents;
}

} // namespace

QString MqttCaFileError(const QString& path) {
    const QString shown = PlainText(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot read the CA file %1").arg(shown);
    const FileCloser closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return QStringLiteral("cannot read the CA file %1").arg(shown);
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("the CA file %1 is a folder: name a file of PEM certificates")
            .arg(shown);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("the CA file %1 is not a plain file (a FIFO, a device or a "
                              "socket): name a file of PEM certificates")
            .arg(shown);
    if (status.st_size == 0)
        return QStringLiteral("the CA file %1 is empty").arg(shown);
    if (status.st_size > kLargestCaFile)
        return QStringLiteral("the CA file %1 is too large to be a file of certificates")
            .arg(shown);

    QByteArray text(qsizetype(status.st_size), '\0');
    qsizetype got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, std::size_t(text.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QStringLiteral("cannot read the CA file %1").arg(shown);
        if (n == 0)
            break;
        got += n;
    }
    text.truncate(got);
    const PemContents contents = ReadPem(text);
    if (contents.certificates > 0)
        return {};
    if (contents.privateKey)
        return QStringLiteral("the CA file %1 holds a private key and no certificate: name the "
                              "certificate of the CA that signed the broker's")
            .arg(shown);
    return QStringLiteral("the CA file %1 holds no PEM certificate").arg(shown);
}

} // namespace probe

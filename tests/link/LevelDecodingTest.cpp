// The level decoding through the scratch file.
#include "link/LevelDecoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using namespace probe;

namespace {

// Every test has a scratch file in a fresh folder of its own.
class Decoding : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QByteArray fileBytes() const {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    float decode(const QByteArray& bytes) const { return BytesToSingle(bytes, m_file); }
    QTemporaryDir m_dir;
    const QString m_path = m_dir.filePath("flt2str");
    const QByteArray m_native = QFile::encodeName(m_path);
    const ScratchFile m_file{m_path};
};

TEST_F(Decoding, FourBytesLeastSignificantFirst) {
    struct Case {
        QByteArray bytes;
        float value;
    };
    const Case cases[] = {
        {QByteArray("\x00\x00\x80\x3f", 4), 1.0f},
        {QByteArray("\x00\x00\x20\x41", 4), 10.0f},
        {QByteArray("\x00\x00\x48\x41", 4), 12.5f},
        {QByteArray("\x00\x00\x00\x00", 4), 0.0f},
        {QByteArray("\x00\x00\x70\xc0", 4), -3.75f},
        {QByteArray("\x00\x00\x80\x3f\xff\xff", 6), 1.0f}, // only the first four count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.value) << c.bytes.toHex().constData();
        EXPECT_EQ(fileBytes(), c.bytes.left(4));
    }
    EXPECT_TRUE(std::isnan(decode(QByteArray("\x00\x00\xc0\x7f", 4))));
}

TEST_F(Decoding, TheFileIsRewrittenInPlaceNeverTruncated) {
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ABCDEFGH");
    }
    EXPECT_EQ(decode(QByteArray("\x00\x00\x80\x3f", 4)), 1.0f);
    EXPECT_EQ(fileBytes(), QByteArray("\x00\x00\x80\x3f"
                                      "EFGH",
                                      8));
}

TEST_F(Decoding, FewerBytesTakeTheRestFromTheFile) {
    decode(QByteArray("\x11\x22\x80\x3f", 4));
    // Two new bytes over the old upper two.
    EXPECT_EQ(decode(QByteArray("\x00\x00", 2)), 1.0f);
    QFile::remove(m_path);
    EXPECT_EQ(decode(QByteArray("\x00\x00", 2)), 0.0f); // a new file has nothing more
}

TEST_F(Decoding, WhenTheFileFailsTheBytesAreDecodedAsTheyCame) {
    // Whatever else stands under the name cannot carry the reading: a FIFO would never give the
    // bytes back, and a device takes them without keeping them. The panel still shows the number
    // the probe sent, and a short reply takes zero bytes for its missing ones, as a new file would.
    const struct {
        const char* name;
        bool (*make)(const char* path);
    } cases[] = {
        {"a directory", [](const char* path) { return mkdir(path, 0700) == 0; }},
        {"a FIFO", [](const char* path) { return mkfifo(path, 0600) == 0; }},
        {"/dev/null", [](const char* path) { return symlink("/dev/null", path) == 0; }},
        {"/dev/zero", [](const char* path) { return symlink("/dev/zero", path) == 0; }},
        {"/dev/full", [](const char* path) { return symlink("/dev/full", path) == 0; }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.make(m_native.constData())) << c.name;
        EXPECT_EQ(decode(QByteArray("\x00\x00\x48\x41", 4)), 12.5f) << c.name;
        EXPECT_EQ(decode(QByteArray("\x00\x00\x80\x3f\xff", 5)), 1.0f) << c.name;
        EXPECT_EQ(decode(QByteArray("\x00\x00", 2)), 0.0f) << c.name;
        QFile::remove(m_path);
        QDir().rmdir(m_path);
    }
}

// A symbolic link planted under the name (the folder may be open to others) is a scratch file
// that cannot be written: the file it points at, existing or not, is never touched, and the
// reading comes from the reply's own bytes.
TEST_F(Decoding, ALinkUnderTheNameIsNeverFollowed) {
    const QString victim = m_dir.filePath("victim");
    for (const bool victimExists : {true, false}) {
        if (victimExists) {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("ABCDEFGH");
        }
        ASSERT_TRUE(QFile::link(victim, m_path));
        EXPECT_EQ(decode(QByteArray("\x00\x00\x48\x41", 4)), 12.5f) << victimExists;
        EXPECT_EQ(decode(QByteArray("\x00\x00", 2)), 0.0f) << victimExists;
        QFile f(victim);
        EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)"),
                  victimExists ? "ABCDEFGH" : "(none)");
        QFile::remove(m_path);
        QFile::remove(victim);
    }
}

TEST_F(Decoding, AFolderThatCannotBeWrittenStillGivesTheReadingThenTheFileComesBack) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere; the cases with something else under the name "
                        "cover the failure";
    const QByteArray folder = QFile::encodeName(m_dir.path());
    ASSERT_EQ(chmod(folder.constData(), 0500), 0);
    EXPECT_EQ(decode(QByteArray("\x00\x00\x48\x41", 4)), 12.5f);
    ASSERT_EQ(chmod(folder.constData(), 0700), 0);
    EXPECT_FALSE(QFile::exists(m_path));
    EXPECT_EQ(decode(QByteArray("\x00\x00\x80\x3f", 4)), 1.0f); // the next call tries again
    EXPECT_EQ(fileBytes(), QByteArray("\x00\x00\x80\x3f", 4));
}

} // namespace

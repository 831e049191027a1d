#include "settings/SettingsWriter.h"
#include "FileText.h"
#include "NotAFile.h"
#include "QStringPrinting.h"
#include "WorkDir.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>

namespace probe::test {
namespace {

void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

class SavedSettings : public testing::Test {
  protected:
    WorkDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("config/probe-console/probe-console.conf"));
};

TEST_F(SavedSettings, OnlyTheChangedKeysChangeAndEverythingElseStays) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    WriteText(m_path, "; set up by the lab's administrator\n"
                      "[ports]\n"
                      "1=/dev/ttyS0\n"
                      "; the bench adapter\n"
                      "3=/dev/ttyUSB9\n"
                      "\n"
                      "[scpi]\n"
                      "listen=127.0.0.1:5025\n"
                      "[record]\n"
                      "folder=/old\n"
                      "comment=kept, even here\n");
    QString error;
    ASSERT_TRUE(
        SaveSettings(m_path,
                     {{QStringLiteral("ports/1"), QStringLiteral("/dev/serial/by-id/usb-A")},
                      {QStringLiteral("ports/2"), QStringLiteral("/dev/ttyUSB1")},
                      {QStringLiteral("ports/3"), QString()},
                      {QStringLiteral("record/folder"), QStringLiteral("/new")},
                      {QStringLiteral("mqtt/url"), QStringLiteral("mqtt://broker")}},
                     error))
        << error.toStdString();
    EXPECT_EQ(FileText(m_path), QByteArray("; set up by the lab's administrator\n"
                                           "[ports]\n"
                                           "1=/dev/serial/by-id/usb-A\n"
                                           "; the bench adapter\n"
                                           "2=/dev/ttyUSB1\n"
                                           "\n"
                                           "[scpi]\n"
                                           "listen=127.0.0.1:5025\n"
                                           "[record]\n"
                                           "folder=/new\n"
                                           "comment=kept, even here\n"
                                           "\n"
                                           "[mqtt]\n"
                                           "url=mqtt://broker\n"));
}

TEST_F(SavedSettings, ValuesComeBackAsTheyWentIn) {
    const QStringList values = {
        QStringLiteral("/runs/a,b"),        QStringLiteral("/runs/x;y"),
        QStringLiteral("/runs/\"q\""),      QStringLiteral("/runs/back\\slash"),
        QStringLiteral("  /runs/spaced  "), QStringLiteral("/runs/#1=2"),
        QStringLiteral("/läufe/µ")};
    for (const QString& value : values) {
        // A file of its own each: QSettings keeps what it read of a path, and two files of the
        // same size written within a millisecond look alike to it.
        const QString path = m_path + QString::number(values.indexOf(value));
        QString error;
        ASSERT_TRUE(SaveSettings(path, {{QStringLiteral("record/folder"), value}}, error));
        const QSettings back(path, QSettings::IniFormat);
        const QVariant read = back.value(QStringLiteral("record/folder"));
        EXPECT_EQ(read.toString(), value) << FileText(path).toStdString();
    }
}

TEST_F(SavedSettings, IsWrittenAnewAndRenamedSoAReaderNeverSeesHalfOfIt) {
    QString error;
    ASSERT_TRUE(
        SaveSettings(m_path, {{QStringLiteral("ports/1"), QStringLiteral("/dev/a")}}, error));
    // A second name of the old file keeps the old text: the new one is another file.
    const QString old = m_dir.filePath(QStringLiteral("old.conf"));
    ASSERT_EQ(::link(m_path.toLocal8Bit().constData(), old.toLocal8Bit().constData()), 0);
    ASSERT_TRUE(
        SaveSettings(m_path, {{QStringLiteral("ports/1"), QStringLiteral("/dev/b")}}, error));
    EXPECT_EQ(FileText(old), QByteArray("[ports]\n1=/dev/a\n"));
    EXPECT_EQ(FileText(m_path), QByteArray("[ports]\n1=/dev/b\n"));
}

TEST_F(SavedSettings, AFolderThatCannotBeWrittenLeavesTheFileAsItWas) {
    // A file where the settings' folder should be: nobody, root included, can make it a folder.
    const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
    WriteText(blocked, "not a folder");
    QString error;
    EXPECT_FALSE(SaveSettings(blocked + QStringLiteral("/probe-console/probe-console.conf"),
                              {{QStringLiteral("ports/1"), QStringLiteral("/dev/a")}}, error));
    EXPECT_TRUE(error.contains(blocked)) << error.toStdString();
    EXPECT_EQ(FileText(blocked), QByteArray("not a folder"));

    // A folder that cannot be written to (root may write anywhere: a read-only bind would be
    // needed, so this half runs for other users only).
    if (::geteuid() != 0) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        WriteText(m_path, "[ports]\n1=/dev/a\n");
        ::chmod(QFileInfo(m_path).absolutePath().toLocal8Bit().constData(), 0500);
        EXPECT_FALSE(
            SaveSettings(m_path, {{QStringLiteral("ports/1"), QStringLiteral("/dev/b")}}, error));
        ::chmod(QFileInfo(m_path).absolutePath().toLocal8Bit().constData(), 0700);
        EXPECT_EQ(FileText(m_path), QByteArray("[ports]\n1=/dev/a\n"));
    }
}

// A FIFO, a link (here to a device) or a folder where the settings file should be is never
// written through, nor a file too large to be the settings replaced: the save is refused with
// the reason, and what stands there stays as it was. The FIFO had the save wait for a writer for
// ever, the link to /dev/zero read until memory ran out.
TEST_F(SavedSettings, NothingIsWrittenThroughAFifoADeviceOrAFolder) {
    struct Case {
        std::optional<NotAFile> kind; // none: a file one byte too large
        const char* reason;
        mode_t type; // what stands there, before and after
    };
    const Case cases[] = {
        {NotAFile::Fifo, "it is a FIFO, not a file of settings", S_IFIFO},
        {NotAFile::DeviceLink, "it is a symbolic link; name the file itself", S_IFLNK},
        {NotAFile::Folder, "it is a folder, not a file of settings", S_IFDIR},
        {std::nullopt, "it holds 1048577 bytes, more than a settings file's 1024 KiB", S_IFREG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        WorkDir dir;
        const QString path = dir.filePath(QStringLiteral("probe-console.conf"));
        const QByteArray large(kLargestSettingsFile + 1, ';');
        if (c.kind)
            ASSERT_TRUE(MakeNotAFile(*c.kind, path.toStdString()));
        else
            WriteText(path, large);
        const FifoRelease release(path.toStdString(), std::chrono::seconds(10));
        QString error;
        EXPECT_FALSE(
            SaveSettings(path, {{QStringLiteral("ports/1"), QStringLiteral("/dev/a")}}, error));
        EXPECT_EQ(error, QStringLiteral("cannot save %1: %2").arg(path, c.reason));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        if (!c.kind) {
            EXPECT_TRUE(FileText(path) == large) << "the file changed";
        }
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("probe-console.conf")})
            << "nothing left beside it";
    }
}

TEST_F(SavedSettings, KeysTheProgramsDoNotKnowStayReadableToThem) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    WriteText(m_path, "[alarms]\nlimit/05=12.5\n[display]\nunit=dBuV/m\n");
    QString error;
    ASSERT_TRUE(SaveSettings(m_path,
                             {{QStringLiteral("record/automatic"), QStringLiteral("true")},
                              {QStringLiteral("record/folder"), QStringLiteral("/r")}},
                             error));
    const QSettings back(m_path, QSettings::IniFormat);
    EXPECT_EQ(back.value(QStringLiteral("display/unit")).toString(), QStringLiteral("dBuV/m"));
    const SettingsRead read = ReadSettings({m_path, m_dir.filePath(QStringLiteral("none"))});
    EXPECT_TRUE(read.problems.isEmpty());
    EXPECT_TRUE(read.settings.record.automatic);
}

} // namespace
} // namespace probe::test

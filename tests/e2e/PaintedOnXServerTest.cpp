// The lamps on a real X server: the polling test that checks each lamp is painted before its frame
// leaves, run again in a window on Xvfb with the platform settings the console chooses for itself.
// There the test reads the lamp back from the X server through the window's own connection, which
// answers only after every request sent before it: the server holds the picture when the frame
// leaves, not only the console's backing store.
#include "Xvfb.h"
#include "console/PlatformSettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

TEST(PaintedOnXServer, EachLampIsOnTheServerBeforeItsFrameLeaves) {
    probe::test::Xvfb x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const probe::PlatformSetting& s : probe::ConsolePlatformSettings())
        env.insert(QString::fromLatin1(s.name), QString::fromLatin1(s.value));

    QProcess tests;
    tests.setProcessEnvironment(env);
    tests.setProcessChannelMode(QProcess::MergedChannels);
    tests.start(QCoreApplication::applicationDirPath() + "/handler_tests",
                {"--gtest_filter=Polling.TheLampsArePaintedBeforeTheFramesLeave"});
    ASSERT_TRUE(tests.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(tests.readAll());
    EXPECT_EQ(tests.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace

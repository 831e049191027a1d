// The console's hooks on the desktop, in the offscreen window: a port's box says why beside the
// console's own words, and an output's notice takes the place of its earlier one while that
// still shows.
#include "console/DesktopUi.h"
#include "ShownWindows.h"
#include "WorkDir.h"
#include "console/ConsoleAssembly.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;

namespace {

QList<QMessageBox*> NoticesOnShow() {
    return ShownWindows<QMessageBox>();
}

// A click on Comm1 whose device is not there: the box keeps its words, and says why beside
// them, as the tooltip and standard error do, in plain text.
TEST(DesktopUi, APortsBoxSaysWhyBesideItsOwnWords) {
    WorkDir dir;
    ConsoleParts parts;
    const QString missing = dir.filePath(QStringLiteral("<b>ttyBench"));
    for (int n = kFirstPort; n <= kLastPort; ++n)
        parts.portMap.name(n, missing);
    parts.scratchFile = ScratchFile(dir.filePath(QStringLiteral("flt2str")));
    ConsoleAssembly assembly(std::move(parts)); // the desktop's hooks and a real serial port
    QString text, why;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        // As the box shows it.
        QTextDocument shown;
        shown.setHtml(box->informativeText());
        why = shown.toPlainText();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    assembly.console().OptCommClick(0);
    EXPECT_EQ(text, "COMM PORT 1  Not Available");
    EXPECT_EQ(why, missing + ": no such device");
}

TEST(DesktopUi, AnOutputsNoticeTakesThePlaceOfItsEarlierOneWhileItShows) {
    WorkDir dir;
    ConsoleParts parts;
    parts.scratchFile = ScratchFile(dir.filePath(QStringLiteral("flt2str")));
    for (int n = kFirstPort; n <= kLastPort; ++n)
        parts.portMap.name(n, dir.filePath(QStringLiteral("none")));
    ConsoleAssembly assembly(std::move(parts));
    UiHooks& ui = assembly.ui();
    ui.outputNotice("broker", "MQTT: lost the connection to the broker at mqtt://lab:1883.");
    ui.outputNotice("recording", "Cannot write to the recording /data/run.csv.");
    ASSERT_EQ(NoticesOnShow().size(), 2);
    ui.outputNotice("broker", "MQTT: connected to the broker at mqtt://lab:1883 again.");
    QStringList texts;
    for (const QMessageBox* box : NoticesOnShow())
        texts << box->text();
    texts.sort();
    EXPECT_EQ(texts, QStringList({"Cannot write to the recording /data/run.csv.",
                                  "MQTT: connected to the broker at mqtt://lab:1883 again."}));
    // Once the operator has closed it, the next one shows anew.
    for (QMessageBox* box : NoticesOnShow())
        box->close();
    ui.outputNotice("broker", "MQTT: lost the connection to the broker at mqtt://lab:1883.");
    ASSERT_EQ(NoticesOnShow().size(), 1);
    EXPECT_EQ(NoticesOnShow()[0]->windowModality(), Qt::NonModal);
}

} // namespace

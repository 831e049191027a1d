// Nothing the operator waits on stops the polling loop: the console polls probe-sim on a real
// pseudo-terminal in its offscreen window while, at one of the loop's event points, a dialog,
// a file chooser, a box or a slow end of an output begins; the simulator's frame log shows the
// level queries still leaving, with their usual spacing, until it is over.
#include "Broker.h"
#include "ConsoleOnBus.h"
#include "QStringPrinting.h"
#include "ShownWindows.h"
#include "Waits.h"
#include "console/AlarmsDialog.h"
#include "console/DesktopMenu.h"
#include "console/TrendWindow.h"
#include "console/TrendWindows.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// The level queries' spacing over a stretch of the frame log, in milliseconds.
struct Spacing {
    std::size_t queries = 0;
    double usual = 0;   // the median gap
    double longest = 0; // the longest gap
};

Spacing SpacingOf(const std::vector<probesim::WireEntry>& log, std::size_t from, std::size_t to) {
    std::vector<double> at;
    for (std::size_t i = from; i < std::min(to, log.size()); ++i)
        if (log[i].kind == probesim::WireEntry::Kind::Frame &&
            log[i].bytes.find("?T*") != std::string::npos)
            at.push_back(std::chrono::duration<double, std::milli>(log[i].at).count());
    Spacing s;
    s.queries = at.size();
    std::vector<double> gaps;
    for (std::size_t i = 1; i < at.size(); ++i)
        gaps.push_back(at[i] - at[i - 1]);
    if (gaps.empty())
        return s;
    std::sort(gaps.begin(), gaps.end());
    s.usual = gaps[gaps.size() / 2];
    s.longest = gaps.back();
    return s;
}

// A desktop without a keyring: the broker's password is asked for.
class NoKeyring final : public SecretStore {
  public:
    void read(const QString&, Done done) override { done(Unavailable()); }
    void write(const QString&, const QByteArray&, Done done) override { done(Unavailable()); }

  private:
    static StoreAnswer Unavailable() {
        return {StoreAnswer::Kind::Unavailable, {}, QStringLiteral("no keyring runs here")};
    }
};

// The console on the bus with its menu, polling 02 to 04.
struct WaitRig {
    explicit WaitRig(std::optional<MqttOptions> awaiting = std::nullopt)
        : bus({}),
          menu(bus.under.assembly, bus.options, QStringLiteral("test"), awaiting, &keyring) {}

    // The entry of the menu whose text begins so, chosen.
    void choose(const QString& text) {
        for (const MenuEntry& entry : menu.entries())
            if (entry.text.startsWith(text) && entry.run)
                return entry.run();
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    // The window of that kind (and name) on show.
    template <class T> static T* shown(const QString& name = {}) { return ShownWindow<T>(name); }
    // The n-th Browse... button of a dialog.
    static QPushButton* browse(QWidget* in, int n) {
        QList<QPushButton*> found;
        for (QPushButton* b : in->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Browse..."))
                found << b;
        return found.value(n);
    }

    // Polls until the loop runs at its usual pace, then `begin` at an event point; the loop is
    // watched for `watch` from there (from inside whatever loop `begin` may run), then `end`.
    // The spacing of the queries before and while it lasted.
    std::pair<Spacing, Spacing> pollAround(const std::function<void()>& begin,
                                           const std::function<void()>& end,
                                           std::chrono::milliseconds watch = 800ms) {
        std::size_t started = 0;
        std::size_t begun = 0;
        std::size_t ended = 0;
        std::chrono::steady_clock::time_point since;
        bus.pollUntil([&] {
            const std::size_t frames = bus.line.sim().frames().size();
            if (begun == 0 && frames >= 30) {
                begun = frames;
                started = frames - 25;
                since = std::chrono::steady_clock::now();
                // Queued, so that a loop of its own would run inside this event point and the
                // watch with it.
                QTimer::singleShot(0, qApp, begin);
            } else if (begun != 0 && ended == 0 &&
                       std::chrono::steady_clock::now() - since > watch) {
                ended = frames;
                QTimer::singleShot(0, qApp, end);
            }
            return ended != 0 && frames > ended + 3;
        });
        const std::vector<probesim::WireEntry> log = bus.line.sim().frames();
        // From the last query before `begin` to the first after `end`: a loop that stood still
        // shows as one long gap.
        return {SpacingOf(log, started, begun), SpacingOf(log, begun - 1, ended + 3)};
    }

    ConsoleOnBus bus;
    NoKeyring keyring;
    DesktopMenu menu;
};

void ExpectPollingWentOn(const Spacing& before, const Spacing& during) {
    ASSERT_GE(before.queries, 10u);
    EXPECT_GE(during.queries, 10u) << "longest gap " << during.longest << " ms";
    EXPECT_LT(during.longest, 300.0) << "the loop stood still";
    EXPECT_LE(during.usual, 2 * before.usual + 5) << "before " << before.usual << " ms";
}

void Close(QWidget* window) {
    ASSERT_NE(window, nullptr) << "nothing showed";
    window->close();
}

struct WaitCase {
    const char* name;
    std::function<void(WaitRig&)> begin;
    std::function<void(WaitRig&)> end;
};
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

// What a case opens from the menu, and closes again.
WaitCase Dialog(const char* name, const char* entry, const char* window) {
    return {name, [entry](WaitRig& rig) { rig.choose(QString::fromLatin1(entry)); },
            [window](WaitRig&) { Close(WaitRig::shown<QWidget>(QString::fromLatin1(window))); }};
}
// A Browse... button of a dialog from the menu, and the file chooser it opens.
WaitCase Chooser(const char* name, const char* entry, const char* dialog, int button) {
    return {name,
            [=](WaitRig& rig) {
                rig.choose(QString::fromLatin1(entry));
                QTest::mouseClick(WaitRig::browse(WaitRig::shown<QDialog>(dialog), button),
                                  Qt::LeftButton);
            },
            [](WaitRig&) { Close(WaitRig::shown<QFileDialog>()); }};
}

class WhileItWaits : public testing::TestWithParam<WaitCase> {};

TEST_P(WhileItWaits, TheLevelQueriesLeaveAtTheirUsualPace) {
    WaitRig rig;
    const WaitCase& c = GetParam();
    const auto [before, during] =
        rig.pollAround([&rig, &c] { c.begin(rig); }, [&rig, &c] { c.end(rig); });
    ExpectPollingWentOn(before, during);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WhileItWaits,
    testing::Values(
        WaitCase{"TheMenu",
                 [](WaitRig& rig) { emit rig.bus.under.form.menuRequested(QPoint(100, 100)); },
                 [](WaitRig&) { Close(WaitRig::shown<QMenu>()); }},
        Dialog("Ports", "Ports...", "PortsDialog"), Dialog("Record", "Record...", "RecordDialog"),
        Dialog("Publish", "Publish to a broker...", "PublishDialog"),
        Dialog("Instrument", "Instrument (SCPI)...", "InstrumentDialog"),
        Dialog("TestContext", "Test context...", "TestContextDialog"),
        WaitCase{"Alarms", [](WaitRig& rig) { rig.choose("Alarms..."); },
                 [](WaitRig&) { Close(WaitRig::shown<AlarmsDialog>()); }},
        Dialog("About", "About", "AboutBox"),
        Chooser("RecordBrowseFile", "Record...", "RecordDialog", 0),
        Chooser("RecordBrowseFolder", "Record...", "RecordDialog", 1),
        Chooser("PublishBrowseCaFile", "Publish to a broker...", "PublishDialog", 0),
        WaitCase{"TrendSavePng",
                 [](WaitRig& rig) {
                     TrendWindow* trend = rig.bus.under.assembly.trendWindows().open(0);
                     QTest::mouseClick(trend->findChild<QPushButton*>("SavePng"), Qt::LeftButton);
                 },
                 [](WaitRig&) { Close(WaitRig::shown<QFileDialog>()); }}),
    [](const testing::TestParamInfo<WaitCase>& row) { return std::string(row.param.name); });

// A broker that hangs while the menu disconnects it, or connects another in its place: the
// publisher's end (its queue, "offline", the goodbye) runs off the window's thread.
TEST(PollingWhileWaiting, AFrozenBrokerDisconnectedOrReplacedFromTheMenu) {
    for (const char* button : {"Stop", "Start"}) { // Disconnect, Connect
        SCOPED_TRACE(button);
        Broker broker;
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        WaitRig rig;
        rig.choose("Publish to a broker...");
        QDialog* dialog = WaitRig::shown<QDialog>("PublishDialog");
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("BrokerUrl"),
                         QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()));
        QTest::mouseClick(dialog->findChild<QPushButton*>("Start"), Qt::LeftButton);
        ASSERT_TRUE(rig.bus.pollUntil(
            [&] { return rig.bus.publisher() && rig.bus.publisher()->counts().delivered >= 5; }));
        broker.freeze();
        // More reads than the library holds unacknowledged: the end has a queue to wait on.
        const int frozenAt = rig.bus.levelQueries(2);
        ASSERT_TRUE(rig.bus.pollUntil([&] { return rig.bus.levelQueries(2) >= frozenAt + 20; }));
        const auto [before, during] = rig.pollAround(
            [&] { QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton); },
            [&] { broker.thaw(); });
        ExpectPollingWentOn(before, during);
        // What Exit does: the retired publisher's end is waited for, within its bound.
        rig.bus.under.assembly.outputs().programEnds();
    }
}

// The settings' broker whose password no keyring holds: the operator is asked while the console
// polls, and once it is typed, options it cannot use (an empty CA file) are a notice, not a box
// inside the loop.
TEST(PollingWhileWaiting, TheSettingsBrokersPasswordIsAskedAndItsTroubleIsANotice) {
    WorkDir dir;
    const QString ca = dir.filePath("empty.pem");
    QFile(ca).open(QIODevice::WriteOnly);
    WaitRig rig(
        *ReadMqttOptions({"--mqtt", "mqtts://bench@127.0.0.1:1", "--mqtt-cafile", ca}, "bench")
             .options);
    const auto [before, during] =
        rig.pollAround([&] { rig.menu.windowShown(); },
                       [] {
                           auto* asked = WaitRig::shown<QInputDialog>("BrokerPasswordDialog");
                           ASSERT_NE(asked, nullptr);
                           asked->setTextValue("s3cret");
                           asked->accept();
                       });
    ExpectPollingWentOn(before, during);
    const RecordingUi& ui = rig.bus.under.ui;
    EXPECT_TRUE(ui.messages.empty()) << ui.all().toStdString();
    ASSERT_EQ(ui.told.size(), 2u);
    EXPECT_TRUE(ui.told[0].contains("cannot be kept in the desktop's keyring"))
        << ui.told[0].toStdString();
    EXPECT_TRUE(ui.told[1].startsWith("Cannot publish to mqtts://bench@127.0.0.1:1: "))
        << ui.told[1].toStdString();
}

} // namespace

// The window's menu, a list of features, and each feature's dialog driven with QTest on the
// offscreen window (the scripted port): the entries' words and order, Ports..., Record...,
// Publish to a broker..., Trend of a probe and About; the start/stop dialogs' shared shape.
#include "EventLoopWaits.h"
#include "HandlerRig.h"
#include "MenuRig.h"
#include "QStringPrinting.h"
#include "console/AboutFeature.h"
#include "console/ConsoleAssembly.h"
#include "console/DesktopMenu.h"
#include "console/InstrumentDialog.h"
#include "console/PortsDialog.h"
#include "console/PortsFeature.h"
#include "console/PublishDialog.h"
#include "console/PublishFeature.h"
#include "console/RecordDialog.h"
#include "console/RecordFeature.h"
#include "console/RecoveryFeatures.h"
#include "console/TestContextDialog.h"
#include "console/TestContextFeature.h"
#include "console/ThreeDButton.h"
#include "console/TrendFeature.h"
#include "console/TrendWindow.h"
#include "mqtt/MqttPublisher.h"
#include "readings/ClosedRecording.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// The labels of a dialog whose Alt letter reaches no field: Qt draws their '&' as written.
QStringList MnemonicsWithoutField(const QWidget& dialog) {
    QStringList lost;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        const QString text = QString(label->text()).remove(QStringLiteral("&&"));
        if (text.contains(u'&') && label->buddy() == nullptr)
            lost << label->text();
    }
    return lost;
}

QStringList Texts(const std::vector<MenuEntry>& entries) {
    QStringList texts;
    for (const MenuEntry& entry : entries)
        texts << entry.text;
    return texts;
}

// A keyring that keeps what it is given, for this run.
class MemoryKeyring final : public SecretStore {
  public:
    void read(const QString& key, Done done) override {
        done(m_kept.contains(key) ? StoreAnswer{StoreAnswer::Kind::Done, m_kept.value(key), {}}
                                  : StoreAnswer{StoreAnswer::Kind::NotFound, {}, {}});
    }
    void write(const QString& key, const QByteArray& secret, Done done) override {
        m_kept.insert(key, secret);
        done({});
    }

  private:
    QHash<QString, QByteArray> m_kept;
};

TEST(DesktopMenu, TheEntriesKeepTheirWordsAndTheirOrder) {
    MenuRig rig;
    MemoryKeyring keyring;
    DesktopMenu menu(rig.under.assembly, rig.options, QStringLiteral("1.0"), std::nullopt,
                     &keyring);
    const std::vector<MenuEntry> entries = menu.entries();
    EXPECT_EQ(
        Texts(entries),
        QStringList({"Ports...", "Record...", "Publish to a broker...", "Instrument (SCPI)...",
                     "Test context...", "Trend of a probe", "Alarms...", "Unit (V/m)",
                     "Layout (Classic window)", "Reconnect a lost port (off)",
                     "Switch probes on again (never)", "Identity tries (1)", "", "About"}));
    EXPECT_EQ(Texts(entries[5].children), QStringList{"FT71W 0505 (#05)"});
    EXPECT_EQ(Texts(entries[7].children),
              QStringList({"V/m", "dBµV/m", "W/m²", "mW/cm²", "% of limit"}));
    for (const std::size_t at : {0, 1, 2, 3, 4, 6, 13})
        EXPECT_TRUE(entries[at].run) << entries[at].text.toStdString();
    EXPECT_EQ(Texts(entries[8].children), QStringList({"Classic window", "Lab view"}));
    EXPECT_EQ(Texts(entries[9].children), QStringList({"On", "Off"}));
    EXPECT_EQ(Texts(entries[10].children),
              QStringList({"Never", "After 10 s", "After 1 min", "After 10 min", "After 1 h"}));
    EXPECT_EQ(Texts(entries[11].children), QStringList({"1", "2", "3", "5"}));
}

TEST(RecordFeature, StartsCountsItsRowsAsTheyGoStopsAndSavesTheFolderAsItCloses) {
    MenuRig rig;
    RecordFeature feature(rig.under.assembly, rig.settings, rig.options.recordPolicy);
    EXPECT_EQ(EntryOf(feature).text, "Record...");
    EXPECT_EQ(feature.aboutLine(), "Not recording");
    EntryOf(feature).run();
    auto* dialog = MenuRig::shown<RecordDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(MenuRig::state(*dialog), "Not recording");

    // Neither a file nor a folder: said under the state, nothing starts.
    MenuRig::click(*dialog, "Start");
    EXPECT_EQ(MenuRig::trouble(*dialog), "Name a file or a folder to record into.");

    const QString file = rig.dir.filePath(QStringLiteral("run.csv"));
    MenuRig::type(*dialog, "RecordFile", file);
    MenuRig::click(*dialog, "Start");
    EXPECT_EQ(MenuRig::trouble(*dialog), "");
    EXPECT_EQ(MenuRig::state(*dialog), "Recording to " + file + ", 0 rows");
    for (int pass = 0; pass < 12; ++pass)
        rig.poll();
    // The dialog says how many rows the file holds as they come, without being asked.
    EXPECT_TRUE(ServeEventsUntil(
        [&] { return MenuRig::state(*dialog) == "Recording to " + file + ", 12 rows"; }, 5s))
        << MenuRig::state(*dialog).toStdString();
    EXPECT_EQ(EntryOf(feature).text, "Record... (Recording to " + file + ", 12 rows)");
    EXPECT_EQ(FileText(file).count('\n'), 13);                    // the header and a row a read
    EXPECT_EQ(feature.stripText(), "Recording run.csv, 12 rows"); // the lab view's strip

    MenuRig::click(*dialog, "Stop");
    EXPECT_EQ(MenuRig::state(*dialog), "Not recording");
    EXPECT_EQ(feature.stripText(), "Not recording");
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("Stop"))->isEnabled());

    // The folder and "every run" are kept as the dialog closes, the settings' other lines too.
    MenuRig::type(*dialog, "RecordFolder", rig.dir.path());
    QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("RecordEveryRun")),
                      Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close),
                      Qt::LeftButton);
    EXPECT_EQ(rig.saved(), std::string(MenuRig::kFile) + "\n[record]\nfolder=" +
                               rig.dir.path().toStdString() + "\nautomatic=true\n");
}

// Each of the line's recovery entries: chosen, in force at once in the console and its key saved
// alone; the entry then says how it stands. A value the settings file gave that the menu does not
// offer is among the choices too.
TEST(RecoveryFeatures, AChoiceIsInForceAtOnceAndSaved) {
    MenuRig rig;
    ReconnectFeature reconnect(rig.under.assembly, rig.settings);
    RetryOffFeature retryOff(rig.under.assembly, rig.settings);
    IdentityTriesFeature tries(rig.under.assembly, rig.settings);
    const auto choose = [](MenuFeature& feature, const QString& choice) {
        for (const MenuEntry& entry : EntryOf(feature).children)
            if (entry.text == choice)
                return entry.run();
        ADD_FAILURE() << "no choice " << choice.toStdString();
    };
    choose(reconnect, "On");
    choose(retryOff, "After 10 min");
    choose(tries, "3");
    const LineRecovery& inForce = rig.under.console.recovery();
    EXPECT_TRUE(inForce.reconnect);
    EXPECT_EQ(inForce.retryOff, std::chrono::seconds(600));
    EXPECT_EQ(inForce.identityTries, 3);
    EXPECT_EQ(EntryOf(reconnect).text, "Reconnect a lost port (on)");
    EXPECT_EQ(EntryOf(retryOff).text, "Switch probes on again (after 10 min)");
    EXPECT_EQ(EntryOf(tries).text, "Identity tries (3)");
    EXPECT_EQ(rig.saved(), std::string(MenuRig::kFile) +
                               "\n[line]\nreconnect=true\n\n[polling]\nretry_off=600\n\n[scan]\n"
                               "identity_tries=3\n");
    EXPECT_EQ(rig.settings.saved().recovery, inForce);

    LineRecovery odd = inForce;
    odd.retryOff = std::chrono::seconds(45);
    rig.under.console.setRecovery(odd);
    EXPECT_EQ(Texts(EntryOf(retryOff).children),
              QStringList({"Never", "After 10 s", "After 45 s", "After 1 min", "After 10 min",
                           "After 1 h"}));
}

// What it starts writes as the line and the settings file say: here the Excel profile, a new
// file every few rows, each closed with its checksum.
TEST(RecordFeature, ItsRecordingWritesAsTheRecordingPolicySays) {
    MenuRig rig;
    RecordPolicy policy;
    policy.profile = RecordProfile::Excel;
    policy.rotateSize = 200;
    RecordFeature feature(rig.under.assembly, rig.settings, policy);
    EntryOf(feature).run();
    auto* dialog = MenuRig::shown<RecordDialog>();
    ASSERT_NE(dialog, nullptr);
    MenuRig::type(*dialog, "RecordFile", rig.dir.filePath(QStringLiteral("run.csv")));
    MenuRig::click(*dialog, "Start");
    for (int pass = 0; pass < 12; ++pass)
        rig.poll();
    MenuRig::click(*dialog, "Stop");
    const QStringList closed =
        QDir(rig.dir.path()).entryList({QStringLiteral("run-*.csv")}, QDir::Files);
    ASSERT_GE(closed.size(), 3);
    for (const QString& name : closed) {
        EXPECT_TRUE(FileText(rig.dir.filePath(name)).startsWith("\xEF\xBB\xBFtime;address;"))
            << name.toStdString();
        EXPECT_EQ(VerifyRecordingFile(rig.dir.filePath(name)).check, FileCheck::Matches);
    }
}

// Browse... opens a file chooser over the dialog, never a loop of its own; what is chosen fills
// the field.
TEST(RecordFeature, BrowseFillsTheFieldFromAChooserThatHoldsOnlyItsDialog) {
    MenuRig rig;
    RecordFeature feature(rig.under.assembly, rig.settings, rig.options.recordPolicy);
    EntryOf(feature).run();
    auto* dialog = MenuRig::shown<RecordDialog>();
    ASSERT_NE(dialog, nullptr);
    const struct {
        int button;
        const char* field;
        QString chosen;
    } browses[] = {{0, "RecordFile", rig.dir.filePath(QStringLiteral("chosen.csv"))},
                   {1, "RecordFolder", rig.dir.path()}};
    for (const auto& b : browses) {
        SCOPED_TRACE(b.field);
        QList<QPushButton*> buttons;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Browse...")
                buttons << button;
        QTest::mouseClick(buttons.value(b.button), Qt::LeftButton);
        auto* chooser = MenuRig::shown<QFileDialog>(QStringLiteral("FileChooser"));
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
        EXPECT_EQ(chooser->parentWidget(), dialog);
        emit chooser->fileSelected(b.chosen);
        chooser->close();
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QLatin1String(b.field))->text(), b.chosen);
    }
}

// The URL and the User field name the user once, escaped as a URL's user must be.
TEST(PublishFeature, TheUserIsWrittenOnceAndEscaped) {
    const struct {
        QString url;
        QString user;
        QString joined; // empty: refused
    } cases[] = {
        {"mqtt://host:1884", "", "mqtt://host:1884"},
        {"mqtt://host:1884", "bench", "mqtt://bench@host:1884"},
        {"mqtt://bench@host:1884", "bench", "mqtt://bench@host:1884"},
        {"mqtt://bench@host:1884", "", "mqtt://bench@host:1884"},
        {"mqtts://host", "lab/bench", "mqtts://lab%2Fbench@host"},
        {"mqtt://lab%2Fbench@host", "lab/bench", "mqtt://lab%2Fbench@host"},
        {"mqtt://[::1]:1884", "a@b c", "mqtt://a%40b%20c@[::1]:1884"},
        {"mqtt://ann@host", "bob", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " + " + c.user.toStdString());
        QString error;
        const std::optional<QString> joined = JoinUser(c.url, c.user, error);
        if (c.joined.isEmpty()) {
            EXPECT_FALSE(joined);
            EXPECT_EQ(error, "The URL names the user \"ann\" and the User field \"bob\": give "
                             "the user once.");
            continue;
        }
        ASSERT_TRUE(joined) << error.toStdString();
        EXPECT_EQ(*joined, c.joined);
        // What the dialog shows of it again: the URL without the user, the user as typed.
        const UrlAndUser shown = SplitUser(*joined);
        EXPECT_EQ(shown.user, c.user.isEmpty() ? SplitUser(c.url).user : c.user);
        EXPECT_FALSE(shown.url.contains('@')) << shown.url.toStdString();
        // And the broker is asked with the user as typed.
        const MqttCommandLine read = ReadMqttOptions({"--mqtt", *joined}, "bench");
        ASSERT_TRUE(read.options) << read.error.toStdString();
        EXPECT_EQ(read.options->user, shown.user);
    }
}

// Connect in the dialog: what it used is saved (the URL with its user once, never the password),
// the dialog opens with it again, and Disconnect takes the URL out.
TEST(PublishFeature, ConnectSavesTheBrokerWithItsUserOnceAndDisconnectTakesItOut) {
    MenuRig rig;
    MemoryKeyring keyring;
    PublishFeature feature(rig.under.assembly, rig.settings, std::nullopt, std::nullopt, keyring,
                           {});
    EntryOf(feature).run();
    auto* dialog = MenuRig::shown<PublishDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MnemonicsWithoutField(*dialog), QStringList());
    MenuRig::type(*dialog, "BrokerUrl", "mqtt://lab%2Fbench@127.0.0.1:1");
    MenuRig::type(*dialog, "BrokerUser", "someone/else");
    MenuRig::click(*dialog, "Start");
    EXPECT_EQ(MenuRig::trouble(*dialog), "The URL names the user \"lab/bench\" and the User "
                                         "field \"someone/else\": give the user once.");
    EXPECT_EQ(rig.saved(), MenuRig::kFile);

    MenuRig::type(*dialog, "BrokerUser", "lab/bench");
    MenuRig::type(*dialog, "BrokerPassword", "s3cret");
    MenuRig::click(*dialog, "Start");
    EXPECT_EQ(MenuRig::trouble(*dialog), "");
    ASSERT_NE(rig.under.assembly.outputs().find<MqttPublisher>(), nullptr);
    EXPECT_EQ(MenuRig::state(*dialog), "Publishing to mqtt://lab/bench@127.0.0.1:1, not connected");
    // The lab view's strip: how the broker stands and since when (nobody listens on port 1).
    EXPECT_TRUE(QRegularExpression(
                    "^Broker mqtt://lab/bench@127.0.0.1:1 connecting since \\d\\d:\\d\\d:\\d\\d$")
                    .match(feature.stripText())
                    .hasMatch())
        << feature.stripText().toStdString();
    EXPECT_EQ(rig.saved(),
              std::string(MenuRig::kFile) + "\n[mqtt]\nurl=mqtt://lab%2Fbench@127.0.0.1:1\n");
    dialog->close();

    EntryOf(feature).run();
    dialog = MenuRig::shown<PublishDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fields().url, "mqtt://127.0.0.1:1");
    EXPECT_EQ(dialog->fields().user, "lab/bench");
    EXPECT_EQ(dialog->password(), "");
    MenuRig::click(*dialog, "Stop");
    EXPECT_EQ(MenuRig::state(*dialog), "Not publishing");
    EXPECT_EQ(feature.stripText(), "Not publishing");
    EXPECT_EQ(rig.saved(), std::string(MenuRig::kFile) + "\n[mqtt]\n");
    rig.under.assembly.outputs().programEnds();
}

TEST(PortsFeature, OkSavesThePortsThatChangedAndTheWindowTakesTheNewDevice) {
    MenuRig rig;
    PortsFeature feature(rig.under.assembly, rig.settings, {});
    EntryOf(feature).run();
    auto* dialog = MenuRig::shown<PortsDialog>();
    ASSERT_NE(dialog, nullptr);
    const QString device = rig.dir.filePath(QStringLiteral("ttyBench"));
    auto* two = dialog->findChild<QComboBox*>(QStringLiteral("PortDevice2"));
    ASSERT_NE(two, nullptr);
    two->lineEdit()->selectAll();
    QTest::keyClicks(two->lineEdit(), device);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    EXPECT_EQ(rig.saved(), "; the bench's own\n[ports]\n1=/dev/ttyUSB0\n2=" + device.toStdString() +
                               "\n[lab]\nbench=7\n");
    EXPECT_TRUE(rig.under.form.optComm(1).toolTip().contains(device))
        << rig.under.form.optComm(1).toolTip().toStdString();
}

TEST(TrendFeature, ListsThePanelsThatShowAProbeAndOpensTheChosenOnesTrend) {
    MenuRig rig;
    TrendFeature feature(rig.under.assembly);
    const MenuEntry entry = EntryOf(feature);
    EXPECT_EQ(entry.text, "Trend of a probe");
    ASSERT_EQ(entry.children.size(), 1u);
    EXPECT_EQ(entry.children[0].text, "FT71W 0505 (#05)");
    entry.children[0].run();
    EXPECT_NE(MenuRig::shown<TrendWindow>(), nullptr);
}

TEST(AboutFeature, TellsTheVersionTheSettingsAndHowEachFeatureStands) {
    MenuRig rig;
    AboutFeature about(rig.under.assembly, rig.options.settingsPaths, QStringLiteral("1.0"), [] {
        return QStringList{"Not recording", "Not publishing"};
    });
    EXPECT_EQ(EntryOf(about).text, "About");
    EntryOf(about).run();
    auto* box = MenuRig::shown<QMessageBox>(QStringLiteral("AboutBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->text(), "probe-console 1.0\nSettings: " + rig.options.settingsPaths.user +
                               "\nNot recording\nNot publishing");
}

// However long the reason a request failed, it shows whole under the state line, over none of
// the dialog's fields and buttons.
// The operator sets what an executive sets over SCPI: the frequency, the polarisation, the
// forward power and each probe's point; the next reading takes them. A value that makes no sense
// sets nothing; the words follow a change made elsewhere; Clear leaves nothing set.
TEST(TestContextFeature, SetsTheContextTheNextReadingTakesAndFollowsItsChanges) {
    MenuRig rig;
    TestContextFeature feature(rig.under.assembly);
    TestContext& context = rig.under.assembly.testContext();
    EXPECT_EQ(EntryOf(feature).text, "Test context...");
    EXPECT_EQ(feature.aboutLine(), "") << "About says nothing of a context never set";
    EntryOf(feature).run();
    auto* dialog = MenuRig::shown<TestContextDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(MnemonicsWithoutField(*dialog), QStringList());
    EXPECT_EQ(MenuRig::line(*dialog, "InForce"), "In force: nothing set");
    ASSERT_EQ(dialog->points().rowCount(), 1);
    EXPECT_EQ(dialog->points().item(0, 0)->text(), "FT71W 0505 (#05)");

    MenuRig::type(*dialog, "Frequency", "80 mhz");
    MenuRig::type(*dialog, "ForwardPower", "thirty");
    MenuRig::click(*dialog, "Apply");
    EXPECT_EQ(dialog->problems(),
              "Not set: forward power: \"thirty\" is not a power in dBm such as 30.5");
    EXPECT_EQ(context.state(), TestContext::State{}) << "nothing is set while a field is wrong";

    MenuRig::type(*dialog, "ForwardPower", "43.5");
    dialog->findChild<QComboBox*>("Polarisation")->setCurrentIndex(2);
    MenuRig::type(*dialog, "EveryPoint", "B3");
    MenuRig::click(*dialog, "EveryProbe");
    EXPECT_EQ(dialog->points().item(0, 1)->text(), "B3");
    MenuRig::click(*dialog, "Apply");
    EXPECT_EQ(dialog->problems(), "");
    EXPECT_EQ(MenuRig::line(*dialog, "InForce"),
              "In force: 80 MHz, vertical, 43.5 dBm; points 05 B3");
    EXPECT_EQ(EntryOf(feature).text, "Test context... (80 MHz, vertical, 43.5 dBm; points 05 B3)");
    EXPECT_EQ(feature.aboutLine(), "Test context: 80 MHz, vertical, 43.5 dBm; points 05 B3");

    QList<LevelRead> reads;
    struct Heard final : ReadingOutput {
        QList<LevelRead>& reads;
        explicit Heard(QList<LevelRead>& r) : reads(r) {}
        void levelRead(const LevelRead& read) override { reads << read; }
    } heard(reads);
    rig.under.console.addReadingOutput(heard);
    rig.poll();
    rig.under.console.removeReadingOutput(heard);
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].context.frequencyHz, 80e6);
    EXPECT_EQ(reads[0].context.polarisation, Polarisation::Vertical);
    EXPECT_EQ(reads[0].context.forward, (ForwardPower{ForwardPower::Kind::Measured, 43.5}));
    EXPECT_EQ(PointText(reads[0].context.point), "B3");

    // An executive changes it meanwhile: the words follow, the fields come back with Apply.
    context.setForwardPower({ForwardPower::Kind::Saturated, 0});
    EXPECT_TRUE(ServeEventsUntil(
        [&] { return MenuRig::line(*dialog, "InForce").contains("amplifier saturated"); }, 5s));
    EXPECT_EQ(dialog->findChild<QLineEdit*>("ForwardPower")->text(), "43.5") << "what was typed";
    MenuRig::click(*dialog, "Clear");
    EXPECT_EQ(context.state(), TestContext::State{});
    EXPECT_EQ(dialog->findChild<QLineEdit*>("Frequency")->text(), "");
    EXPECT_EQ(dialog->points().item(0, 1)->text(), "");
    EXPECT_EQ(EntryOf(feature).text, "Test context...");
    dialog->close();
}

// Forty-two probes at 01 to 42 behind the scripted port, scanned, each with its panel.
struct FortyTwoProbes : HandlerRig {
    FortyTwoProbes() {
        for (int a = 1; a <= 42; ++a)
            idents[a] = QStringLiteral("FT71W 05%1*").arg(a, 2, 10, QLatin1Char('0')).toLatin1();
        scan("01", "42");
    }
    TestContext& context() { return under.assembly.testContext(); }
};

// How many of the table's rows show whole.
int RowsInView(const QTableWidget& table) {
    int rows = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        rows += table.viewport()->rect().contains(table.visualRect(table.model()->index(row, 1)));
    return rows;
}

// Long words of the context are summarised in the entry and in "In force:", whole in their
// tooltips, in About and in the strip's tooltip; short ones stay as they are; the probes' table
// keeps its rows in view whatever the words below it.
TEST(TestContextFeature, LongWordsAreSummarisedAndShownWholeInTheirTooltips) {
    FortyTwoProbes rig;
    TestContextFeature feature(rig.under.assembly);
    std::vector<int> all;
    for (int a = 1; a <= 42; ++a)
        all.push_back(a);
    const struct {
        const char* name;
        std::function<void(TestContext&)> set;
        QString shown;
    } cases[] = {
        {"one point at 05",
         [](TestContext& c) {
             c.setFrequency(80e6);
             c.setPoint(PointLabelOf("B3"), std::vector<int>{5});
         },
         "80 MHz; points 05 B3"},
        {"by label",
         [&](TestContext& c) {
             c.setFrequency(200e6);
             c.setPoint(PointLabelOf("MMMMMMMMMMMMMMMM"), all);
             c.setPoint(PointLabelOf("A1"), std::vector<int>{2});
         },
         "200 MHz; points: MMMMMMMMMMMMMMMM (41), A1 (1)"},
        {"a label each",
         [](TestContext& c) {
             c.setFrequency(200e6);
             for (int a = 1; a <= 42; ++a)
                 c.setPoint(PointLabelOf(QStringLiteral("POINT%1").arg(a)), std::vector<int>{a});
         },
         "200 MHz; 42 points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.context().clear();
        c.set(rig.context());
        const QString whole = TestContextWords(rig.context().state(), all);
        const bool summarised = whole != c.shown;
        EXPECT_EQ(summarised, whole.size() > kLongestContextWords) << whole.toStdString();

        const MenuEntry entry = EntryOf(feature);
        EXPECT_EQ(entry.text, "Test context... (" + c.shown + ")");
        QMenu menu;
        FillMenu(menu, {entry});
        EXPECT_EQ(entry.tip, summarised ? whole : QString());
        if (summarised) {
            EXPECT_EQ(menu.actions()[0]->toolTip(), whole);
        }
        EXPECT_LT(QFontMetrics(menu.font()).horizontalAdvance(entry.text), 960);
        EXPECT_EQ(feature.aboutLine(), "Test context: " + whole);

        feature.open();
        auto* dialog = MenuRig::shown<TestContextDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        const auto* inForce = dialog->findChild<QLabel*>(QStringLiteral("InForce"));
        EXPECT_EQ(inForce->text(), "In force: " + c.shown);
        EXPECT_EQ(inForce->toolTip(), "In force: " + whole);
        EXPECT_GE(inForce->height(), inForce->heightForWidth(inForce->width()));
        EXPECT_GE(RowsInView(dialog->points()), 5);
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A scan that ends while the dialog shows: its rows become the new scan's probes, in their
// order; a probe still there keeps what the operator typed, a new one shows its point in force.
TEST(TestContextFeature, TheDialogFollowsTheLastScanAndKeepsWhatWasTyped) {
    FortyTwoProbes rig;
    TestContextFeature feature(rig.under.assembly);
    rig.context().setPoint(PointLabelOf("C7"), std::vector<int>{7});
    feature.open();
    auto* dialog = MenuRig::shown<TestContextDialog>();
    ASSERT_NE(dialog, nullptr);
    QTableWidget& table = dialog->points();
    ASSERT_EQ(table.rowCount(), 42);
    table.item(2, 1)->setText("TYPED3");   // 03
    table.item(40, 1)->setText("TYPED41"); // 41

    const auto rows = [&] {
        QStringList shown;
        for (int row = 0; row < table.rowCount(); ++row)
            shown << table.item(row, 0)->text() + " " + table.item(row, 1)->text();
        return shown;
    };
    rig.scan("01", "05");
    EXPECT_EQ(rows(),
              QStringList({"FT71W 0501 (#01) ", "FT71W 0502 (#02) ", "FT71W 0503 (#03) TYPED3",
                           "FT71W 0504 (#04) ", "FT71W 0505 (#05) "}));
    rig.scan("03", "08");
    EXPECT_EQ(rows(),
              QStringList({"FT71W 0503 (#03) TYPED3", "FT71W 0504 (#04) ", "FT71W 0505 (#05) ",
                           "FT71W 0506 (#06) ", "FT71W 0507 (#07) C7", "FT71W 0508 (#08) "}));
    EXPECT_EQ(MenuRig::line(*dialog, "InForce"), "In force: points 07 C7");

    // Apply sets the rows' points, those of the probes of the last scan alone.
    MenuRig::click(*dialog, "Apply");
    EXPECT_EQ(PointText(rig.context().state().points[3]), "TYPED3");
    EXPECT_EQ(PointText(rig.context().state().points[41]), "");
    dialog->close();
}

TEST(StartStopDialog, TheTroubleShowsWholeAndOverNoField) {
    MenuRig rig;
    const QString longest =
        QStringLiteral("cannot listen on 192.0.2.1:5025: Cannot assign requested address; ") +
        QString(6, ' ').replace(' ', QStringLiteral("the address is not this machine's. "));
    const std::vector<StartStopDialog*> dialogs = {
        new RecordDialog({}, false, &rig.under.form), new PublishDialog({}, false, &rig.under.form),
        new InstrumentDialog({}, {}, QStringLiteral("127.0.0.1:5025"), &rig.under.form)};
    for (StartStopDialog* dialog : dialogs) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->followState([] { return StartStopDialog::State{"Not listening", false}; });
        dialog->open();
        for (const QString& trouble : {QStringLiteral("\"x\" is not [ADDRESS:]PORT"), longest}) {
            dialog->showTrouble(trouble);
            ServeEventsFor(50ms);
            const auto* shown = dialog->findChild<QLabel*>(QStringLiteral("Trouble"));
            ASSERT_TRUE(shown->isVisible());
            EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
            EXPECT_LE(shown->geometry().bottom(), dialog->rect().bottom());
            for (const QWidget* other : dialog->findChildren<QWidget*>()) {
                if (other == shown || !other->isVisible() || other->isAncestorOf(shown) ||
                    !(qobject_cast<const QLineEdit*>(other) ||
                      qobject_cast<const QAbstractButton*>(other) ||
                      qobject_cast<const QLabel*>(other)))
                    continue;
                const QRect at(other->mapTo(dialog, QPoint()), other->size());
                EXPECT_FALSE(at.intersects(shown->geometry()))
                    << other->objectName().toStdString() << " " << other->metaObject()->className();
            }
        }
        dialog->close();
    }
}

} // namespace

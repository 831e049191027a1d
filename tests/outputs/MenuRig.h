#pragma once

// The console for the menu's features, offscreen on the scripted port: FT71W 0505 found at 05
// by a scan that ran before the menu was opened, a settings file of the operator's own, the
// menu's settings; the features' dialogs are driven with QTest as a person would.
#include "ConsoleUnderTest.h"
#include "FakePort.h"
#include "FileText.h"
#include "ManualClock.h"
#include "ShownWindows.h"
#include "console/MenuFeature.h"
#include "console/MenuSettings.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace probe::test {

struct MenuRig {
    MenuRig() {
        port.setPortOpen(true);
        port.setResponder([](const QByteArray& frame) {
            std::vector<FakePort::Piece> reply;
            if (frame == "#05?v*")
                reply.push_back({std::chrono::milliseconds(20), "FT71W 0505*"});
            if (frame == "#05?T*") {
                const float level = 12.5f;
                QByteArray bytes(4, '\0');
                std::memcpy(bytes.data(), &level, 4); // little-endian machine
                reply.push_back({std::chrono::milliseconds(10), "T" + bytes});
            }
            return reply;
        });
        under.scan("05", "05");
        under.form.setTimerLevEnabled(false);
    }

    // One pass of the polling loop: one read of 05.
    void poll() { under.console.TimerLevTimer(); }

    // The window of that kind, and name when one is given, on show.
    template <class T> static T* shown(const QString& name = {}) { return ShownWindow<T>(name); }
    static void click(QWidget& in, const char* button) {
        auto* found = in.findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(found, nullptr) << button;
        QTest::mouseClick(found, Qt::LeftButton);
    }
    // Types into a field over what it holds, key by key.
    static void type(QWidget& in, const char* field, const QString& text) {
        auto* found = in.findChild<QLineEdit*>(QLatin1String(field));
        ASSERT_NE(found, nullptr) << field;
        found->selectAll();
        QTest::keyClick(found, Qt::Key_Delete);
        QTest::keyClicks(found, text);
    }
    static QString line(QWidget& in, const char* name) {
        const auto* found = in.findChild<QLabel*>(QLatin1String(name));
        return found ? found->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
    }
    // A start/stop dialog's state line and its trouble.
    static QString state(QWidget& dialog) { return line(dialog, "State"); }
    static QString trouble(QWidget& dialog) { return line(dialog, "Trouble"); }

    static constexpr const char* kFile = "; the bench's own\n[ports]\n1=/dev/ttyUSB0\n"
                                         "[lab]\nbench=7\n";
    // The settings file in the rig's folder, as the program would have read it.
    ProgramOptions withSettings() const {
        ProgramOptions read;
        read.settingsPaths = {dir.filePath(QStringLiteral("user.conf")),
                              dir.filePath(QStringLiteral("system.conf"))};
        QFile file(read.settingsPaths.user);
        if (file.open(QIODevice::WriteOnly))
            file.write(kFile);
        read.settings.ports[1] = QStringLiteral("/dev/ttyUSB0");
        return read;
    }
    std::string saved() const { return FileText(options.settingsPaths.user).toStdString(); }

    QTemporaryDir dir;
    ProgramOptions options = withSettings();
    ManualClock clock;
    FakePort port{clock};
    ConsoleUnderTest under{port, clock, {}, {}, nullptr, options};
    MenuSettings settings{options.settingsPaths, options.settings,
                          [this](const QString& text) { under.ui.notice(text); }};
};

} // namespace probe::test

// Ports...: a device typed by a relative path says why it cannot be used and is not taken; one
// named from the root is.
#include "console/PortsDialog.h"
#include "QStringPrinting.h"
#include "link/PortTrouble.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace probe;

namespace {

TEST(PortsDialog, ARelativeDeviceIsRefusedWithTheTrueReason) {
    // DescribePortTrouble itself is handed in, so the dialog's refusal is tested with the words
    // the operator gets.
    PortsDialog dialog({}, {}, DescribePortTrouble, nullptr);
    dialog.show();
    auto* port2 = dialog.findChild<QComboBox*>(QStringLiteral("PortDevice2"));
    ASSERT_NE(port2, nullptr);
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);

    port2->setEditText(QStringLiteral("bus"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible()) << "not taken";
    // Rejected is also the result of a dialog not yet closed, so it takes the visible check above
    // to tell that OK left it open.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    bool told = false;
    // Labels are searched by their text, and a hidden one with the same words does not count.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        told = told || (label->isVisibleTo(&dialog) &&
                        label->text() == "cannot be opened now: not a full path: name the device "
                                         "from the root, as /dev/ttyUSB0 or /dev/serial/by-id/...");
    EXPECT_TRUE(told);

    // The same dialog goes on, so a refusal must leave it usable; /dev/null needs no serial
    // hardware.
    port2->setEditText(QStringLiteral("/dev/null"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Indexed by port number: 2 belongs to PortDevice2.
    EXPECT_EQ(dialog.named()[2], "/dev/null");
}

} // namespace

/*
 * Wires three buttons to one callback: Apply ignores its result, OK accepts the dialog only when
 * it returns true, and Close rejects without calling it.
 */
#include "console/ApplyButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include <utility>

namespace probe {

QDialogButtonBox* ApplyButtons(QDialog& dialog, std::function<bool()> apply) {
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Close, &dialog);
    QPushButton* applyButton = buttons->button(QDialogButtonBox::Apply);
    applyButton->setObjectName(QStringLiteral("Apply"));
    // Copies `apply`, because the next connection moves it away; with the two swapped, this button
    // would call an empty function.
    QObject::connect(applyButton, &QPushButton::clicked, &dialog, [apply] { apply(); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog,
                     [&dialog, apply = std::move(apply)] {
                         if (apply())
                             dialog.accept();
                     });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

} // namespace probe

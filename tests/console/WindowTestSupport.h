#pragma once

#include "console/Form1.h"
#include "console/StatusBox.h"
#include "console/ThreeDFrame.h"
#include "console/ThreeDPanel.h"
#include "console/Twips.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace probe::test {

// What a control asked for `twips` really takes and reports back, by the rounding rule of Twips.h,
// restated here: nearest pixel, halves away from zero.
inline float took(double twips, double dpi) {
    const double pixels = std::round(twips * dpi / kTwipsPerInch);
    return static_cast<float>(pixels * kTwipsPerInch / dpi);
}

inline QWidget* control(const Form1& form, const QString& name) {
    return form.findChild<QWidget*>(name);
}

// The caption or text a control shows, whatever its kind.
inline QString controlText(const QWidget* w) {
    if (auto* frame = dynamic_cast<const ThreeDFrame*>(w))
        return frame->caption();
    if (auto* panel = dynamic_cast<const ThreeDPanel*>(w))
        return panel->caption();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (auto* status = dynamic_cast<const StatusBox*>(w))
        return status->text();
    ADD_FAILURE() << "no text for " << w->objectName().toStdString();
    return {};
}

} // namespace probe::test

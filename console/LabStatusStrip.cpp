/*
 * Shows a row of flat buttons whose words, tips and alerts come from the callbacks of their items.
 * A timer and outside callers run refresh(), which asks the callbacks and touches a button where
 * something changed. The items, buttons and alert flags are three lists with one index, filled
 * together in the constructor and never reordered.
 */
#include "console/LabStatusStrip.h"

#include "console/AlarmColours.h"
#include "console/BgrColor.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace probe {

namespace {

// A button's text takes "&" for a shortcut: a file's or a device's name keeps its own.
QString AsButtonText(QString text) {
    // "A&B" becomes "A&&B", which the button draws as "A&B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

LabStatusStrip::LabStatusStrip(std::vector<StripItem> items, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)) {
    setObjectName(QStringLiteral("LabStatusStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    for (const StripItem& item : m_items) {
        auto* button = new QToolButton(this);
        button->setObjectName(item.name);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The lambda holds its own copy of the callback. A place that opens nothing is disabled,
        // so it takes neither clicks nor focus.
        if (item.open)
            connect(button, &QToolButton::clicked, this, [open = item.open] { open(); });
        else
            button->setEnabled(false);
        row->addWidget(button);
        m_buttons.push_back(button);
        m_alerting.push_back(false);
    }
    // Takes the spare width, so the buttons stay together at the left.
    row->addStretch(1);
    m_follow.setInterval(kFollow);
    connect(&m_follow, &QTimer::timeout, this, &LabStatusStrip::refresh);
    m_follow.start();
    // Fills in the words at once instead of after the first second.
    refresh();
}

void LabStatusStrip::refresh() {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const QString text = m_items[i].text ? m_items[i].text() : QString();
        QToolButton* button = m_buttons[i];
        // Compared in its doubled form, since that is what the button holds: the plain text of a
        // name with "&" would differ at each refresh.
        const QString shownText = AsButtonText(text);
        if (button->text() != shownText)
            button->setText(shownText);
        button->setVisible(!text.isEmpty());
        const QString tip = m_items[i].tip ? m_items[i].tip() : QString();
        if (button->toolTip() != tip)
            button->setToolTip(tip);
        const bool alerts = m_items[i].alerts && m_items[i].alerts();
        if (alerts != m_alerting[i]) {
            m_alerting[i] = alerts;
            // Starts from the strip's own palette, so the end of an alert brings the usual colours
            // back.
            QPalette p = palette();
            if (alerts)
                for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText})
                    p.setColor(role, colorFromBgr(kAlarmColour));
            button->setPalette(p);
            QFont f = button->font();
            f.setUnderline(alerts);
            button->setFont(f);
        }
    }
}

QToolButton* LabStatusStrip::place(const QString& name) const {
    const auto it = std::find_if(m_buttons.begin(), m_buttons.end(),
                                 [&name](const QToolButton* b) { return b->objectName() == name; });
    return it == m_buttons.end() ? nullptr : *it;
}

// isHidden() tells whether the place itself was hidden; isVisible() would also be false while the
// window is not on show. The doubled "&" is undone.
QStringList LabStatusStrip::shown() const {
    QStringList words;
    for (const QToolButton* button : m_buttons)
        if (!button->isHidden())
            words << QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    return words;
}

void LabStatusStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QFont f = font();
    // Two fifths of the height, at least 11: a strip 40 high gets 16 pixels.
    f.setPixelSize(std::max(11, height() * 2 / 5));
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        // One font serves all the buttons, so the underline is set anew for each from its flag.
        f.setUnderline(m_alerting[i]);
        m_buttons[i]->setFont(f);
    }
}

void LabStatusStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QColor line = palette().color(QPalette::Midlight);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
    // A line between two places on show.
    const QToolButton* before = nullptr;
    for (const QToolButton* button : m_buttons) {
        if (button->isHidden())
            continue;
        if (before) {
            // Midway in the gap: a right edge at 99 and a next button at 104 give 101. Hidden
            // places are skipped, so they leave no double line.
            const int x = (before->geometry().right() + button->x()) / 2;
            p.fillRect(QRect(x, height() / 4, 1, height() / 2), line);
        }
        before = button;
    }
}

} // namespace probe

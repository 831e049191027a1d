#include "console/PanelAccessibility.h"

#include "console/Form1.h"
#include "console/ThreeDButton.h"
#include "console/ThreeDFrame.h"
#include "console/ThreeDPanel.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <mutex>

namespace probe {

namespace {

// The window and the device panel a control is part of.
struct PanelOf {
    const Form1* form = nullptr;
    int index = -1;
};

// The frame stands in the window; the lamp, the reading field and the switch in the frame.
PanelOf FindPanel(const QWidget* control) {
    const QWidget* parent = control->parentWidget();
    for (int up = 0; up < 2 && parent; ++up, parent = parent->parentWidget())
        if (const auto* form = qobject_cast<const Form1*>(parent))
            return {form, form->devicePanelOf(control)};
    return {};
}

// Runs of spaces said once: "12.500  V\m" is "12.500 V\m".
QString Spoken(const QString& text) {
    return text.simplified();
}

// Texts the program gave a control itself stand.
bool GivenText(const QWidget* control, QAccessible::Text t) {
    return (t == QAccessible::Name && !control->accessibleName().isEmpty()) ||
           (t == QAccessible::Description && !control->accessibleDescription().isEmpty());
}

QString Joined(const QString& first, const QString& second) {
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + QStringLiteral(", ") + second;
}

// A frame: a group named by its caption. A device panel's frame describes what the panel shows.
class FrameInterface final : public QAccessibleWidget {
  public:
    explicit FrameInterface(ThreeDFrame* frame) : QAccessibleWidget(frame, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        if (GivenText(widget(), t))
            return QAccessibleWidget::text(t);
        if (t == QAccessible::Name)
            return Spoken(static_cast<const ThreeDFrame&>(*widget()).caption());
        const PanelOf panel = FindPanel(widget());
        if (t == QAccessible::Description && panel.index >= 0)
            return Joined(Spoken(panel.form->pnlFieldCaption(panel.index)),
                          panel.form->pnlFlag(panel.index).toolTip());
        return QAccessibleWidget::text(t);
    }
};

// A panel: the lamp or the reading field of a device panel; elsewhere a text named by its
// caption.
class PanelInterface final : public QAccessibleWidget {
  public:
    explicit PanelInterface(ThreeDPanel* panel)
        : QAccessibleWidget(panel, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        const PanelOf panel = FindPanel(widget());
        return panel.index >= 0 && &panel.form->pnlFlag(panel.index) == widget()
                   ? QAccessible::Indicator
                   : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override {
        if (GivenText(widget(), t))
            return QAccessibleWidget::text(t);
        const auto& self = static_cast<const ThreeDPanel&>(*widget());
        const PanelOf panel = FindPanel(widget());
        if (panel.index < 0)
            return t == QAccessible::Name ? Spoken(self.caption()) : QAccessibleWidget::text(t);
        const QString probe = Spoken(panel.form->frameDeviceCaption(panel.index));
        const bool lamp = &panel.form->pnlFlag(panel.index) == widget();
        switch (t) {
        case QAccessible::Name:
            return probe + (lamp ? QStringLiteral(" lamp") : QStringLiteral(" reading"));
        case QAccessible::Description:
            return lamp ? self.toolTip() : Spoken(self.caption());
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// The meter switch: a check box, ticked while its probe is polled.
class MeterInterface final : public QAccessibleWidget {
  public:
    explicit MeterInterface(ThreeDCheck* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || GivenText(widget(), t))
            return QAccessibleWidget::text(t);
        const PanelOf panel = FindPanel(widget());
        if (panel.index < 0)
            return Spoken(box().text());
        return QStringLiteral("Poll ") + Spoken(panel.form->frameDeviceCaption(panel.index));
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = box().isChecked();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction())
            box().click(); // as the operator's click: the console hears of it
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    ThreeDCheck& box() const { return static_cast<ThreeDCheck&>(*widget()); }
};

QAccessibleInterface* ConsoleInterface(const QString&, QObject* object) {
    if (auto* frame = dynamic_cast<ThreeDFrame*>(object))
        return new FrameInterface(frame);
    if (auto* panel = dynamic_cast<ThreeDPanel*>(object))
        return new PanelInterface(panel);
    if (auto* box = dynamic_cast<ThreeDCheck*>(object))
        return new MeterInterface(box);
    return nullptr;
}

} // namespace

void InstallPanelAccessibility() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(ConsoleInterface); });
}

} // namespace probe

#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;

namespace probe {

// One place of the lab view's status strip: its words now (empty: the place shows nothing), the
// longer words of its tooltip, what a click on it opens (none: nothing), and whether it calls for
// the operator now (alarms waiting: drawn in the alarm's colour).
struct StripItem {
    QString name; // the place's object name, "StripRecord"
    std::function<QString()> text;
    std::function<QString()> tip;
    std::function<void()> open;
    std::function<bool()> alerts;
};

// The lab view's status strip across the top of the window: how the port, the recording, the
// broker, the instrument server and the alarms stand, each a flat button that opens its dialog
// (never one that waits: the features open theirs with open() or show()). The words follow once
// a second, and only a place whose words changed is repainted.
class LabStatusStrip : public QWidget {
  public:
    static constexpr std::chrono::milliseconds kFollow{1000};

    LabStatusStrip(std::vector<StripItem> items, QWidget* parent);

    // Asks every place for its words now.
    void refresh();
    // The button of a place, by its name; null for none.
    QToolButton* place(const QString& name) const;
    // The words shown, place by place, those that show nothing left out.
    QStringList shown() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::vector<StripItem> m_items;
    std::vector<QToolButton*> m_buttons;
    std::vector<bool> m_alerting;
    QTimer m_follow;
};

} // namespace probe

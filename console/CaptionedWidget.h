#pragma once

#include <QString>
#include <QWidget>

namespace probe {

// A control that draws one caption of its own (a frame's title, a panel's text) and repaints
// when it changes.
class CaptionedWidget : public QWidget {
  public:
    using QWidget::QWidget;

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption) {
        if (caption == m_caption)
            return;
        m_caption = caption;
        update();
    }

  private:
    QString m_caption;
};

} // namespace probe

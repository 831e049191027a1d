#pragma once

#include <QAbstractButton>

namespace probe {

// A two-state button drawn as a small sunken indicator with the caption to its right. A click by
// the operator anywhere on the control toggles it and emits clicked(newValue); setting the value
// from the program (setChecked) emits no clicked().
class ThreeDButton : public QAbstractButton {
  public:
    explicit ThreeDButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws the indicator into a square of kIndicatorSize pixels at origin.
    virtual void drawIndicator(QPainter& p, const QPoint& origin) const = 0;

    // Fill of the indicator: white when it can be clicked, the button face while pressed or off.
    QColor indicatorFill() const;

    static constexpr int kIndicatorSize = 13;
    static constexpr int kCaptionGap = 4;
};

// The meter switch: a square box with a tick. A box that is to tick itself again (a probe that
// its failed reads switched off, switched on again after a while) shows its tick greyed while it
// waits.
class ThreeDCheck : public ThreeDButton {
  public:
    explicit ThreeDCheck(QWidget* parent = nullptr);

    bool comingBack() const { return m_comingBack; }
    void setComingBack(bool comingBack);

  protected:
    void drawIndicator(QPainter& p, const QPoint& origin) const override;

  private:
    bool m_comingBack = false;
};

// A port button: a round button, one of its siblings selected at a time.
class ThreeDOption : public ThreeDButton {
  public:
    explicit ThreeDOption(QWidget* parent = nullptr);

  protected:
    void drawIndicator(QPainter& p, const QPoint& origin) const override;
};

} // namespace probe

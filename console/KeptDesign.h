#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>

#include <vector>

class QAbstractButton;
class QWidget;

namespace probe {

// Where the window design places each control, its font and the meter boxes' captions, as the
// handlers read and write them (in twips, Twips.h). In the classic window they are the controls'
// own: each read and write goes to the widget itself. While another layout places the controls
// its own way (the lab view), keep() holds them here instead: the handlers go on reading and
// writing the design's places, sizes and fonts, with the rounding the widgets would have made,
// and the widgets stand where that layout puts them. restore() hands them back to the widgets.
class KeptDesign {
  public:
    // From now on the design of these controls is held here, as they stand now.
    void keep(const std::vector<QWidget*>& controls);
    // Every control back to its design: place, size, font and caption as held here.
    void restore();
    bool keeping() const { return !m_kept.isEmpty(); }

    float left(const QWidget& w) const;
    float top(const QWidget& w) const;
    float width(const QWidget& w) const;
    float height(const QWidget& w) const;
    void setLeft(QWidget& w, float twips);
    void setTop(QWidget& w, float twips);
    void setWidth(QWidget& w, float twips);
    void setHeight(QWidget& w, float twips);

    QFont font(const QWidget& w) const;
    void setFont(QWidget& w, const QFont& font);

    QString text(const QAbstractButton& b) const;
    void setText(QAbstractButton& b, const QString& text);

    // The design's place of a control in pixels, as it would stand in the classic window.
    QRect rect(const QWidget& w) const;

  private:
    struct Design {
        QRect rect;
        QFont font;
        QString text; // a button's caption
    };
    const Design* kept(const QWidget& w) const;
    Design* kept(QWidget& w);

    QHash<const QWidget*, Design> m_kept;
};

} // namespace probe

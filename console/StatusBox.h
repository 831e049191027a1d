#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

namespace probe {

// The one-line status text: centred on the button face, inside the sunken edge of the edit
// fields, placed exactly where a read-only edit field would show it. Only the program writes it
// and nobody reads it back from the screen, so it is a plain painted control: no editing, no
// selection, no text layout kept between paints.
class StatusBox : public QWidget {
  public:
    explicit StatusBox(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Paints the whole control; false when the text did not fit and was scrolled.
    bool paintPicture(QPainter& p);
    // Where a kept picture differs from the bare field: none for an empty text, nullopt for a
    // text without a picture.
    std::optional<QRect> inkOf(const QString& text) const;
    // The field with no text, as paintPicture draws it.
    QImage bareField(qreal ratio) const;

    QString m_text;
    int m_scroll = 0; // pixels of the line left of the field, negative to centre it
    // The pictures of texts that fitted, for as long as size, font and palette stay: the polling
    // loop writes the same few dozen texts over and over, one for every probe it reads, and
    // laying out and drawing a text costs many times copying its picture. Outside their ink all
    // these pictures are the same bare field, so a change between two of them repaints only the
    // columns where either has ink.
    struct Picture {
        QImage image;
        int scroll;
        QRect ink;
    };
    QHash<QString, Picture> m_pictures;
};

} // namespace probe

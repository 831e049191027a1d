/*
 * Keeps a second copy of the geometry, font and caption of chosen widgets, and sends each read or
 * write to that copy or to the widget itself. The choice is made widget by widget, by whether it
 * has an entry: one never given to keep() is read and written directly. restore() drops the
 * entries and puts the copies on the widgets.
 */
#include "console/KeptDesign.h"

#include "console/Twips.h"

#include <QAbstractButton>
#include <QWidget>

namespace probe {

// Call it before another layout moves the controls: a second call for the same widget replaces its
// held design with its looks at that moment.
void KeptDesign::keep(const std::vector<QWidget*>& controls) {
    for (QWidget* w : controls) {
        Design design{w->geometry(), w->font(), {}};
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            design.text = button->text();
        m_kept.insert(w, design);
    }
}

void KeptDesign::restore() {
    // The map is emptied first, so a getter or setter called from a resize during the loop already
    // reaches the widgets. They must all still exist here.
    const QHash<const QWidget*, Design> kept = std::exchange(m_kept, {});
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        auto* w = const_cast<QWidget*>(it.key());
        w->setFont(it->font);
        w->setGeometry(it->rect);
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(it->text);
    }
}

// The pointer holds until the map next changes.
const KeptDesign::Design* KeptDesign::kept(const QWidget& w) const {
    const auto it = m_kept.constFind(&w);
    return it == m_kept.constEnd() ? nullptr : &*it;
}

KeptDesign::Design* KeptDesign::kept(QWidget& w) {
    const auto it = m_kept.find(&w);
    return it == m_kept.end() ? nullptr : &*it;
}

QRect KeptDesign::rect(const QWidget& w) const {
    const Design* d = kept(w);
    return d ? d->rect : w.geometry();
}

float KeptDesign::left(const QWidget& w) const {
    const Design* d = kept(w);
    // The held place is in whole pixels. At 96 dots per inch a pixel is 15 twips, so x = 8 reads
    // as 120.
    return d ? pixelsToTwips(d->rect.x(), w.logicalDpiX()) : twipsLeft(w);
}
float KeptDesign::top(const QWidget& w) const {
    const Design* d = kept(w);
    return d ? pixelsToTwips(d->rect.y(), w.logicalDpiY()) : twipsTop(w);
}
float KeptDesign::width(const QWidget& w) const {
    const Design* d = kept(w);
    return d ? pixelsToTwips(d->rect.width(), w.logicalDpiX()) : twipsWidth(w);
}
float KeptDesign::height(const QWidget& w) const {
    const Design* d = kept(w);
    return d ? pixelsToTwips(d->rect.height(), w.logicalDpiY()) : twipsHeight(w);
}

// moveLeft() keeps the width; QRect::setLeft() would shift the left edge alone and change it.
// setTop() does the same for the height.
void KeptDesign::setLeft(QWidget& w, float twips) {
    if (Design* d = kept(w))
        d->rect.moveLeft(twipsToPixels(twips, w.logicalDpiX()));
    else
        setTwipsLeft(w, twips);
}
void KeptDesign::setTop(QWidget& w, float twips) {
    if (Design* d = kept(w))
        d->rect.moveTop(twipsToPixels(twips, w.logicalDpiY()));
    else
        setTwipsTop(w, twips);
}
void KeptDesign::setWidth(QWidget& w, float twips) {
    if (Design* d = kept(w))
        d->rect.setWidth(twipsToPixels(twips, w.logicalDpiX()));
    else
        setTwipsWidth(w, twips);
}
void KeptDesign::setHeight(QWidget& w, float twips) {
    if (Design* d = kept(w))
        d->rect.setHeight(twipsToPixels(twips, w.logicalDpiY()));
    else
        setTwipsHeight(w, twips);
}

QFont KeptDesign::font(const QWidget& w) const {
    const Design* d = kept(w);
    return d ? d->font : w.font();
}

void KeptDesign::setFont(QWidget& w, const QFont& font) {
    if (Design* d = kept(w))
        d->font = font;
    else
        w.setFont(font);
}

QString KeptDesign::text(const QAbstractButton& b) const {
    const Design* d = kept(b);
    return d ? d->text : b.text();
}

void KeptDesign::setText(QAbstractButton& b, const QString& text) {
    if (Design* d = kept(b))
        d->text = text;
    else
        b.setText(text);
}

} // namespace probe

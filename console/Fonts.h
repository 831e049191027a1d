#pragma once

#include <QFont>
#include <QString>

namespace probe {

// The window design names its fonts as Windows knows them. The names stay on the fonts (a font's
// family() reads "MS Sans Serif" or "Arial"); the faces that draw them on a machine without those
// fonts come from the substitutions below.
inline const QString kSansSerifFont = QStringLiteral("MS Sans Serif");
inline const QString kArialFont = QStringLiteral("Arial");
constexpr double kSmallFontPoints = 8.25;

// Arial: Liberation Sans, drawn to Arial's metrics, so every reading takes the width it was
// designed for. MS Sans Serif at 8.25 pt (11 pixels at 96 DPI): Liberation Sans as well. The
// TrueType successor of MS Sans Serif keeps nearly Arial's widths, so the captions fit the boxes
// laid out for them ("Start @" is 39 pixels bold in a 45-pixel label); DejaVu Sans, fontconfig's
// own choice, is some 15 % wider and cuts "Start @" and "Device#". Nimbus Sans has the same widths
// but a taller line. Installed once; later calls do nothing.
void installFontSubstitutions();

QFont designFont(const QString& family, double points, bool bold);

} // namespace probe

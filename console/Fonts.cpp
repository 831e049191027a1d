/*
 * Builds the window's fonts and registers fallback faces for both design families, tried in list
 * order.
 */
#include "console/Fonts.h"

#include <QStringList>

namespace probe {

void installFontSubstitutions() {
    // The static's initializer runs once, even when several threads call; its value means nothing.
    static const bool installed = [] {
        const QStringList sansFaces{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")};
        QFont::insertSubstitutions(kSansSerifFont, sansFaces);
        QFont::insertSubstitutions(kArialFont, sansFaces);
        return true;
    }();
    (void)installed;
}

QFont designFont(const QString& family, double points, bool bold) {
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace probe

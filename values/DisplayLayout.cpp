/*
 * Turns the window's layout into its settings word and back; the parser compares against the words
 * DisplayLayoutSetting writes, so the two directions cannot drift apart.
 */
#include "values/DisplayLayout.h"

namespace probe {

QString DisplayLayoutSetting(DisplayLayout layout) {
    return layout == DisplayLayout::Lab ? QStringLiteral("lab") : QStringLiteral("classic");
}

std::optional<DisplayLayout> ParseDisplayLayout(const QString& text) {
    // A new layout has to join this list and get its own word above, where anything but Lab reads
    // "classic".
    for (const DisplayLayout layout : {DisplayLayout::Classic, DisplayLayout::Lab})
        if (text.trimmed().compare(DisplayLayoutSetting(layout), Qt::CaseInsensitive) == 0)
            return layout;
    return std::nullopt;
}

QString TakeDisplayLayoutSetting(DisplayLayout& layout, const QString& key, const QString& value) {
    if (key.trimmed().toLower() != QLatin1String("layout"))
        return {};
    const std::optional<DisplayLayout> parsed = ParseDisplayLayout(value);
    if (!parsed)
        return QStringLiteral("[display] layout=%1: not one of classic, lab").arg(value);
    layout = *parsed;
    return {};
}

} // namespace probe

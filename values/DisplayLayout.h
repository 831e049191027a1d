#pragma once

#include <QString>

#include <optional>

namespace probe {

// How the window lays out its panels ([display] layout=): as the window design has it, a window
// of fixed size with panels in columns of five (the default), or the lab view, a window that
// grows to any size with its readings, in as many columns as fit, and a status strip.
enum class DisplayLayout { Classic, Lab };

// The setting's word: "classic" or "lab".
QString DisplayLayoutSetting(DisplayLayout layout);
// The setting read back, in any case; nothing for another word.
std::optional<DisplayLayout> ParseDisplayLayout(const QString& text);

// One key of the [display] group: the value of layout= taken into `layout`, or why not, when it
// names no layout ("[display] layout=big: not one of classic, lab"; `layout` stays). Other keys
// are left alone. Empty when nothing is wrong.
QString TakeDisplayLayoutSetting(DisplayLayout& layout, const QString& key, const QString& value);

} // namespace probe

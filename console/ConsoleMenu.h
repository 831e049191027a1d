#pragma once

#include <QString>

#include <functional>
#include <vector>

class QMenu;

namespace probe {

// One entry of the window's menu: its text and what choosing it does. An entry with children
// opens a submenu instead; one without text is a separator line; one without an action and
// without children shows greyed.
struct MenuEntry {
    QString text;
    std::function<void()> run;
    std::vector<MenuEntry> children;
    QString tip; // shown when the pointer rests on the entry; empty: none
};

// Fills `menu` with the entries, in their order.
void FillMenu(QMenu& menu, const std::vector<MenuEntry>& entries);

} // namespace probe

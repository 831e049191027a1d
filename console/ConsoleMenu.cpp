#include "console/ConsoleMenu.h"

#include <QAction>
#include <QMenu>

namespace probe {

void FillMenu(QMenu& menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        // Texts may carry a probe's identity: an '&' in it is shown, not taken as a shortcut.
        const QString text = QString(entry.text).replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (entry.text.isEmpty()) {
            menu.addSeparator();
        } else if (!entry.children.empty()) {
            FillMenu(*menu.addMenu(text), entry.children);
        } else {
            QAction* action = menu.addAction(text);
            action->setEnabled(static_cast<bool>(entry.run));
            if (entry.run)
                QObject::connect(action, &QAction::triggered, &menu, entry.run);
            if (!entry.tip.isEmpty()) {
                action->setToolTip(entry.tip);
                menu.setToolTipsVisible(true);
            }
        }
    }
}

} // namespace probe

#pragma once

// The windows a test's console shows: its dialogs, boxes and notices, found as the operator sees
// them, on show at the top level.
#include <QApplication>
#include <QList>
#include <QString>
#include <QWidget>

namespace probe::test {

// The top-level windows of kind T on show, and of that object name when one is given.
template <class T> QList<T*> ShownWindows(const QString& name = {}) {
    QList<T*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w);
            t && t->isVisible() && (name.isEmpty() || t->objectName() == name))
            shown << t;
    return shown;
}

// The first of them, or null.
template <class T> T* ShownWindow(const QString& name = {}) {
    return ShownWindows<T>(name).value(0);
}

} // namespace probe::test

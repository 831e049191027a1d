#pragma once

#include "assembly/UiHooks.h"

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace probe::test {

// What the console tells the operator, recorded instead of shown. Port buttons are selected
// through `select` when a window is there (the console's test rigs bind it to the window);
// otherwise the index of a button that exists (0 to 3) is remembered. A program end is counted
// and returns, unless endForReal is set (death tests).
class RecordingUi final : public UiHooks {
  public:
    bool selectOption(int index) override {
        if (select)
            return select(index);
        if (index < 0 || index > 3)
            return false;
        selected = index;
        return true;
    }
    void messageBox(const QString& text, MessageIcon icon) override {
        messages.push_back(text);
        icons.push_back(icon);
    }
    void portMessageBox(const QString& text, const QString& why) override {
        messageBox(text, MessageIcon::Critical);
        reasons.push_back(why);
    }
    void portTrouble(int port, const QString& trouble) override {
        troubles.emplace_back(port, trouble);
    }
    void portLost(const QString& text) override { notices.push_back(text); }
    void notice(const QString& text) override { told.push_back(text); }
    void endProgram() override {
        ++ends;
        if (endForReal)
            std::_Exit(0);
    }

    // Every message, joined: for a readable failure.
    QString all() const { return QStringList(messages.begin(), messages.end()).join('|'); }

    std::function<bool(int)> select;
    int selected = -1;
    std::vector<QString> messages;
    std::vector<MessageIcon> icons;
    std::vector<QString> reasons; // beside each port's box: why its ports did not open
    std::vector<std::pair<int, QString>> troubles; // every opening: port, why it failed or ""
    std::vector<QString> notices;                  // the lost-port notices, which stop nothing
    std::vector<QString> told;                     // notices of the outputs of readings
    int ends = 0;
    bool endForReal = false;
};

} // namespace probe::test

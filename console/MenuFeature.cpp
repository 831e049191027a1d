/*
 * Builds menu entries from what features say of themselves, and output sites that differ only in
 * where a refusal is told.
 */
#include "console/MenuFeature.h"

#include "console/ConsoleAssembly.h"

namespace probe {

MenuEntry EntryOf(MenuFeature& feature) {
    const QString state = feature.state();
    MenuEntry entry{state.isEmpty() ? feature.text()
                                    : QStringLiteral("%1 (%2)").arg(feature.text(), state),
                    {},
                    feature.choices(),
                    // The whole of what the entry summarises.
                    feature.stateInFull() != state ? feature.stateInFull() : QString()};
    // An entry with children gets no action, nor does a separator, whose text is empty.
    if (entry.children.empty() && !entry.text.isEmpty())
        entry.run = [&feature] { feature.open(); };
    return entry;
}

OutputSite SiteTellingInto(ConsoleAssembly& assembly, QString& error) {
    OutputSite site = assembly.outputSite();
    // The site holds a reference to the caller's string, which must outlive every call of refused.
    site.refused = [&error](const QString& why, Refusal) { error = why; };
    return site;
}

OutputSite SiteTellingInANotice(ConsoleAssembly& assembly) {
    OutputSite site = assembly.outputSite();
    site.refused = [&ui = assembly.ui()](const QString& why, Refusal) { ui.notice(why); };
    return site;
}

} // namespace probe

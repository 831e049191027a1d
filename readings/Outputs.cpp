/*
 * Passes each read, scan and program end on to the outputs in m_order, owned and borrowed alike,
 * while m_owned decides which of them are destroyed with the list. An owned output stands in both
 * vectors, so its plain pointer is erased before the object goes.
 */
#include "readings/Outputs.h"

#include <algorithm>

namespace probe {

Outputs::~Outputs() {
    clear();
}

Outputs& Outputs::operator=(Outputs&& other) noexcept {
    // On self-assignment clear() would destroy the very outputs being moved.
    if (this != &other) {
        clear();
        m_order = std::move(other.m_order);
        m_owned = std::move(other.m_owned);
        m_lastScan = std::move(other.m_lastScan);
    }
    return *this;
}

void Outputs::clear() {
    m_order.clear();
    // Popped from the back one by one, because a vector's own clear() promises no order of
    // destruction.
    while (!m_owned.empty())
        m_owned.pop_back();
}

void Outputs::add(ReadingOutput* borrowed) {
    if (!borrowed)
        return;
    m_order.push_back(borrowed);
    if (m_lastScan)
        borrowed->scanEnded(*m_lastScan);
}

void Outputs::add(std::unique_ptr<ReadingOutput> owned) {
    if (!owned)
        return;
    ReadingOutput* added = owned.get();
    m_owned.push_back(std::move(owned));
    add(added);
}

void Outputs::remove(const ReadingOutput* output) {
    if (!output)
        return;
    std::erase(m_order, output);
    std::erase_if(m_owned, [output](const std::unique_ptr<ReadingOutput>& owned) {
        return owned.get() == output;
    });
}

void Outputs::levelRead(const LevelRead& read) {
    for (ReadingOutput* output : m_order)
        output->levelRead(read);
}

void Outputs::scanEnded(const std::vector<ScannedProbe>& probes) {
    m_lastScan = probes;
    for (ReadingOutput* output : m_order)
        output->scanEnded(probes);
}

void Outputs::programEnds() {
    // Forwards, unlike destruction: the publisher ends first, and the watch added after it then
    // picks up what it said.
    for (ReadingOutput* output : m_order)
        output->programEnds();
}

QString Outputs::shortfall() const {
    QStringList all;
    for (const ReadingOutput* output : m_order)
        if (QString s = output->shortfall(); !s.isEmpty())
            all << s;
    return all.join(QLatin1Char('\n'));
}

bool Outputs::destinationGone() const {
    for (const ReadingOutput* output : m_order)
        if (output->destinationGone())
            return true;
    return false;
}

} // namespace probe

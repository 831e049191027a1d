#include "readings/Outputs.h"

#include <algorithm>

namespace probe {

Outputs::~Outputs() {
    clear();
}

Outputs& Outputs::operator=(Outputs&& other) noexcept {
    if (this != &other) {
        clear();
        m_order = std::move(other.m_order);
        m_owned = std::move(other.m_owned);
        m_lastScan = std::move(other.m_lastScan);
        m_retiring = std::move(other.m_retiring);
    }
    return *this;
}

void Outputs::clear() {
    m_order.clear();
    while (!m_owned.empty())
        m_owned.pop_back();
    joinRetired();
}

void Outputs::joinRetired() {
    for (std::thread& end : m_retiring)
        end.join();
    m_retiring.clear();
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

std::shared_future<void> Outputs::retire(const ReadingOutput* output) {
    std::promise<void> gone;
    std::shared_future<void> future = gone.get_future().share();
    const auto owned = std::find_if(
        m_owned.begin(), m_owned.end(),
        [output](const std::unique_ptr<ReadingOutput>& o) { return o.get() == output; });
    if (!output || owned == m_owned.end()) {
        remove(output);
        gone.set_value();
        return future;
    }
    std::erase(m_order, output);
    m_retiring.emplace_back([ending = std::move(*owned), gone = std::move(gone)]() mutable {
        ending->programEnds();
        ending.reset();
        gone.set_value();
    });
    m_owned.erase(owned);
    return future;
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
    for (ReadingOutput* output : m_order)
        output->programEnds();
    // They have been ending meanwhile: the program waits no longer than the slowest of them.
    joinRetired();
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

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
        m_switchedOff = std::move(other.m_switchedOff);
        m_scansRunning = other.m_scansRunning;
    }
    return *this;
}

void Outputs::clear() {
    m_order.clear();
    while (!m_owned.empty())
        m_owned.pop_back();
}

void Outputs::add(ReadingOutput* borrowed) {
    if (!borrowed)
        return;
    m_order.push_back(borrowed);
    if (m_lastScan) {
        borrowed->scanEnded(*m_lastScan);
        for (const int address : m_switchedOff)
            borrowed->pollingSwitched(address, false);
    }
    for (int i = 0; i < m_scansRunning; ++i)
        borrowed->scanStarted();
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
    if (read.status == ReadStatus::Off && !std::ranges::count(m_switchedOff, read.address))
        m_switchedOff.push_back(read.address);
    for (ReadingOutput* output : m_order)
        output->levelRead(read);
}

void Outputs::scanStarted() {
    ++m_scansRunning;
    for (ReadingOutput* output : m_order)
        output->scanStarted();
}

void Outputs::scanEnded(const std::vector<ScannedProbe>& probes) {
    m_lastScan = probes;
    m_switchedOff.clear();
    m_scansRunning = std::max(0, m_scansRunning - 1);
    for (ReadingOutput* output : m_order)
        output->scanEnded(probes);
}

void Outputs::pollingSwitched(int address, bool on) {
    std::erase(m_switchedOff, address);
    if (!on)
        m_switchedOff.push_back(address);
    for (ReadingOutput* output : m_order)
        output->pollingSwitched(address, on);
}

void Outputs::programEnds() {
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

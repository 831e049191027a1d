/*
 * Passes each read and scan event on to a list of outputs, and keeps enough scan state to bring a
 * latecomer up to date. m_order holds the pointers that are called, m_owned the lifetimes, so
 * removing an owned output must touch both. No lock guards these members; a thread begun by
 * retire() works only on the output and promise moved into it.
 */
#include "readings/Outputs.h"

#include <algorithm>

namespace probe {

Outputs::~Outputs() {
    clear();
}

Outputs& Outputs::operator=(Outputs&& other) noexcept {
    if (this != &other) {
        // Ends what this object held first: assigning over m_retiring with a joinable thread in it
        // would terminate the program.
        clear();
        m_order = std::move(other.m_order);
        m_owned = std::move(other.m_owned);
        m_lastScan = std::move(other.m_lastScan);
        m_switchedOff = std::move(other.m_switchedOff);
        m_scansRunning = other.m_scansRunning;
        m_retiring = std::move(other.m_retiring);
    }
    return *this;
}

void Outputs::clear() {
    // The call list empties first, so it never points at a destroyed output.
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
    if (m_lastScan) {
        borrowed->scanEnded(*m_lastScan);
        for (const int address : m_switchedOff)
            borrowed->pollingSwitched(address, false);
    }
    // Replayed after the last scan's result, so the ends still to come find their starts: with two
    // nested scans running, the newcomer gets two.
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

std::shared_future<void> Outputs::retire(const ReadingOutput* output) {
    std::promise<void> gone;
    std::shared_future<void> future = gone.get_future().share();
    const auto owned = std::find_if(
        m_owned.begin(), m_owned.end(),
        [output](const std::unique_ptr<ReadingOutput>& o) { return o.get() == output; });
    // Null or a borrowed output has no end to wait for, so the future is ready on return.
    if (!output || owned == m_owned.end()) {
        remove(output);
        gone.set_value();
        return future;
    }
    std::erase(m_order, output);
    // The promise is kept only after the reset, so a ready future means the destructor has run.
    m_retiring.emplace_back([ending = std::move(*owned), gone = std::move(gone)]() mutable {
        ending->programEnds();
        ending.reset();
        gone.set_value();
    });
    m_owned.erase(owned);
    return future;
}

void Outputs::levelRead(const LevelRead& read) {
    // A read that ends Off is itself the switching-off; it is noted here, once per address, for
    // outputs added later.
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
    // An end without a start leaves the count at 0.
    m_scansRunning = std::max(0, m_scansRunning - 1);
    for (ReadingOutput* output : m_order)
        output->scanEnded(probes);
}

void Outputs::pollingSwitched(int address, bool on) {
    // Erasing first keeps an address from standing twice: with 3 and 5 off, switching 3 off again
    // gives 5, 3.
    std::erase(m_switchedOff, address);
    if (!on)
        m_switchedOff.push_back(address);
    for (ReadingOutput* output : m_order)
        output->pollingSwitched(address, on);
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

/*
 * Keeps one state under a mutex and hands out copies, so a reader never sees a setter's change
 * half made. Each setter writes inside its lock and raises the version after it; two setter calls
 * are two changes, and a read between them sees the first alone.
 */
#include "readings/TestContext.h"

#include <algorithm>

namespace probe {

void TestContext::setFrequency(std::optional<double> hz) {
    {
        std::lock_guard lock(m_mutex);
        m_state.frequencyHz = hz;
    }
    // Raised after the write, so whoever sees the new version finds this change in state().
    // Setting an equal value counts too.
    changed();
}

void TestContext::setPolarisation(Polarisation polarisation) {
    {
        std::lock_guard lock(m_mutex);
        m_state.polarisation = polarisation;
    }
    changed();
}

void TestContext::setForwardPower(ForwardPower forward) {
    {
        std::lock_guard lock(m_mutex);
        m_state.forward = forward;
    }
    changed();
}

void TestContext::setPoint(const PointLabel& point) {
    {
        std::lock_guard lock(m_mutex);
        m_state.points.fill(point);
    }
    changed();
}

void TestContext::setPoint(const PointLabel& point, std::span<const int> addresses) {
    {
        std::lock_guard lock(m_mutex);
        for (const int a : addresses)
            if (a >= 0 && a < kAddresses)
                m_state.points[static_cast<std::size_t>(a)] = point;
    }
    changed();
}

void TestContext::clear() {
    {
        std::lock_guard lock(m_mutex);
        m_state = {};
    }
    changed();
}

TestContext::State TestContext::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

ReadContext TestContext::current(int address) {
    ReadContext context;
    std::lock_guard lock(m_mutex);
    context.frequencyHz = m_state.frequencyHz;
    context.polarisation = m_state.polarisation;
    context.forward = m_state.forward;
    // An address outside 0 to 99 still gets the shared values; its point stays as ReadContext
    // starts it.
    if (address >= 0 && address < kAddresses)
        context.point = m_state.points[static_cast<std::size_t>(address)];
    return context;
}

PointLabel PointLabelOf(const QString& text) {
    PointLabel point{};
    // Latin-1 gives one byte per QChar, so the cut bounds the copy below to kPointLength bytes.
    const QByteArray latin = text.left(qsizetype(kPointLength)).toLatin1();
    std::copy(latin.begin(), latin.end(), point.begin());
    return point;
}

} // namespace probe

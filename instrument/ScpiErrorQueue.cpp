/*
 * Keeps pending errors in a deque, adding at the back and taking from the front.
 */
#include "instrument/ScpiErrorQueue.h"

namespace probe {

void ScpiErrorQueue::push(const ScpiError& error) {
    if (m_errors.size() < kCapacity)
        m_errors.push_back(error);
    else
        m_errors.back() = MakeScpiError(ScpiCode::QueueOverflow);
}

ScpiError ScpiErrorQueue::take() {
    // front() on an empty deque is undefined, so emptiness is answered first.
    if (m_errors.empty())
        return MakeScpiError(ScpiCode::NoError);
    ScpiError oldest = std::move(m_errors.front());
    m_errors.pop_front();
    return oldest;
}

} // namespace probe

/*
 * Hands out the stored wait, then doubles it: 1, 2, 4, 8, 16, 30.
 */
#include "mqtt/MqttBackoff.h"

#include <algorithm>

namespace probe {

std::chrono::seconds MqttBackoff::next() {
    const std::chrono::seconds wait = m_next;
    m_next = std::min(m_next * 2, kLongest);
    return wait;
}

} // namespace probe

#pragma once

#include <cstdint>

namespace probe {

// One of a client's SCPI status registers (OPERation, QUEStionable): the condition as it stands,
// the event register that latches every condition bit that has set since it was last read (the
// positive transitions, SCPI's default filter), and the enable mask that says which events its
// summary bit in the status byte reports.
class ScpiStatusRegister {
  public:
    // The largest enable mask: bit 15 is never used.
    static constexpr int kLargestMask = 32767;

    // The condition now, and the bits that set in since the last look though they may have
    // cleared again (the board counts them).
    void observe(int condition, int setMeanwhile) {
        m_event |= (condition & ~m_condition) | setMeanwhile;
        m_condition = condition;
    }
    int condition() const { return m_condition; }
    // The event register, read and cleared.
    int takeEvent() {
        const int event = m_event;
        m_event = 0;
        return event;
    }
    int enable() const { return m_enable; }
    void setEnable(int mask) { m_enable = mask & kLargestMask; }
    // Whether an enabled event is latched: its bit in the status byte.
    bool summary() const { return (m_event & m_enable) != 0; }
    void clearEvent() { m_event = 0; }

  private:
    int m_condition = 0;
    int m_event = 0;
    int m_enable = 0;
};

} // namespace probe

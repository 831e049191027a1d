#pragma once

#include "console/Devices.h"
#include "readings/LevelRead.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>

namespace probe {

class Form1;

// The lamps' words: what each lamp's colour says, in words, for the operator who cannot tell its
// red from its green ("asking", "good read at 10:41:07", "failed read, 2 in a row", "switched off
// after 4 failed reads"). They are the lamp's tooltip; screen readers hear them through the
// panel's accessible texts (PanelAccessibility.h), which read them back from there.
//
// The polling loop pays next to nothing for them: the tooltip string is set twice a read
// ("asking", then how the read ended), a good read's time is put into words at most once a
// second, and nothing is repainted.
class LampWords final : public ReadingOutput {
  public:
    LampWords(Form1& form, const ConsoleState& state) : m_form(form), m_state(state) {}

    // The lamp of panel `slot` turned green: its probe is being asked.
    void asking(int slot);
    // The lamp of the read's panel, if one shows its address, says how the read ended.
    void levelRead(const LevelRead& read) override;
    // A probe that its failed reads switch off is switched on again this long after (zero:
    // never), and its words say when: "switched off after 4 failed reads; on again at 10:42:07".
    void setRetryOff(std::chrono::seconds after) { m_retryOff = after; }

  private:
    // The words of each lamp's latest good second, made once: the clock is put into words at
    // most once a second.
    struct GoodWords {
        std::int64_t second = 0;
        QString words;
    };

    Form1& m_form;
    const ConsoleState& m_state;
    std::array<GoodWords, kPanels> m_good{};
    std::chrono::seconds m_retryOff{0};
};

} // namespace probe

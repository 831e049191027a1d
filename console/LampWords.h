#pragma once

#include "console/Devices.h"
#include "readings/Corrections.h"
#include "readings/LevelRead.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace probe {

class Form1;

// The lamps' words: what each lamp's colour says, in words, for the operator who cannot tell its
// red from its green ("asking", "good read at 10:41:07", "failed read, 2 in a row", "switched off
// after 4 failed reads"). They are the lamp's tooltip; screen readers hear them through the
// panel's accessible texts (PanelAccessibility.h), which read them back from there.
//
// With correction tables, a good read that its probe's table could not correct says why
// ("good read at 10:41:07, uncal: no frequency set"), and the reading field says what the table
// did in its tooltip ("+2.184 dB at 200 MHz, certificate 2026-1187"), its caption in italics
// while the reading is uncalibrated.
//
// The polling loop pays next to nothing for them: the tooltip string is set twice a read
// ("asking", then how the read ended), a good read's time is put into words at most once a
// second, the field's words are set only when they change, and nothing is repainted.
class LampWords final : public ReadingOutput {
  public:
    LampWords(Form1& form, const ConsoleState& state) : m_form(form), m_state(state) {}

    // The tables whose work the reading fields tell; none: no field has words.
    void setCorrections(Corrections* corrections) { m_corrections = corrections; }

    // The lamp of panel `slot` turned green: its probe is being asked.
    void asking(int slot);
    // The lamp of the read's panel, if one shows its address, says how the read ended.
    void levelRead(const LevelRead& read) override;
    // The panels show other probes now: no field keeps the words of the probe it showed.
    void scanEnded(const std::vector<ScannedProbe>& probes) override;
    // A probe that its failed reads switch off is switched on again this long after (zero:
    // never), and its words say when: "switched off after 4 failed reads; on again at 10:42:07".
    void setRetryOff(std::chrono::seconds after) { m_retryOff = after; }

  private:
    void tellField(int slot, const LevelRead& read);

    // The words of each lamp's latest good second, made once: the clock is put into words at
    // most once a second.
    struct GoodWords {
        std::int64_t second = 0;
        QString words;
    };

    // What a reading field says now.
    struct FieldWords {
        QString words;
        bool marked = false;
    };

    Form1& m_form;
    const ConsoleState& m_state;
    Corrections* m_corrections = nullptr;
    std::array<GoodWords, kPanels> m_good{};
    std::array<FieldWords, kPanels> m_field{};
    std::chrono::seconds m_retryOff{0};
};

} // namespace probe

#pragma once

#include "sim/Chamber.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace probesim {

// One client's conversation with the simulated chamber's instruments, in SCPI: lines in, reply
// lines out. The generator, the meter and the amplifier follow the idioms of bench instruments
// (IEEE 488.2 common commands, the SOURce, OUTPut and MEASure subsystems of SCPI-99, long and
// short forms in any case, optional nodes in brackets, units after numbers); the chamber's own
// commands (ANTenna, PROBe) are the simulator's. Each client has an error queue of its own.
//
//   *IDN? *RST *CLS *OPC? *OPC *WAI SYSTem:ERRor[:NEXT]?
//   [SOURce:]FREQuency[:CW] <Hz>[HZ|KHZ|MHZ|GHZ]     and ? (Hz)
//   [SOURce:]POWer[:LEVel][:IMMediate][:AMPLitude] <dBm>[DBM]   and ? (dBm)
//   OUTPut[:STATe] ON|OFF|1|0                        and ? (1 or 0)
//   MEASure[:SCALar]:POWer[:FORWard]?                the forward power, dBm
//   AMPLifier:LIMit?  AMPLifier:GAIN?                the amplifier's most output (dBm), its gain
//   ANTenna:POLarization HORizontal|VERTical         and ? (HOR or VERT)
//   PROBe:POINt "<A1..D4>"[,(@list)]                 where probes stand (every one without list)
//   PROBe:POINt? [(@list)]                           "A1","B2",...
//   PROBe:CATalog?                                   the chamber's probes, (@1,2,3)
//
// Commands on one line go apart by ";", each from the root (a leading ":" is allowed); the
// replies of the queries among them come back on one line, apart by ";".
class ChamberScpi {
  public:
    ChamberScpi(Chamber& chamber, std::string identity); // identity: the *IDN? reply

    // A line without its line end; the reply line without its end, empty when nothing was asked.
    std::string handleLine(std::string_view line);

    std::size_t errorCount() const { return m_errors.size(); }

  private:
    struct Error {
        int code;
        std::string text;
    };
    static constexpr std::size_t kQueueLength = 10;

    // False with the error queued when it cannot be done.
    bool handleCommand(std::string_view command, std::vector<std::string>& replies);
    void pushError(int code, std::string_view text, std::string_view detail = {});

    Chamber& m_chamber;
    const std::string m_identity;
    std::deque<Error> m_errors;
};

} // namespace probesim

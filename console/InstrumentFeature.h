#pragma once

#include "console/MenuFeature.h"
#include "console/MenuSettings.h"
#include "values/ScpiAllow.h"
#include "values/ScpiListen.h"

#include <optional>

namespace probe {

class ConsoleAssembly;
class InstrumentDialog;
class ScpiServer;

// Instrument (SCPI)...: starts the instrument server where the dialog says, in place of the one
// that runs (one already there with the same place and clients keeps them), and stops it; the
// menu and the dialog say where it listens and how many clients it has. What Start used is saved
// ([scpi]); Stop takes the place out. Once the window shows, a server that the program started
// beyond loopback is told in a notice: whoever reaches the machine there can read the probes.
class InstrumentFeature final : public MenuFeature {
  public:
    // `emptyListen`: where an empty field listens (127.0.0.1:5025, this machine only).
    InstrumentFeature(ConsoleAssembly& assembly, MenuSettings& settings,
                      ScpiListen emptyListen = ScpiListen());

    QString text() const override { return QStringLiteral("Instrument (SCPI)..."); }
    QString state() const override;
    void open() override;
    QString aboutLine() const override { return instrumentText(); }
    // "SCPI 127.0.0.1:5025, 2 clients" or "SCPI off".
    QString stripText() const override;
    void windowShown() override { noticeOpenInstrument(); }

  private:
    ScpiServer* server() const;
    // "Listening on 127.0.0.1:5025, 2 clients" or "Not listening".
    QString instrumentText() const;
    void noticeOpenInstrument();
    void start(InstrumentDialog& dialog);
    void stop();
    void save(const std::optional<ScpiListen>& listen, const ScpiAllowList& allow);

    ConsoleAssembly& m_assembly;
    MenuSettings& m_settings;
    ScpiListen m_emptyListen;
};

} // namespace probe

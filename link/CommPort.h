#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace probe {

// Run-time error numbers of the serial port. Port opening tells the first two apart; every other
// failure carries a number of its own and is treated alike.
enum CommErrorNumber : int {
    kPortNotAvailable = 68,    // the device is missing, busy or refuses us
    kPortNumberNotValid = 380, // a port number outside 1 to 9
    kPortAlreadyOpen = 8005,   // CommPort set while a port is open
    kSettingsNotValid = 8010,  // Settings text that is not "baud,parity,data,stop"
};

class CommError : public std::runtime_error {
  public:
    CommError(int number, const QString& what)
        : std::runtime_error(what.toStdString()), m_number(number) {}
    int number() const { return m_number; }

  private:
    int m_number;
};

// The serial port control: the few operations the console uses, plus a wait for input with a
// timeout so that reply collection can sleep instead of spinning. Serial text is bytes: every byte
// received is one character and every character sent leaves as one byte.
//
// On a port that is not open, Output does nothing, Input gives nothing and InBufferCount is 0.
// A port that fails while open (the device vanished, a read or write error) closes itself and
// remembers that it was lost, so that nothing of a later query waits on a dead line.
class CommPort {
  public:
    virtual ~CommPort() = default;

    virtual void
    setCommPort(std::int16_t port) = 0; // throws 380 below 1 or above 9, 8005 while open
    virtual std::int16_t commPort() const = 0;
    virtual void setSettings(const QString& settings) = 0; // throws 8010 on a malformed text
    // Opening throws 68; its text names the device and what is wrong with it, for the operator.
    virtual void setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    // What the operator should know about the port just opened (a USB adapter that holds
    // replies back); empty when all is well.
    virtual QString openAdvice() const { return {}; }

    virtual void output(const QByteArray& text) = 0;
    virtual QByteArray input() = 0;
    virtual int inBufferCount() = 0;

    // Blocks until input waits or the timeout has passed; true when input waits.
    virtual bool waitForInput(std::chrono::nanoseconds timeout) = 0;

    // True once after the open port failed and closed itself; reading it clears it.
    virtual bool takeLost() = 0;

    // Called when the open port fails and closes itself, also between queries, when only the
    // event loop watches it. takeLost() still reports the loss afterwards.
    virtual void setLostHandler(std::function<void()> handler) = 0;
};

} // namespace probe

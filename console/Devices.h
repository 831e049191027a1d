#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace probe {

// Booleans of the device table are 16-bit: true is -1, false 0, and any non-zero value is true.
inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

// A fixed-length text field: assigned left-aligned, padded with spaces and cut at its length.
QByteArray FixedText(const QByteArray& text, qsizetype length);

inline constexpr qsizetype kUnitLength = 5;
inline constexpr qsizetype kIdentLength = 32;

// One bus address: whether it is polled, the panel that shows it, its failed reads in a row, the
// unit shown after its reading and its identity reply.
struct DeviceRec {
    std::int16_t Polling = kFalse;
    std::int16_t Slot = 0;
    std::int16_t FailCount = 0;
    QByteArray Unit = FixedText({}, kUnitLength);
    QByteArray Ident = FixedText({}, kIdentLength);
};

inline constexpr int kDeviceEntries = 101; // bus addresses 0 to 100; 0 is never scanned
inline constexpr int kPanels = 42;         // device panels 0 to 41; panel 0 is the template

// A Slot that names a panel (-1: none).
inline bool IsPanel(int slot) {
    return slot >= 0 && slot < kPanels;
}

// What the scan, the polling loop and the meter switches share. The window owns it.
struct ConsoleState {
    std::array<DeviceRec, kDeviceEntries> Devices{};
    std::int16_t StartAddr = 0;
    std::int16_t StopAddr = 0;
    QByteArray AddrPrefix = "#00";
    std::int16_t DefaultPort = 0;
};

} // namespace probe

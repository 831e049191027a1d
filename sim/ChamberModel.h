#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace probesim {

// The simulated chamber: an antenna 3 m in front of the uniform field area, fed by a signal
// generator through an amplifier, with a forward-power meter on the amplifier's output. Pure
// functions of frequency, polarisation, point and power; the state (what the generator is set
// to, where each probe stands) lives in Chamber.
//
// The uniform field area is a vertical 1.5 m square, its bottom edge 0.8 m above the floor, with
// 16 points 0.5 m apart: A1 to D4, row A the lowest, columns 1 to 4 from left to right.
inline constexpr int kUfaRows = 4;
inline constexpr int kUfaColumns = 4;
inline constexpr int kUfaPoints = kUfaRows * kUfaColumns;

enum class Polarisation { Horizontal, Vertical };

// "H" or "V", as a recording writes it.
std::string_view polarisationLetter(Polarisation polarisation);

// Point 0 is "A1", 3 "A4", 4 "B1", 15 "D4".
std::string pointName(int point);
// "A1" to "D4", either case; nothing for anything else.
std::optional<int> pointFromName(std::string_view name);

// 80 MHz, then 1 % steps while below 1 GHz, then 1 GHz: the 255 frequencies of an 80 MHz to
// 1 GHz calibration, each rounded to a whole hertz (what a generator is set to).
std::vector<double> calibrationFrequencies();

// The field at a point against the field the coupling alone gives, in dB: the antenna's beam,
// the reflections of the floor and of one side wall (smooth ripples against frequency that make
// some points weak), and a few narrow chamber resonances at frequencies of the list above that
// pull several points down at once (each makes that one frequency a concession or a failure).
double patternDb(int point, double frequencyHz, Polarisation polarisation);

// The field a forward power gives where the pattern is 0 dB: 20 log10(E / 1 V/m) for 1 W.
double couplingDb(double frequencyHz);

// The field at a point for a forward power (the chamber is linear: E grows with the root of P).
double fieldVm(int point, double frequencyHz, Polarisation polarisation, double forwardDbm);
// The forward power that makes `fieldVm` at the point: what a constant-field calibration finds.
double forwardForFieldDbm(int point, double frequencyHz, Polarisation polarisation, double fieldVm);

// The amplifier: a gain that falls slowly with frequency, and a soft limit. Its output (the
// forward power) approaches kAmplifierLimitDbm and never exceeds it; well below the limit it is
// the generator's level plus the gain.
inline constexpr double kAmplifierLimitDbm = 53.0; // 200 W
double amplifierGainDb(double frequencyHz);
double forwardDbm(double levelDbm, double frequencyHz);
// The generator level that gives a forward power below the limit: the inverse of forwardDbm.
double levelForForwardDbm(double forwardDbm, double frequencyHz);

// What the power meter reads: the forward power and its own floor (all it reads with the
// generator's output off).
inline constexpr double kMeterFloorDbm = -60.0;
double powerMeterDbm(double forwardDbm);
// What a probe reads with no field: its own floor, in V/m.
inline constexpr double kProbeFloorVm = 0.02;

// A probe's own error in dB, from its identity: the same identity always reads the same amount
// high or low, within +-kMostProbeBiasDb.
inline constexpr double kMostProbeBiasDb = 0.3;
double probeBiasDb(std::string_view identity);

// What a probe with that bias reads in a field: the field, its bias, and its floor.
double probeReadingVm(double fieldVm, double biasDb);

} // namespace probesim

#include "sim/ChamberModel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

namespace probesim {

namespace {

constexpr double kLowestHz = 80e6;
constexpr double kHighestHz = 1e9;
constexpr double kSpeedOfLight = 299'792'458.0; // m/s

// Where things stand, in metres: the antenna's height and distance, the wall that reflects.
constexpr double kAntennaHeight = 1.55; // the middle of the area
constexpr double kDistance = 3.0;
constexpr double kWallOffset = 2.2; // from the antenna's axis, to the right
constexpr double kLowestRow = 0.8;
constexpr double kGridStep = 0.5;
constexpr double kHalfWidth = 0.75;

// A chamber resonance: at the k-th calibration frequency, a mode that pulls the points its
// shape covers down by up to `depthDb`. Its width is that frequency / (2 Q), so the next
// frequency of a 1 % list, 6 widths away, keeps less than 3 % of it.
struct Resonance {
    int index; // in calibrationFrequencies()
    Polarisation polarisation;
    double depthDb;
    double kx, ky, phase; // the mode's shape: ((1 + cos(pi (kx x + ky y) + phase)) / 2)^3
};
constexpr double kResonanceQ = 300;

// Chosen so that every calibration frequency's verdict stands at least 1.5 dB from a boundary
// (6 and 10 dB, and the amplifier's limit): horizontal has five concessions and a failure,
// vertical three concessions and one point that the amplifier cannot bring to 18 V/m.
constexpr Resonance kResonances[] = {
    {9, Polarisation::Horizontal, 8, 0.4, 0.8, 2.75},
    {27, Polarisation::Vertical, 8, 0.2, 0.9, 3.75},
    {42, Polarisation::Horizontal, 8, 0.3, 1.0, 3.25},
    {83, Polarisation::Vertical, 8, 0.2, 1.2, 5.0},
    {97, Polarisation::Horizontal, 10, 0.5, 1.5, 0.75},
    {121, Polarisation::Horizontal, 24, 0.2, 0.5, 1.5},
    {150, Polarisation::Horizontal, 8, 0.2, 0.6, 4.5},
    {180, Polarisation::Vertical, 7, 0.4, 0.8, 2.25},
    {207, Polarisation::Horizontal, 9, 0.3, 1.6, 5.0},
    {233, Polarisation::Vertical, 24, 0.2, 0.2, 2.25},
};

// How far up the band a frequency is: 0 at 80 MHz, 1 at 1 GHz (and 0 below 80 MHz, where the
// chamber behaves as at 80 MHz but for the phases).
double bandShare(double frequencyHz) {
    return std::log(std::max(frequencyHz, kLowestHz) / kLowestHz) /
           std::log(kHighestHz / kLowestHz);
}

double smoothPatternDb(int point, double frequencyHz, Polarisation polarisation) {
    const double x = -kHalfWidth + kGridStep * (point % kUfaColumns);
    const double h = kLowestRow + kGridStep * (point / kUfaColumns);
    const double xn = x / kHalfWidth;
    const double yn = (h - kAntennaHeight) / kHalfWidth;
    const double share = bandShare(frequencyHz);
    const double low = std::max(frequencyHz, kLowestHz);
    const bool horizontal = polarisation == Polarisation::Horizontal;
    // The beam narrows with frequency, more in the plane of the electric field.
    const double taperX = horizontal ? 1.0 + 1.5 * share : 0.6 + share;
    const double taperY = horizontal ? 0.6 + share : 1.0 + 1.5 * share;
    // The absorbers reflect less as the frequency rises; the floor reflects vertical more.
    const double floorReflection =
        horizontal ? 0.30 * std::sqrt(kLowestHz / low) : 0.45 * std::pow(kLowestHz / low, 0.4);
    const double wallReflection = (horizontal ? 0.20 : 0.12) * std::sqrt(kLowestHz / low);
    // A slight squint of the antenna keeps the left and right columns apart.
    const double taperDb = -(taperX * xn * xn + taperY * yn * yn) + 0.3 * xn;

    const double k = 2 * std::numbers::pi * frequencyHz / kSpeedOfLight;
    const double direct = std::hypot(kDistance, h - kAntennaHeight);
    const double viaFloor = std::hypot(kDistance, h + kAntennaHeight);
    const double viaWall = std::hypot(kDistance, 2 * kWallOffset - x);
    using std::complex;
    const complex<double> i{0, 1};
    const complex<double> sum =
        1 / direct - floorReflection * std::exp(-i * k * (viaFloor - direct)) / viaFloor -
        wallReflection * std::exp(-i * k * (viaWall - direct)) / viaWall;
    return taperDb + 20 * std::log10(std::abs(sum) * kDistance);
}

double resonancesDb(int point, double frequencyHz, Polarisation polarisation) {
    static const std::vector<double> frequencies = calibrationFrequencies();
    const double xn = (-kHalfWidth + kGridStep * (point % kUfaColumns)) / kHalfWidth;
    const double yn =
        (kLowestRow + kGridStep * (point / kUfaColumns) - kAntennaHeight) / kHalfWidth;
    double db = 0;
    for (const Resonance& r : kResonances) {
        if (r.polarisation != polarisation)
            continue;
        const double centre = frequencies[static_cast<std::size_t>(r.index)];
        const double width = centre / (2 * kResonanceQ);
        const double detuned = (frequencyHz - centre) / width;
        const double shape =
            (1 + std::cos(std::numbers::pi * (r.kx * xn + r.ky * yn) + r.phase)) / 2;
        db -= r.depthDb * shape * shape * shape / (1 + detuned * detuned);
    }
    return db;
}

double dbmToWatts(double dbm) {
    return std::pow(10.0, (dbm - 30) / 10);
}

// The amplifier's soft limit: the smaller of its linear output and its limit, rounded off over
// about kKnee dB.
constexpr double kKnee = 1.5;

} // namespace

std::string_view polarisationLetter(Polarisation polarisation) {
    return polarisation == Polarisation::Horizontal ? "H" : "V";
}

std::string pointName(int point) {
    return std::string{static_cast<char>('A' + point / kUfaColumns),
                       static_cast<char>('1' + point % kUfaColumns)};
}

std::optional<int> pointFromName(std::string_view name) {
    if (name.size() != 2)
        return std::nullopt;
    const char row = static_cast<char>(name[0] & ~0x20); // upper case
    const char column = name[1];
    if (row < 'A' || row >= 'A' + kUfaRows || column < '1' || column >= '1' + kUfaColumns)
        return std::nullopt;
    return (row - 'A') * kUfaColumns + (column - '1');
}

std::vector<double> calibrationFrequencies() {
    std::vector<double> list;
    for (int k = 0;; ++k) {
        const double f = std::round(kLowestHz * std::pow(1.01, k));
        if (f >= kHighestHz)
            break;
        list.push_back(f);
    }
    list.push_back(kHighestHz);
    return list;
}

double patternDb(int point, double frequencyHz, Polarisation polarisation) {
    return smoothPatternDb(point, frequencyHz, polarisation) +
           resonancesDb(point, frequencyHz, polarisation);
}

double couplingDb(double frequencyHz) {
    return 14 + 2 * bandShare(frequencyHz);
}

double fieldVm(int point, double frequencyHz, Polarisation polarisation, double forwardDbm) {
    const double db = couplingDb(frequencyHz) + patternDb(point, frequencyHz, polarisation);
    return std::sqrt(dbmToWatts(forwardDbm)) * std::pow(10.0, db / 20);
}

double forwardForFieldDbm(int point, double frequencyHz, Polarisation polarisation,
                          double fieldVm) {
    return 20 * std::log10(fieldVm) + 30 - couplingDb(frequencyHz) -
           patternDb(point, frequencyHz, polarisation);
}

double amplifierGainDb(double frequencyHz) {
    return 50 - 1.5 * bandShare(frequencyHz) +
           0.8 * std::sin(6 * std::numbers::pi * std::log10(frequencyHz / kLowestHz));
}

double forwardDbm(double levelDbm, double frequencyHz) {
    const double linear = levelDbm + amplifierGainDb(frequencyHz);
    return kAmplifierLimitDbm - kKnee * std::log1p(std::exp((kAmplifierLimitDbm - linear) / kKnee));
}

double levelForForwardDbm(double forwardDbm, double frequencyHz) {
    const double linear = kAmplifierLimitDbm -
                          kKnee * std::log(std::expm1((kAmplifierLimitDbm - forwardDbm) / kKnee));
    return linear - amplifierGainDb(frequencyHz);
}

double powerMeterDbm(double forwardDbm) {
    return 10 * std::log10(std::pow(10.0, forwardDbm / 10) + std::pow(10.0, kMeterFloorDbm / 10));
}

double probeBiasDb(std::string_view identity) {
    // FNV-1a: a fixed spread of the identities, the same on every machine.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : identity) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return kMostProbeBiasDb * (static_cast<double>(hash % 2001) / 1000 - 1);
}

double probeReadingVm(double fieldVm, double biasDb) {
    return std::hypot(fieldVm * std::pow(10.0, biasDb / 20), kProbeFloorVm);
}

} // namespace probesim

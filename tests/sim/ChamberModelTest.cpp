// The simulated chamber's model: points, frequencies, the field pattern, the amplifier and the
// probes' bias. The expected values were computed apart, by a separate implementation of the
// same formulas: chamber_model_reference.py beside this file prints them.
#include "sim/ChamberModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace probesim;

namespace {

TEST(ChamberPoints, AreA1ToD4RowByRowFromTheFloorUp) {
    struct Case {
        const char* name;
        int point;
        const char* written;
    };
    const Case table[] = {{"A1", 0, "A1"},  {"A4", 3, "A4"},  {"B1", 4, "B1"}, {"C3", 10, "C3"},
                          {"D4", 15, "D4"}, {"d4", 15, "D4"}, {"b2", 5, "B2"}};
    for (const Case& c : table) {
        EXPECT_EQ(pointFromName(c.name), c.point) << c.name;
        EXPECT_EQ(pointName(c.point), c.written);
    }
    for (const char* bad : {"", "A", "A0", "A5", "E1", "@1", "A10", "1A", " A1"})
        EXPECT_EQ(pointFromName(bad), std::nullopt) << bad;
}

TEST(ChamberFrequencies, StepByOnePercentFrom80MHzTo1GHz) {
    const std::vector<double> f = calibrationFrequencies();
    ASSERT_EQ(f.size(), 255u);
    EXPECT_EQ(f[0], 80e6);
    EXPECT_EQ(f[1], 80.8e6);
    EXPECT_EQ(f[2], 81.608e6);
    EXPECT_EQ(f[253], 991739370);
    EXPECT_EQ(f[254], 1e9);
    for (std::size_t k = 1; k < f.size(); ++k) {
        EXPECT_GT(f[k], f[k - 1]);
        EXPECT_LE(f[k], f[k - 1] * 1.01 + 1) << k; // at most 1 %, to the hertz it is rounded to
        EXPECT_EQ(f[k], std::round(f[k])) << k;
    }
}

struct PatternCase {
    const char* point;
    double frequencyHz;
    Polarisation polarisation;
    double db;
};

TEST(ChamberPattern, GivesTheFieldOfTheBeamTheReflectionsAndTheResonances) {
    constexpr auto H = Polarisation::Horizontal;
    constexpr auto V = Polarisation::Vertical;
    const PatternCase table[] = {
        {"A1", 80e6, H, -2.970718545},       // the low corner, at the band's bottom
        {"C2", 150e6, V, -0.121414666},      // near the middle
        {"D4", 1e9, H, -4.218374457},        // the high corner, the beam at its narrowest
        {"B3", 433.92e6, V, 0.452453977},    // between the list's frequencies
        {"A1", 266671261, H, -18.679668115}, // the failing resonance, at its centre
        {"A1", 269337974, H, -2.682960222},  // the next frequency of the list: barely touched
        {"B3", 87494822, H, 1.351044371},    // a concession's resonance leaves B3 strong
        {"A1", 812774516, V, -16.823905507}, // the point the amplifier cannot bring to 18 V/m
        {"D1", 2.5e9, V, -6.204419732},      // above the list the model goes on
    };
    for (const PatternCase& c : table)
        EXPECT_NEAR(patternDb(*pointFromName(c.point), c.frequencyHz, c.polarisation), c.db, 1e-6)
            << c.point << " " << c.frequencyHz;
}

TEST(ChamberField, GrowsWithTheRootOfTheForwardPowerAndInvertsToIt) {
    for (const double f : {80e6, 266671261.0, 1e9})
        for (const int point : {0, 6, 15}) {
            const auto H = Polarisation::Horizontal;
            EXPECT_NEAR(20 * std::log10(fieldVm(point, f, H, 40) / fieldVm(point, f, H, 30)), 10,
                        1e-9);
            EXPECT_NEAR(forwardForFieldDbm(point, f, H, fieldVm(point, f, H, 37.5)), 37.5, 1e-9);
        }
    // 1 W where the pattern is 0 dB gives the coupling: 14 dB(V/m) at 80 MHz, 16 at 1 GHz.
    EXPECT_DOUBLE_EQ(couplingDb(80e6), 14);
    EXPECT_DOUBLE_EQ(couplingDb(1e9), 16);
}

TEST(ChamberAmplifier, IsLinearWellBelowItsLimitAndNeverPassesIt) {
    struct Case {
        double levelDbm, frequencyHz, forwardDbm, gainDb;
    };
    const Case table[] = {
        {-30, 80e6, 20.000000000, 50.000000000},   {0, 300e6, 48.357779973, 48.427291177},
        {3, 1e9, 51.553744831, 49.273945794},      {13, 150e6, 52.996032646, 48.900697363},
        {-130, 80e6, -80.000000000, 50.000000000},
    };
    for (const Case& c : table) {
        EXPECT_NEAR(amplifierGainDb(c.frequencyHz), c.gainDb, 1e-6) << c.frequencyHz;
        EXPECT_NEAR(forwardDbm(c.levelDbm, c.frequencyHz), c.forwardDbm, 1e-6) << c.levelDbm;
        if (c.forwardDbm < kAmplifierLimitDbm - 0.01) {
            EXPECT_NEAR(levelForForwardDbm(c.forwardDbm, c.frequencyHz), c.levelDbm, 1e-6);
        }
    }
    for (double level = -20; level <= 13; level += 0.5)
        EXPECT_LT(forwardDbm(level, 1e9), kAmplifierLimitDbm);
    EXPECT_NEAR(powerMeterDbm(-200), kMeterFloorDbm, 1e-9);
    EXPECT_NEAR(powerMeterDbm(40), 40, 1e-9);
}

TEST(ChamberProbes, ReadTheirOwnBiasFromTheirIdentityAndTheirFloorWithoutAField) {
    const std::pair<const char*, double> table[] = {{"FT71W 0101", 0.0594}, {"FT71W 0102", -0.1170},
                                                    {"FT71W 0103", 0.1419}, {"FT71W 0104", 0.2358},
                                                    {"", -0.0132},          {"X", 0.0720}};
    for (const auto& [identity, bias] : table) {
        EXPECT_NEAR(probeBiasDb(identity), bias, 1e-9) << identity;
        EXPECT_LE(std::abs(probeBiasDb(identity)), kMostProbeBiasDb);
    }
    EXPECT_DOUBLE_EQ(probeReadingVm(0, 0.2), kProbeFloorVm);
    EXPECT_NEAR(probeReadingVm(18, 0.5), 18 * std::pow(10, 0.5 / 20), 1e-4);
}

} // namespace

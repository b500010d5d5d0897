// Properties of the filter bank's and the band split's constant tables,
// computed from the arrays the engine links.
#include "engine/filter_tables_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

struct PrototypeCase {
    const char* name;
    const double* taps;
    double powerComplementaryTolerance;
};

// The non-perfect prototype's terms off lag 0 reach 2.04e-8 by design.
const PrototypeCase prototypes[] = {
    {"nonPerfectPrototype", nonPerfectPrototype, 2.1e-8},
    {"perfectPrototype", perfectPrototype, 3e-11},
};

// The stored arrangement times (-1)^floor(i/64): the low-pass itself.
std::vector<double> LowPass(const double* taps) {
    std::vector<double> h(512);
    for (int i = 0; i < 512; ++i) h[i] = (i / 64) % 2 ? -taps[i] : taps[i];
    return h;
}

TEST(FilterTables, PrototypesAreAntisymmetricAndSumToOne) {
    for (const PrototypeCase& c : prototypes) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(c.taps[511 - i], -c.taps[i]) << "entry " << i;
        std::vector<double> h = LowPass(c.taps);
        double sum = 0.0;
        for (double v : h) sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
}

// A 32-band cosine-modulated bank reconstructs perfectly when, for each
// k < 32, the autocorrelations of the prototype's polyphase components k and
// k + 32 (of 64, 8 taps each) add up to one constant at lag 0 and to zero at
// every other lag.
TEST(FilterTables, PrototypesArePowerComplementary) {
    for (const PrototypeCase& c : prototypes) {
        SCOPED_TRACE(c.name);
        std::vector<double> h = LowPass(c.taps);
        double terms[32][8] = {};
        for (int k = 0; k < 32; ++k)
            for (int lag = 0; lag < 8; ++lag)
                for (int component : {k, k + 32})
                    for (int n = 0; n + lag < 8; ++n)
                        terms[k][lag] += h[component + 64 * n] * h[component + 64 * (n + lag)];
        double constant = 0.0;
        for (auto& row : terms) constant += row[0] / 32;
        EXPECT_NEAR(constant, 1.0 / 2048, 1e-7);
        for (int k = 0; k < 32; ++k) {
            EXPECT_NEAR(terms[k][0], constant, c.powerComplementaryTolerance) << "k " << k;
            for (int lag = 1; lag < 8; ++lag)
                EXPECT_NEAR(terms[k][lag], 0.0, c.powerComplementaryTolerance)
                    << "k " << k << " lag " << lag;
        }
    }
}

TEST(FilterTables, PrototypesHoldTheirKnownValues) {
    struct Known {
        const double* taps;
        int index;
        double value;
    };
    const Known known[] = {
        {nonPerfectPrototype, 0, -1.390191784e-07},
        {perfectPrototype, 0, 1.140033171e-10},   {perfectPrototype, 1, 7.138742092e-11},
        {perfectPrototype, 2, -8.358679582e-09},  {perfectPrototype, 3, -2.529296633e-08},
        {perfectPrototype, 4, -9.130198822e-08},  {perfectPrototype, 5, -2.771559989e-07},
        {perfectPrototype, 6, -5.746147586e-07},  {perfectPrototype, 7, -3.712986243e-07},
        {perfectPrototype, 255, -1.892151640e-02}, {perfectPrototype, 256, 1.892151640e-02},
    };
    for (const Known& k : known) {
        // Agreement to 8 significant digits.
        EXPECT_NEAR(k.taps[k.index], k.value, 5e-8 * std::abs(k.value)) << "entry " << k.index;
    }
}

struct LowPassCase {
    const char* name;
    const double* taps;
    int length;
    double tapSum;
    double passbandEdge;   // relative to the input rate
    double stopbandEdge;
    double minAttenuationDb;
};

const LowPassCase lowPassFilters[] = {
    {"decimationFilter", decimationFilter, int(std::size(decimationFilter)), 1.0003009, 0.229,
     0.25, 111.0},
    {"interpolationFilter", interpolationFilter, int(std::size(interpolationFilter)), 1.0,
     0.219, 0.26, 97.0},
};

double Magnitude(const double* taps, int length, double frequency) {
    double re = 0.0, im = 0.0;
    for (int t = 0; t < length; ++t) {
        re += taps[t] * std::cos(2 * pi * frequency * t);
        im -= taps[t] * std::sin(2 * pi * frequency * t);
    }
    return std::hypot(re, im);
}

double TapSum(const double* taps, int length) {
    double sum = 0.0;
    for (int t = 0; t < length; ++t) sum += taps[t];
    return sum;
}

TEST(FilterTables, BandSplitFiltersAreSymmetricWithTheirGain) {
    EXPECT_EQ(std::size(decimationFilter), 257u);
    EXPECT_EQ(std::size(interpolationFilter), 127u);
    for (const LowPassCase& c : lowPassFilters) {
        SCOPED_TRACE(c.name);
        for (int t = 0; t < c.length / 2; ++t)
            ASSERT_EQ(c.taps[c.length - 1 - t], c.taps[t]) << "tap " << t;
        EXPECT_NEAR(TapSum(c.taps, c.length), c.tapSum, 1e-7);
    }
}

TEST(FilterTables, BandSplitFiltersMeetTheirResponse) {
    for (const LowPassCase& c : lowPassFilters) {
        SCOPED_TRACE(c.name);
        const double dcGain = TapSum(c.taps, c.length);
        const int points = 2000;
        double ripple = 0.0;
        for (int n = 0; n <= points; ++n) {
            double f = c.passbandEdge * n / points;
            ripple = std::max(ripple, std::abs(Magnitude(c.taps, c.length, f) - dcGain));
        }
        EXPECT_LE(ripple, 0.001);
        double worstStop = 0.0;
        for (int n = 0; n <= 2 * points; ++n) {
            double f = c.stopbandEdge + (0.5 - c.stopbandEdge) * n / (2 * points);
            worstStop = std::max(worstStop, Magnitude(c.taps, c.length, f));
        }
        EXPECT_GE(-20 * std::log10(worstStop / dcGain), c.minAttenuationDb);
    }
}

// The interpolator runs as two polyphase branches (even and odd taps) with a
// gain of 2 on the core-rate samples: each branch must pass DC at unit gain,
// or the core band's DC leaves an image at the core rate's Nyquist frequency,
// where the response is already well down.
TEST(FilterTables, InterpolationFilterBranchesAndCoreNyquist) {
    double even = 0.0, odd = 0.0;
    for (int t = 0; t < 127; ++t) (t % 2 ? odd : even) += 2 * interpolationFilter[t];
    EXPECT_NEAR(even, 1.0, 2e-5);
    EXPECT_NEAR(odd, 1.0, 2e-5);
    double downDb = -20 * std::log10(Magnitude(interpolationFilter, 127, 0.25));
    EXPECT_NEAR(downDb, 32.0, 2.0);
}

TEST(FilterTables, CosineTableHoldsSinglePrecisionFormulaValues) {
    std::vector<double> expected;
    for (int k = 0; k < 16; ++k)
        for (int i = 0; i < 16; ++i) expected.push_back(std::cos((2 * i + 1) * (2 * k + 1) * pi / 64));
    for (int k = 0; k < 16; ++k)
        for (int i = 0; i < 16; ++i) expected.push_back(std::cos(i * (2 * k + 1) * pi / 32));
    for (int k = 0; k < 16; ++k) expected.push_back(0.25 / (2 * std::cos((2 * k + 1) * pi / 128)));
    for (int k = 0; k < 16; ++k) expected.push_back(-0.25 / (2 * std::sin((2 * k + 1) * pi / 128)));
    ASSERT_EQ(expected.size(), std::size(qmfCosineTable));
    for (std::size_t n = 0; n < expected.size(); ++n) {
        const float single = static_cast<float>(expected[n]);
        EXPECT_EQ(static_cast<float>(qmfCosineTable[n]), single) << "entry " << n;
        // Written to 10 significant digits.
        EXPECT_NEAR(qmfCosineTable[n], single, 5e-10 * std::abs(single)) << "entry " << n;
    }
}

}  // namespace

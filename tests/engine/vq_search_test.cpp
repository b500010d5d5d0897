// The codebook search against the plain two-level search it replaces: every
// level searched entry by entry, distances summed in double precision, the
// first of equal distances kept, entry 0 when none is below 1e11. On both
// run-time codebooks with many targets, and on small books built to tie.
#include "engine/coding_tables.h"
#include "engine/subband_coder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

int PlainNearest(const float* entries, int count, int dimension, const float* target, int m)
{
    double best = 1e11f;
    int bestIndex = 0;
    for (int e = 0; e < count; ++e) {
        double d = 0.0;
        for (int i = 0; i < m; ++i) {
            const double diff = static_cast<double>(target[i]) - entries[e * dimension + i];
            d += diff * diff;
        }
        if (d < best) {
            best = d;
            bestIndex = e;
        }
    }
    return bestIndex;
}

int PlainTwoLevel(const VqCodebook& book, const float* target, int m)
{
    const int blockSize = book.bottomCount / book.topCount;
    const int t = PlainNearest(book.top.data(), book.topCount, book.dimension, target, m);
    return t * blockSize +
           PlainNearest(book.bottom.data() + static_cast<size_t>(t) * blockSize * book.dimension, blockSize, book.dimension,
                        target, m);
}

// Runs the body with each form of the search's first pass this processor has.
template <class Body>
void ForEachKernel(Body body)
{
    for (const bool wide : {false, true}) {
        if (!UseWideVqKernel(wide))
            continue;
        SCOPED_TRACE(wide ? "wide kernel" : "portable kernel");
        body();
    }
    UseWideVqKernel(true);
}

class VqSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }
};

// Targets like the coder's: normalised subband samples (noise, tones,
// decaying and sparse vectors), the codebook's own entries and the points
// halfway between two entries, and extremes.
std::vector<std::vector<float>> HighFrequencyTargets(const VqCodebook& book, int m)
{
    std::mt19937 rng(static_cast<unsigned>(m));
    std::normal_distribution<float> noise;
    std::uniform_int_distribution<int> pick(0, book.bottomCount - 1);
    std::vector<std::vector<float>> targets;
    for (int t = 0; t < 3000; ++t) {
        std::vector<float> v(static_cast<size_t>(m));
        const int kind = t % 6;
        double sum = 0;
        for (int i = 0; i < m; ++i) {
            float x = noise(rng);
            if (kind == 1)
                x = std::sin(0.37f * static_cast<float>(t) * static_cast<float>(i + 1)) + 0.1f * x;
            else if (kind == 2)
                x *= std::exp(-0.2f * static_cast<float>(i));
            else if (kind == 3)
                x = i % 7 == t % 7 ? 3.0f * x : 0.0f;
            v[static_cast<size_t>(i)] = x;
            sum += static_cast<double>(x) * x;
        }
        // The coder divides by a scale at least the rms: a norm up to sqrt(m).
        const float scale = sum > 0 ? static_cast<float>(std::sqrt(m / sum) * (0.7 + 0.3 * (t % 5) / 4.0)) : 1.0f;
        for (float& x : v)
            x *= scale;
        if (kind == 4) {
            // An entry itself, or the midpoint of two entries (a tie when
            // their distances come out equal).
            const float* a = &book.bottom[static_cast<size_t>(pick(rng)) * book.dimension];
            const float* b = &book.bottom[static_cast<size_t>(pick(rng)) * book.dimension];
            for (int i = 0; i < m; ++i)
                v[static_cast<size_t>(i)] = t % 12 == 4 ? a[i] : 0.5f * (a[i] + b[i]);
        }
        targets.push_back(v);
    }
    const float huge = 1e20f, nan = std::numeric_limits<float>::quiet_NaN();
    for (float extreme : {0.0f, 1e-30f, 1e5f, huge, -huge, std::numeric_limits<float>::infinity(), nan})
        targets.push_back(std::vector<float>(static_cast<size_t>(m), extreme));
    std::vector<float> oneNan(static_cast<size_t>(m), 0.5f);
    oneNan[static_cast<size_t>(m / 2)] = nan;
    targets.push_back(oneNan);
    return targets;
}

TEST_F(VqSearchTest, HighFrequencyBookGivesThePlainSearchsEntry)
{
    ForEachKernel([] {
        for (const int m : {8, 16, 32}) {
            SCOPED_TRACE("m = " + std::to_string(m));
            int mismatches = 0;
            for (const auto& v : HighFrequencyTargets(hfCodebook, m))
                mismatches += TwoLevelSearch(hfCodebook, v.data(), m) != PlainTwoLevel(hfCodebook, v.data(), m);
            EXPECT_EQ(mismatches, 0);
        }
    });
}

TEST_F(VqSearchTest, ManyTargetsAtOnceGiveTheEntriesOfSingleSearches)
{
    // Runs of 1 to 9 targets (several share a pass), on the high-frequency
    // book, whose single top entry sends all of them to one block, and on
    // the two-level prediction book.
    std::mt19937 rng(8);
    std::normal_distribution<float> noise;
    for (const VqCodebook* book : {&hfCodebook, &lpcCodebook}) {
        const int m = book == &hfCodebook ? 16 : 4;
        const int stride = m + 3;
        std::vector<float> targets(static_cast<size_t>(9 * stride));
        ForEachKernel([&] {
            for (int trial = 0; trial < 200; ++trial) {
                for (float& x : targets)
                    x = noise(rng) * (book == &hfCodebook ? 1.0f : 0.3f);
                const int count = 1 + trial % 9;
                int got[9];
                TwoLevelSearchEach(*book, targets.data(), stride, count, m, got);
                for (int k = 0; k < count; ++k)
                    ASSERT_EQ(got[k], PlainTwoLevel(*book, &targets[static_cast<size_t>(k * stride)], m))
                        << "target " << k << " of " << count;
            }
        });
    }
}

TEST_F(VqSearchTest, PredictionBookGivesThePlainSearchsEntry)
{
    // Order-4 coefficients around the book's range, the book's own top and
    // bottom entries, and midpoints of neighbouring entries.
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> coefficient(-2.5f, 2.5f);
    std::vector<std::vector<float>> targets;
    for (int t = 0; t < 20000; ++t)
        targets.push_back({coefficient(rng), coefficient(rng) * 0.6f, coefficient(rng) * 0.4f, coefficient(rng) * 0.2f});
    const VqCodebook& book = lpcCodebook;
    for (int e = 0; e + 1 < book.bottomCount; e += 3) {
        const float* a = &book.bottom[static_cast<size_t>(e) * book.dimension];
        const float* b = a + book.dimension;
        targets.push_back({a[0], a[1], a[2], a[3]});
        targets.push_back({0.5f * (a[0] + b[0]), 0.5f * (a[1] + b[1]), 0.5f * (a[2] + b[2]), 0.5f * (a[3] + b[3])});
    }
    for (int e = 0; e < book.topCount; ++e) {
        const float* a = &book.top[static_cast<size_t>(e) * book.dimension];
        targets.push_back({a[0], a[1], a[2], a[3]});
    }
    ForEachKernel([&] {
        int mismatches = 0;
        for (const auto& v : targets)
            mismatches += TwoLevelSearch(book, v.data(), 4) != PlainTwoLevel(book, v.data(), 4);
        EXPECT_EQ(mismatches, 0);
    });
}

// A one-level book of the given entries (each `dimension` values).
VqCodebook Book(const std::vector<std::vector<float>>& entries, int dimension)
{
    VqCodebook book;
    book.topCount = 1;
    book.bottomCount = static_cast<int>(entries.size());
    book.dimension = dimension;
    book.top.assign(static_cast<size_t>(dimension), 0.0f);
    for (const auto& e : entries)
        book.bottom.insert(book.bottom.end(), e.begin(), e.end());
    book.Arrange();
    return book;
}

TEST_F(VqSearchTest, TiesLimitAndDistancesBelowSinglePrecision)
{
    constexpr int D = 32;
    auto filled = [](float value) { return std::vector<float>(D, value); };
    // Entries 0 to 39 far away; 40 and beyond: a tie at distance 1 between
    // entries 41, 45 and 47 (entry 41 wins), around a target of zeros.
    std::vector<std::vector<float>> entries(40, filled(9.0f));
    for (int e = 40; e < 50; ++e) {
        std::vector<float> v = filled(0.0f);
        v[static_cast<size_t>(e % D)] = e == 41 || e == 45 ? 1.0f : e == 47 ? -1.0f : 2.0f;
        entries.push_back(v);
    }
    // Entries 50 and 51 are threes but for their last value, 1e-9 and 0:
    // their distances differ by 6e-9 at 9, below what single precision
    // resolves; which one is nearer depends on the sign of the target's
    // last value.
    std::vector<float> a = filled(3.0f), b = filled(3.0f);
    a[D - 1] = 1e-9f;
    b[D - 1] = 0.0f;
    entries.push_back(a);
    entries.push_back(b);
    const VqCodebook book = Book(entries, D);

    struct Case {
        const char* name;
        std::vector<float> target;
        int m;
        int expected;
    };
    std::vector<float> below = filled(3.0f), above = filled(3.0f);
    below[D - 1] = -3.0f;
    above[D - 1] = 3.0f;
    const Case cases[] = {
        {"three entries at distance 1", filled(0.0f), D, 41},
        {"9 + 6e-9 against 9", below, D, 51},
        {"9 - 6e-9 against 9", above, D, 50},
        {"only the first 8 values compared", below, 8, 50},
        {"every distance at least 1e11", filled(1e5f), D, 0},
    };
    ForEachKernel([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(PlainTwoLevel(book, c.target.data(), c.m), c.expected);
            EXPECT_EQ(TwoLevelSearch(book, c.target.data(), c.m), c.expected);
        }
    });
}

TEST_F(VqSearchTest, GroupsLargerThanTheEnginesBooks)
{
    // 8192 entries in one block of 1 x 8192 and in 4 blocks of 2048, with
    // values on a coarse grid so that equal distances are common.
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> grid(-4, 4);
    VqCodebook book;
    book.dimension = 6;
    book.bottomCount = 8192;
    for (int i = 0; i < book.bottomCount * book.dimension; ++i)
        book.bottom.push_back(0.5f * static_cast<float>(grid(rng)));
    std::vector<std::vector<float>> targets;
    for (int t = 0; t < 300; ++t) {
        std::vector<float> v;
        for (int i = 0; i < book.dimension; ++i)
            v.push_back(0.25f * static_cast<float>(grid(rng)) + (t % 2 ? 0.0f : 0.1f));
        targets.push_back(v);
    }
    for (const int top : {1, 4}) {
        SCOPED_TRACE("top entries: " + std::to_string(top));
        book.topCount = top;
        book.top.assign(book.bottom.begin(), book.bottom.begin() + top * book.dimension);
        book.Arrange();
        ForEachKernel([&] {
            int mismatches = 0;
            for (const auto& v : targets)
                for (const int m : {3, 6})
                    mismatches += TwoLevelSearch(book, v.data(), m) != PlainTwoLevel(book, v.data(), m);
            EXPECT_EQ(mismatches, 0);
        });
    }
}

}  // namespace

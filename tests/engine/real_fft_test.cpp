// The in-place real FFT against a direct evaluation of its sums.
#include "engine/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

void Transform(std::vector<double>& a)
{
    const int n = static_cast<int>(a.size());
    RealFft(n, std::cos(kPi / n), std::sin(kPi / n), a.data());
}

// The transform's layout evaluated directly: a[0] the sum, a[1] the value at
// half the sampling rate, then cosine and (positive) sine sums per line.
std::vector<double> DirectTransform(const std::vector<double>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> a(x.size());
    for (int k = 0; k < n / 2; ++k) {
        long double c = 0.0L, s = 0.0L, alternating = 0.0L;
        for (int j = 0; j < n; ++j) {
            // Reduce j k modulo n first so that the angle stays accurate.
            const long double angle = 2.0L * std::numbers::pi_v<long double> * ((static_cast<long long>(j) * k) % n) / n;
            c += x[j] * std::cos(angle);
            s += x[j] * std::sin(angle);
            alternating += (j % 2 == 0) ? x[j] : -x[j];
        }
        if (k == 0) {
            a[0] = static_cast<double>(c);
            a[1] = static_cast<double>(alternating);
        } else {
            a[2 * k] = static_cast<double>(c);
            a[2 * k + 1] = static_cast<double>(s);
        }
    }
    return a;
}

TEST(RealFftTest, MatchesTheDirectSumsForEverySize)
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int n : {2, 4, 8, 16, 32, 128, 512, 1024}) {
        SCOPED_TRACE(n);
        std::vector<double> x(static_cast<size_t>(n));
        for (double& v : x)
            v = uniform(random);
        const std::vector<double> expected = DirectTransform(x);
        std::vector<double> a = x;
        Transform(a);
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, std::fabs(a[i] - expected[i]));
        // Rounding grows with log n; the values themselves are about sqrt(n).
        EXPECT_LT(worst, 1e-12 * n) << "largest deviation " << worst;
    }
}

TEST(RealFftTest, SpecialInputsOf1024Points)
{
    struct Case {
        const char* name;
        double (*signal)(int j);
        int line;  // the one non-zero entry
        double value;
    };
    const Case cases[] = {
        {"constant", [](int) { return 1.0; }, 0, 1024.0},
        {"alternating", [](int j) { return j % 2 == 0 ? 1.0 : -1.0; }, 1, 1024.0},
        {"sine of line 5", [](int j) { return std::sin(2.0 * kPi * 5.0 * j / 1024.0); }, 11, 512.0},
        {"cosine of line 5", [](int j) { return std::cos(2.0 * kPi * 5.0 * j / 1024.0); }, 10, 512.0},
        {"cosine of line 256", [](int j) { return std::cos(2.0 * kPi * 256.0 * j / 1024.0); }, 512, 512.0},
        {"sine of line 511", [](int j) { return std::sin(2.0 * kPi * 511.0 * j / 1024.0); }, 1023, 512.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> a(1024);
        for (int j = 0; j < 1024; ++j)
            a[static_cast<size_t>(j)] = c.signal(j);
        Transform(a);
        for (int i = 0; i < 1024; ++i)
            EXPECT_NEAR(a[static_cast<size_t>(i)], i == c.line ? c.value : 0.0, 1e-9) << "entry " << i;
    }
}

}  // namespace

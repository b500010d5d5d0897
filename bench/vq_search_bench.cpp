// Speed and accuracy of the two-level codebook searches against an
// exhaustive search of the bottom level, on prediction coefficients of
// generated AR signals and on normalised high-frequency vectors (one at a
// time, and seven at a time as the frame's high-frequency VQ runs them). The
// counters report how often the two-level search returns the exhaustive
// best ("exact") and its mean distance ratio.
#include "engine/coding_tables.h"
#include "engine/subband_coder.h"
#include "platform/paths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Squared distance between the first m values of v and one bottom-level entry. Entries lie back to
// back, book.dimension floats apart, so m may be smaller than the dimension but not larger.
double Distance(const VqCodebook& book, int index, const float* v, int m)
{
    const float* e = &book.bottom[static_cast<size_t>(index) * static_cast<size_t>(book.dimension)];
    double d = 0;
    for (int i = 0; i < m; ++i)
        d += (v[i] - e[i]) * static_cast<double>(v[i] - e[i]);
    return d;
}

// The strict comparison keeps the lowest index among equally near entries, and an empty bottom
// level yields 0.
int Exhaustive(const VqCodebook& book, const float* v, int m)
{
    int best = 0;
    double bestD = 1e300;
    for (int e = 0; e < book.bottomCount; ++e) {
        const double d = Distance(book, e, v, m);
        if (d < bestD) {
            bestD = d;
            best = e;
        }
    }
    return best;
}

// Order-4 coefficients of short windows of random AR(2) processes.
std::vector<std::vector<float>> PredictionTargets(int count)
{
    std::mt19937 rng(11);
    // The pole radius stays below 1, which keeps the recursion stable; a1 and a2 place the pole
    // pair at radius r and angles w and -w.
    std::uniform_real_distribution<double> pole(0.3, 0.97), angle(0.05, 3.0);
    std::normal_distribution<double> noise;
    std::vector<std::vector<float>> out;
    while (static_cast<int>(out.size()) < count) {
        const double r = pole(rng), w = angle(rng);
        const double a1 = 2 * r * std::cos(w), a2 = -r * r;
        std::vector<double> x(40, 0.0);
        for (size_t i = 2; i < x.size(); ++i)
            x[i] = a1 * x[i - 1] + a2 * x[i - 2] + noise(rng);
        // Autocorrelation of x[4] to x[39], lags 0 to 4. Lag k sums 36 - k products: 36 at lag 0,
        // 32 at lag 4.
        double rr[5] = {};
        for (int k = 0; k <= 4; ++k)
            for (size_t i = 4; i + static_cast<size_t>(k) < x.size(); ++i)
                rr[k] += x[i] * x[i + static_cast<size_t>(k)];
        // Levinson-Durbin recursion: each pass adds one coefficient and E holds the remaining
        // prediction error. Once E is no longer positive the loop ends, which avoids a division by
        // zero and leaves the later coefficients at 0.
        double c[4] = {}, E = rr[0];
        for (int i = 0; i < 4 && E > 0; ++i) {
            double acc = rr[i + 1];
            for (int j = 0; j < i; ++j)
                acc -= c[j] * rr[i - j];
            const double k = acc / E;
            // The update reads the old coefficients from both ends, so it needs a copy: at i = 2,
            // c[1] takes the old c[0], which the pass has already overwritten.
            double prev[4] = {c[0], c[1], c[2], c[3]};
            c[i] = k;
            for (int j = 0; j < i; ++j)
                c[j] = prev[j] - k * prev[i - 1 - j];
            E *= 1 - k * k;
        }
        out.push_back({static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3])});
    }
    return out;
}

std::vector<std::vector<float>> HighFrequencyTargets(int count, int m)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> noise;
    std::vector<std::vector<float>> out;
    for (int t = 0; t < count; ++t) {
        std::vector<double> v(static_cast<size_t>(m));
        double sum = 0;
        for (int i = 0; i < m; ++i) {
            // Six kinds of target in turn: odd t adds a sine, and t % 3 sets how fast the noise
            // decays. For t = 5 that is a sine plus noise falling as exp(-0.1 i).
            v[static_cast<size_t>(i)] = (t % 2 ? std::sin(0.7 * i + t) : 0.0) + noise(rng) * std::exp(-0.05 * i * (t % 3));
            sum += v[static_cast<size_t>(i)] * v[static_cast<size_t>(i)];
        }
        // Dividing by the RMS gives every target a mean square of 1, so its squares sum to m.
        const double rms = std::sqrt(sum / m);
        std::vector<float> f(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i)
            f[static_cast<size_t>(i)] = static_cast<float>(v[static_cast<size_t>(i)] / rms);
        out.push_back(f);
    }
    return out;
}

// Accuracy is gathered over all targets before the timed loop, so the exhaustive search does not
// count towards the time.
void Measure(benchmark::State& state, const VqCodebook& book, const std::vector<std::vector<float>>& targets, int m)
{
    int exact = 0;
    double ratio = 0;
    for (const auto& t : targets) {
        const int two = TwoLevelSearch(book, t.data(), m);
        const int all = Exhaustive(book, t.data(), m);
        exact += two == all;
        const double dAll = Distance(book, all, t.data(), m);
        // The exhaustive distance is the minimum, so the ratio is at least 1; a zero minimum
        // counts as 1 to avoid dividing by zero.
        ratio += dAll > 0 ? Distance(book, two, t.data(), m) / dAll : 1.0;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TwoLevelSearch(book, targets[i].data(), m));
        i = (i + 1) % targets.size();
    }
    state.counters["exact"] = static_cast<double>(exact) / static_cast<double>(targets.size());
    state.counters["ratio"] = ratio / static_cast<double>(targets.size());
}

void LoadTables()
{
    SetCurrentDirectory(ORMALIN_SOURCE_DIR);
    LoadStartupTables();
}

void BM_PredictionSearch(benchmark::State& state)
{
    LoadTables();
    // The library may call this function several times while it settles the iteration count;
    // static builds the targets once.
    static const auto targets = PredictionTargets(2000);
    Measure(state, lpcCodebook, targets, 4);
}
BENCHMARK(BM_PredictionSearch);

void BM_HighFrequencySearch(benchmark::State& state)
{
    LoadTables();
    const int m = static_cast<int>(state.range(0));
    const auto targets = HighFrequencyTargets(500, m);
    Measure(state, hfCodebook, targets, m);
}
BENCHMARK(BM_HighFrequencySearch)->Arg(8)->Arg(16)->Arg(32);

// The same targets searched seven at a time (the subbands a channel codes
// by VQ at 768 kbit/s), per target.
void BM_HighFrequencySearchSeven(benchmark::State& state)
{
    LoadTables();
    const int m = static_cast<int>(state.range(0));
    // 504 is 72 times 7, so i wraps from 497 to exactly 0 and a group of seven never reads past
    // the end of packed.
    const auto targets = HighFrequencyTargets(504, m);
    std::vector<float> packed;
    for (const auto& t : targets)
        packed.insert(packed.end(), t.begin(), t.end());
    size_t i = 0;
    int out[7];
    for (auto _ : state) {
        // Targets are packed m floats apart, so m is both the stride and the length compared.
        TwoLevelSearchEach(hfCodebook, &packed[i * static_cast<size_t>(m)], m, 7, m, out);
        benchmark::DoNotOptimize(out[0]);
        i = (i + 7) % targets.size();
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(BM_HighFrequencySearchSeven)->Arg(16)->Arg(32);

}  // namespace

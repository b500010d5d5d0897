// The exact nearest-entry search. A first pass forms the distance of every
// entry in single precision, many entries side by side, as
// |t|^2 + |e|^2 - 2 t.e (the norms of the entries are kept with them). Its
// error is bounded by a small multiple of (|t| + |e|)^2, so every entry
// whose approximate distance exceeds the smallest by more than twice that
// bound is certainly farther than the nearest. The few that remain are
// compared in double precision, in index order, exactly as the exhaustive
// search compares them.
#include "engine/vq_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// Entries compared side by side in the first pass (in several vectors, so
// that their sums do not wait for one another).
constexpr int kLanes = VqSearchLevel::kBlockEntries;

constexpr double kSearchLimit = 1e11f;

// The distance as the exhaustive search forms it, from the values of one
// entry `step` floats apart.
double ExactDistance(const float* entry, ptrdiff_t step, const float* target, int m)
{
    double d = 0.0;
    for (int i = 0; i < m; ++i) {
        const double diff = static_cast<double>(target[i]) - entry[i * step];
        d += diff * diff;
    }
    return d;
}

// Four floats side by side (the compiler's vector extension; plain SSE on
// x86-64, a pair of registers or scalar code elsewhere).
using Float4 = float __attribute__((vector_size(16)));

inline Float4 Load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

inline Float4 Min4(Float4 a, Float4 b) { return a < b ? a : b; }

inline float Least(float a, float b) { return a < b ? a : b; }

// Single-precision distances of the target to every entry of `blocks`
// blocks of kLanes entries (padding included) into out, and the smallest of
// each block into blockLeast. norms points at the first block's norms over
// m values; targetNorm is |t|^2 over m values. The portable form, four
// floats side by side.
void ApproximateDistances(const float* columns, const float* norms, int blocks, int dimension, const float* target, int m,
                          float targetNorm, float* out, float* blockLeast)
{
    constexpr int kVectors = kLanes / 4;
    const ptrdiff_t blockSize = static_cast<ptrdiff_t>(dimension) * kLanes;
    for (int b = 0; b < blocks; ++b) {
        Float4 dot[kVectors] = {};
        const float* c = columns + b * blockSize;
        for (int i = 0; i < m; ++i, c += kLanes) {
            const float t = target[i];
            for (int v = 0; v < kVectors; ++v)
                dot[v] += t * Load4(c + 4 * v);
        }
        const float* n = norms + b * blockSize;
        Float4 lowest = {};
        for (int v = 0; v < kVectors; ++v) {
            const Float4 d = (targetNorm + Load4(n + 4 * v)) - (dot[v] + dot[v]);
            Store4(out + b * kLanes + 4 * v, d);
            lowest = v == 0 ? d : Min4(lowest, d);
        }
        blockLeast[b] = Least(Least(lowest[0], lowest[1]), Least(lowest[2], lowest[3]));
    }
}

using DistanceKernel = void (*)(const float*, const float*, int, int, const float*, int, float, float*, float*);

#if defined(__x86_64__)
// The same with eight floats side by side and fused multiply-adds, for
// processors with AVX2 and FMA (chosen at run time). A fused step rounds
// once where the portable form rounds twice, so the error bound holds.
__attribute__((target("avx2,fma"))) void ApproximateDistancesWide(const float* columns, const float* norms, int blocks,
                                                                   int dimension, const float* target, int m,
                                                                   float targetNorm, float* out, float* blockLeast)
{
    const ptrdiff_t blockSize = static_cast<ptrdiff_t>(dimension) * kLanes;
    const __m256 tn = _mm256_set1_ps(targetNorm);
    const __m256 two = _mm256_set1_ps(2.0f);
    for (int b = 0; b < blocks; ++b) {
        __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
        const float* c = columns + b * blockSize;
        for (int i = 0; i < m; ++i, c += kLanes) {
            const __m256 t = _mm256_broadcast_ss(target + i);
            s0 = _mm256_fmadd_ps(t, _mm256_loadu_ps(c), s0);
            s1 = _mm256_fmadd_ps(t, _mm256_loadu_ps(c + 8), s1);
            s2 = _mm256_fmadd_ps(t, _mm256_loadu_ps(c + 16), s2);
            s3 = _mm256_fmadd_ps(t, _mm256_loadu_ps(c + 24), s3);
        }
        const float* n = norms + b * blockSize;
        s0 = _mm256_fnmadd_ps(two, s0, _mm256_add_ps(tn, _mm256_loadu_ps(n)));
        s1 = _mm256_fnmadd_ps(two, s1, _mm256_add_ps(tn, _mm256_loadu_ps(n + 8)));
        s2 = _mm256_fnmadd_ps(two, s2, _mm256_add_ps(tn, _mm256_loadu_ps(n + 16)));
        s3 = _mm256_fnmadd_ps(two, s3, _mm256_add_ps(tn, _mm256_loadu_ps(n + 24)));
        float* o = out + b * kLanes;
        _mm256_storeu_ps(o, s0);
        _mm256_storeu_ps(o + 8, s1);
        _mm256_storeu_ps(o + 16, s2);
        _mm256_storeu_ps(o + 24, s3);
        // min(a, b) is a < b ? a : b, as in the portable form.
        const __m256 lowest = _mm256_min_ps(_mm256_min_ps(s0, s1), _mm256_min_ps(s2, s3));
        __m128 h = _mm_min_ps(_mm256_castps256_ps128(lowest), _mm256_extractf128_ps(lowest, 1));
        h = _mm_min_ps(h, _mm_movehl_ps(h, h));
        h = _mm_min_ss(h, _mm_shuffle_ps(h, h, 1));
        blockLeast[b] = _mm_cvtss_f32(h);
    }
}

// The same for K targets (target k at targets + k * targetStride, its
// |t|^2 in targetNorm[k], its results at out + k * outStride and
// blockLeast + k * blocks), taken through each half block together so that
// each value read serves them all.
template <int K>
__attribute__((target("avx2,fma"))) void ApproximateDistancesTogether(const float* columns, const float* norms, int blocks,
                                                                       int dimension, const float* targets,
                                                                       ptrdiff_t targetStride, int m,
                                                                       const float* targetNorm, float* out,
                                                                       ptrdiff_t outStride, float* blockLeast)
{
    const ptrdiff_t blockSize = static_cast<ptrdiff_t>(dimension) * kLanes;
    const __m256 two = _mm256_set1_ps(2.0f);
    for (int b = 0; b < blocks; ++b) {
        __m256 lowest[K];
        for (int half = 0; half < kLanes; half += 16) {
            __m256 s[K][2];
            for (int k = 0; k < K; ++k)
                s[k][0] = s[k][1] = _mm256_setzero_ps();
            const float* c = columns + b * blockSize + half;
            for (int i = 0; i < m; ++i, c += kLanes) {
                const __m256 c0 = _mm256_loadu_ps(c), c1 = _mm256_loadu_ps(c + 8);
                for (int k = 0; k < K; ++k) {
                    const __m256 t = _mm256_broadcast_ss(targets + k * targetStride + i);
                    s[k][0] = _mm256_fmadd_ps(t, c0, s[k][0]);
                    s[k][1] = _mm256_fmadd_ps(t, c1, s[k][1]);
                }
            }
            const float* n = norms + b * blockSize + half;
            const __m256 n0 = _mm256_loadu_ps(n), n1 = _mm256_loadu_ps(n + 8);
            for (int k = 0; k < K; ++k) {
                const __m256 tn = _mm256_set1_ps(targetNorm[k]);
                const __m256 d0 = _mm256_fnmadd_ps(two, s[k][0], _mm256_add_ps(tn, n0));
                const __m256 d1 = _mm256_fnmadd_ps(two, s[k][1], _mm256_add_ps(tn, n1));
                float* o = out + k * outStride + b * kLanes + half;
                _mm256_storeu_ps(o, d0);
                _mm256_storeu_ps(o + 8, d1);
                const __m256 least = _mm256_min_ps(d0, d1);
                lowest[k] = half == 0 ? least : _mm256_min_ps(lowest[k], least);
            }
        }
        for (int k = 0; k < K; ++k) {
            __m128 h = _mm_min_ps(_mm256_castps256_ps128(lowest[k]), _mm256_extractf128_ps(lowest[k], 1));
            h = _mm_min_ps(h, _mm_movehl_ps(h, h));
            h = _mm_min_ss(h, _mm_shuffle_ps(h, h, 1));
            blockLeast[k * blocks + b] = _mm_cvtss_f32(h);
        }
    }
}

bool WideKernelAvailable()
{
    __builtin_cpu_init();  // this may run among the static initialisers
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
constexpr DistanceKernel ApproximateDistancesWide = nullptr;
bool WideKernelAvailable() { return false; }
#endif

DistanceKernel distanceKernel = WideKernelAvailable() ? ApproximateDistancesWide : ApproximateDistances;

// The next float above a positive finite one.
inline float NextFloatUp(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) + 1u); }

// The entries of a block whose approximate distance is at most the limit,
// as bits (bit k for entry k).
uint32_t NearEntries(const float* approximations, float limit)
{
    uint32_t near = 0;
#if defined(__SSE2__)
    const __m128 l = _mm_set1_ps(limit);
    for (int v = 0; v < kLanes / 4; ++v)
        near |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(approximations + 4 * v), l))) << (4 * v);
#else
    for (int k = 0; k < kLanes; ++k)
        near |= static_cast<uint32_t>(approximations[k] <= limit) << k;
#endif
    return near;
}

}  // namespace

bool UseWideVqKernel(bool wide)
{
    if (wide && !WideKernelAvailable())
        return false;
    distanceKernel = wide ? ApproximateDistancesWide : ApproximateDistances;
    return true;
}

int ExhaustiveNearest(const float* entries, int count, int dimension, const float* target, int m)
{
    double best = kSearchLimit;
    int bestIndex = 0;
    for (int e = 0; e < count; ++e) {
        const double d = ExactDistance(entries + static_cast<ptrdiff_t>(e) * dimension, 1, target, m);
        if (d < best) {
            best = d;
            bestIndex = e;
        }
    }
    return bestIndex;
}

void VqSearchLevel::Arrange(const std::vector<float>& entries, int groups, int groupSize, int dimension)
{
    groups_ = groups;
    groupSize_ = groupSize;
    dimension_ = dimension;
    blocks_ = (groupSize + kLanes - 1) / kLanes;
    // Padding entries hold zeros with an infinite norm: their distances are
    // never the smallest.
    const size_t size = static_cast<size_t>(groups) * blocks_ * dimension * kLanes;
    columns_.assign(size, 0.0f);
    norms_.assign(size, std::numeric_limits<float>::infinity());
    largestNorm_.assign(static_cast<size_t>(groups) * dimension, 0.0);
    for (int g = 0; g < groups; ++g)
        for (int e = 0; e < groupSize; ++e) {
            double norm = 0.0;
            for (int i = 0; i < dimension; ++i) {
                const float v = entries[(static_cast<size_t>(g) * groupSize + e) * dimension + i];
                const size_t at = ((static_cast<size_t>(g) * blocks_ + e / kLanes) * dimension + i) * kLanes + e % kLanes;
                columns_[at] = v;
                norm += static_cast<double>(v) * v;
                norms_[at] = static_cast<float>(norm);
                double& largest = largestNorm_[static_cast<size_t>(g) * dimension + i];
                largest = std::max(largest, std::sqrt(norm));
            }
        }
}

namespace {

// The first pass's results for up to four targets over a group of up to
// 1024 entries (a group of the engine's books); beyond that a buffer kept
// for the next search.
class PassResults {
public:
    PassResults(int blocks, int targets)
    {
        stride = static_cast<ptrdiff_t>(blocks) * kLanes;
        const size_t size = static_cast<size_t>(stride + blocks) * static_cast<size_t>(targets);
        approximations = size <= kStackSize ? stack_ : Buffer(size);
        blockLeast = approximations + stride * targets;
    }
    float* approximations;
    ptrdiff_t stride;
    float* blockLeast;

private:
    static float* Buffer(size_t size)
    {
        static thread_local std::vector<float> buffer;
        if (buffer.size() < size)
            buffer.resize(size);
        return buffer.data();
    }
    static constexpr size_t kStackSize = 4096 + 4096 / kLanes;
    float stack_[kStackSize];
};

double TargetNorm(const float* target, int m)
{
    double norm = 0.0;
    for (int i = 0; i < m; ++i)
        norm += static_cast<double>(target[i]) * target[i];
    return norm;
}

}  // namespace

int VqSearchLevel::Nearest(int g, const float* target, int m) const
{
    const float* columns = Columns(g);
    PassResults results(blocks_, 1);
    const double targetNorm = TargetNorm(target, m);
    const float* norms = norms_.data() + (columns - columns_.data()) + static_cast<ptrdiff_t>(m - 1) * kLanes;
    distanceKernel(columns, norms, blocks_, dimension_, target, m, static_cast<float>(targetNorm), results.approximations,
                   results.blockLeast);
    return Select(g, target, m, targetNorm, results.approximations, results.blockLeast);
}

void VqSearchLevel::NearestEach(int g, const float* targets, ptrdiff_t stride, int count, int m, int* out) const
{
    constexpr int kTogether = 4;
#if defined(__x86_64__)
    const bool together = distanceKernel == ApproximateDistancesWide && blocks_ * kLanes <= 1024;
#else
    const bool together = false;
#endif
    int first = 0;
    for (; together && count - first >= 2; first += kTogether) {
#if defined(__x86_64__)
        const int n = std::min(kTogether, count - first);
        const float* columns = Columns(g);
        const float* norms = norms_.data() + (columns - columns_.data()) + static_cast<ptrdiff_t>(m - 1) * kLanes;
        const float* t = targets + first * stride;
        PassResults results(blocks_, n);
        double targetNorm[kTogether];
        float singleNorm[kTogether];
        for (int k = 0; k < n; ++k) {
            targetNorm[k] = TargetNorm(t + k * stride, m);
            singleNorm[k] = static_cast<float>(targetNorm[k]);
        }
        auto pass = n == 2 ? ApproximateDistancesTogether<2>
                           : n == 3 ? ApproximateDistancesTogether<3> : ApproximateDistancesTogether<4>;
        pass(columns, norms, blocks_, dimension_, t, stride, m, singleNorm, results.approximations, results.stride,
             results.blockLeast);
        for (int k = 0; k < n; ++k)
            out[first + k] = Select(g, t + k * stride, m, targetNorm[k], results.approximations + k * results.stride,
                                    results.blockLeast + k * blocks_);
#endif
    }
    for (; first < count; ++first)
        out[first] = Nearest(g, targets + first * stride, m);
}

int VqSearchLevel::Select(int g, const float* target, int m, double targetNorm, const float* approximations,
                          const float* blockLeast) const
{
    float least = blockLeast[0];
    for (int b = 1; b < blocks_; ++b)
        least = Least(least, blockLeast[b]);

    // Each approximation lies within (m + 5) units of the last place of
    // (|t| + |e|)^2 of the true distance: one rounding each for |t|^2,
    // |e|^2 and their sum, at most m + 1 for the products and sums of t.e,
    // one for the difference. An entry more than twice that (for the
    // largest |e| of the group) above the smallest approximation is farther
    // than the nearest entry; the margin is doubled once more.
    const double scale = std::sqrt(targetNorm) + largestNorm_[static_cast<size_t>(g) * dimension_ + m - 1];
    const double margin = 4.0 * (m + 5) * 0x1p-24 * scale * scale;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    float limit = kInfinity;
    const double bound = static_cast<double>(least) + margin;
    if (std::isfinite(least) && bound > 0.0 && bound < std::numeric_limits<float>::max())
        limit = NextFloatUp(static_cast<float>(bound));
    // With no finite approximation (a target beyond the float range, or not
    // a number) every entry is compared exactly.
    const bool all = !(limit < kInfinity);

    const float* columns = Columns(g);
    double best = kSearchLimit;
    int bestIndex = 0;
    for (int b = 0, e0 = 0; b < blocks_; ++b, e0 += kLanes) {
        if (!all && !(blockLeast[b] <= limit))
            continue;
        for (uint32_t near = all ? ~0u : NearEntries(approximations + e0, limit); near != 0; near &= near - 1) {
            const int e = e0 + std::countr_zero(near);
            if (e >= groupSize_)
                break;
            const float* entry = columns + static_cast<ptrdiff_t>(e / kLanes) * dimension_ * kLanes + e % kLanes;
            const double d = ExactDistance(entry, kLanes, target, m);
            if (d < best) {
                best = d;
                bestIndex = e;
            }
        }
    }
    return bestIndex;
}

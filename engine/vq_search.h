// The nearest-entry search of a codebook level: exact (it returns the entry
// that the exhaustive search returns, ties included) and fast (it compares
// all entries at once in single precision and checks only the entries that
// can still be the nearest in double precision).
#pragma once

#include <cstddef>
#include <vector>

// The exhaustive search: the entry among count entries of `dimension`
// floats (stored one after another) nearest to the target over the first m
// values. Distances are sums of squared differences in double precision;
// an entry replaces the best only when its distance is strictly smaller,
// starting from 1e11: among equal distances the first entry wins, and entry
// 0 when no distance is below 1e11.
int ExhaustiveNearest(const float* entries, int count, int dimension, const float* target, int m);

// The first pass of the search compares eight entries at a time (AVX2 with
// FMA) on processors that have it, else four; both give the same result.
// Chooses the form; false when the wide one is not available here.
bool UseWideVqKernel(bool wide);

// One level of a codebook in groups of consecutive entries (the top level
// is one group, the bottom level one group per top entry), each group's
// values stored in blocks of entries, column by column, for the search.
class VqSearchLevel {
public:
    // Entries compared side by side.
    static constexpr int kBlockEntries = 32;

    // Takes groups x groupSize entries of `dimension` floats, stored one
    // after another.
    void Arrange(const std::vector<float>& entries, int groups, int groupSize, int dimension);

    // Whether the level was arranged with this geometry.
    bool Holds(int groups, int groupSize, int dimension) const
    {
        return groups == groups_ && groupSize == groupSize_ && dimension == dimension_;
    }

    // The index within group g of the entry nearest to the target over its
    // first m values (1 <= m <= dimension): what ExhaustiveNearest returns
    // for that group.
    int Nearest(int g, const float* target, int m) const;
    // The same for `count` targets, target k at targets + k * stride, into
    // out[k]; on processors with AVX2 several targets share one pass over
    // the group.
    void NearestEach(int g, const float* targets, std::ptrdiff_t stride, int count, int m, int* out) const;

private:
    // The nearest entry from the first pass's results for one target (|t|^2
    // over m values in targetNorm).
    int Select(int g, const float* target, int m, double targetNorm, const float* approximations,
               const float* blockLeast) const;
    const float* Columns(int g) const
    {
        return columns_.data() + static_cast<std::size_t>(g) * blocks_ * dimension_ * kBlockEntries;
    }

    int groups_ = 0;
    int groupSize_ = 0;
    int dimension_ = 0;
    int blocks_ = 0;  // per group
    // The entries of a group in blocks of kBlockEntries, each block's values
    // column by column: value i of entry e of group g at
    // [((g * blocks + e / kBlockEntries) * dimension + i) * kBlockEntries + e % kBlockEntries].
    // The padding entries of a group's last block are never chosen.
    std::vector<float> columns_;
    // At the same place: the entry's squared norm over values 0 .. i.
    std::vector<float> norms_;
    // Per group and i, the largest norm over values 0 .. i.
    std::vector<double> largestNorm_;
};

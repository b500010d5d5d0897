/*
 * Builds one colour table for a set of pictures and turns their pixels into positions in that
 * table. ChoosePalette counts the distinct colours of all the pictures together and keeps them as
 * they are when they fit; otherwise MedianCut picks starting colours and Refine shifts them
 * towards the pixels they stand for. The key colour stays out of this reduction and joins the
 * table just before the final sort. MapToPalette needs that finished table, since its indices are
 * positions in the sorted order, and the same key if one was used.
 */
#include "tools/bitmaps/palette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace bitmaps {

namespace {

// An upper limit: Refine stops sooner once a round changes nothing.
constexpr int kRefineRounds = 12;

// Distinct colours give distinct numbers, so the result serves both as a map key and as a
// tie-breaker that makes the sorts repeatable.
uint32_t Pack(Rgb8 c)
{
    return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

int Channel(Rgb8 c, int axis)
{
    return axis == 0 ? c.r : axis == 1 ? c.g : c.b;
}

int Distance2(Rgb8 a, Rgb8 b)
{
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

struct Entry {
    Rgb8 colour;
    int64_t count;
};

// A run of histogram entries that will become one palette colour.
struct Bucket {
    // Half-open range into the histogram. The buckets never overlap and together cover all of it,
    // each with at least one entry.
    size_t begin, end;
};

// Weighted spread of a bucket along one axis (count times variance).
double Spread(const std::vector<Entry>& h, const Bucket& b, int axis)
{
    double n = 0, sum = 0, sum2 = 0;
    for (size_t i = b.begin; i < b.end; ++i) {
        const double v = Channel(h[i].colour, axis);
        n += h[i].count;
        sum += v * h[i].count;
        sum2 += v * v * h[i].count;
    }
    // Sum of squared deviations without a second pass. Value 10 counted once and 20 three times
    // give n = 4, sum = 70, sum2 = 1300, so 1300 - 4900 / 4 = 75.
    return n > 0 ? sum2 - sum * sum / n : 0;
}

Rgb8 Mean(const std::vector<Entry>& h, size_t begin, size_t end)
{
    int64_t n = 0, r = 0, g = 0, b = 0;
    for (size_t i = begin; i < end; ++i) {
        n += h[i].count;
        r += h[i].colour.r * h[i].count;
        g += h[i].colour.g * h[i].count;
        b += h[i].colour.b * h[i].count;
    }
    // Adding n / 2 rounds to nearest: 10 and 11 once each give (21 + 1) / 2 = 11. The range must
    // not be empty, or n is zero.
    return {static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
            static_cast<uint8_t>((b + n / 2) / n)};
}

// Splits the bucket of the largest spread at the median of its widest axis
// until there are enough buckets.
std::vector<Rgb8> MedianCut(std::vector<Entry>& h, size_t colours)
{
    std::vector<Bucket> buckets = {{0, h.size()}};
    while (buckets.size() < colours) {
        size_t best = 0;
        int bestAxis = 0;
        double bestSpread = 0;
        for (size_t i = 0; i < buckets.size(); ++i) {
            if (buckets[i].end - buckets[i].begin < 2)
                continue;
            for (int axis = 0; axis < 3; ++axis) {
                const double s = Spread(h, buckets[i], axis);
                if (s > bestSpread) {
                    best = i;
                    bestAxis = axis;
                    bestSpread = s;
                }
            }
        }
        if (bestSpread <= 0)
            break;
        Bucket& b = buckets[best];
        // Only this bucket's range is reordered, so the bounds of the others stay valid.
        std::sort(h.begin() + b.begin, h.begin() + b.end, [bestAxis](const Entry& x, const Entry& y) {
            const int cx = Channel(x.colour, bestAxis), cy = Channel(y.colour, bestAxis);
            return cx != cy ? cx < cy : Pack(x.colour) < Pack(y.colour);
        });
        int64_t total = 0;
        for (size_t i = b.begin; i < b.end; ++i)
            total += h[i].count;
        // Both halves keep at least one entry. Counts 1, 1, 1, 1 split after the second; 5, 1, 1,
        // 1 after the first; 1, 1, 1, 5 after the third, where the end - 1 limit stops the loop.
        size_t split = b.begin + 1;
        for (int64_t seen = h[b.begin].count; split < b.end - 1 && seen * 2 < total; ++split)
            seen += h[split].count;
        // The push may reallocate the vector and leave b dangling, so the shortened end is written
        // through the index.
        buckets.push_back({split, b.end});
        buckets[best].end = split;
    }
    std::vector<Rgb8> means;
    for (const Bucket& b : buckets)
        means.push_back(Mean(h, b.begin, b.end));
    return means;
}

// Returns palette.size() when there is no candidate, that is for an empty palette or one whose
// only entry is skipped.
size_t Nearest(Rgb8 c, const std::vector<Rgb8>& palette, std::optional<size_t> skip)
{
    size_t best = palette.size();
    int bestDistance = 0;
    for (size_t i = 0; i < palette.size(); ++i) {
        if (skip && *skip == i)
            continue;
        const int d = Distance2(c, palette[i]);
        if (best == palette.size() || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Moves every colour to the weighted mean of the histogram colours nearest
// to it.
void Refine(const std::vector<Entry>& h, std::vector<Rgb8>& palette)
{
    for (int round = 0; round < kRefineRounds; ++round) {
        std::vector<std::array<int64_t, 4>> sums(palette.size(), {0, 0, 0, 0});
        for (const Entry& e : h) {
            // The palette stays unchanged until all entries are assigned; a sum holds red, green,
            // blue and the pixel count.
            auto& s = sums[Nearest(e.colour, palette, std::nullopt)];
            s[0] += e.colour.r * e.count;
            s[1] += e.colour.g * e.count;
            s[2] += e.colour.b * e.count;
            s[3] += e.count;
        }
        bool moved = false;
        for (size_t i = 0; i < palette.size(); ++i) {
            const int64_t n = sums[i][3];
            // A colour that is nearest to nothing, such as the second of two equal ones, stays
            // where it is; its mean would divide by zero.
            if (n == 0)
                continue;
            const Rgb8 mean{static_cast<uint8_t>((sums[i][0] + n / 2) / n), static_cast<uint8_t>((sums[i][1] + n / 2) / n),
                            static_cast<uint8_t>((sums[i][2] + n / 2) / n)};
            moved = moved || !(mean == palette[i]);
            palette[i] = mean;
        }
        if (!moved)
            break;
    }
}

int Brightness(Rgb8 c)
{
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

}  // namespace

std::vector<Rgb8> ChoosePalette(const std::vector<std::vector<Rgb8>>& pictures, int maxColours, std::optional<Rgb8> key)
{
    // Ordered by packed value, so the histogram does not depend on the order of pictures or
    // pixels.
    std::map<uint32_t, Entry> counts;
    for (const auto& picture : pictures)
        for (const Rgb8& c : picture)
            if (!key || !(c == *key))
                counts.try_emplace(Pack(c), Entry{c, 0}).first->second.count++;
    std::vector<Entry> histogram;
    for (const auto& [packed, entry] : counts)
        histogram.push_back(entry);

    // The key takes one place of the table.
    const size_t room = static_cast<size_t>(maxColours) - (key ? 1 : 0);
    std::vector<Rgb8> palette;
    if (histogram.size() <= room) {
        for (const Entry& e : histogram)
            palette.push_back(e.colour);
    } else {
        palette = MedianCut(histogram, room);
        Refine(histogram, palette);
    }
    if (key) {
        // A refined colour may land on the key; move it one step away.
        for (Rgb8& c : palette)
            if (c == *key)
                c.b = c.b > 0 ? c.b - 1 : 1;
        palette.push_back(*key);
    }
    std::sort(palette.begin(), palette.end(), [](Rgb8 a, Rgb8 b) {
        const int ba = Brightness(a), bb = Brightness(b);
        return ba != bb ? ba < bb : Pack(a) < Pack(b);
    });
    // Means can round to the same colour, and a colour moved off the key can meet another. The
    // sort has put equal ones side by side, so the table may end up shorter than maxColours.
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    return palette;
}

std::vector<uint8_t> MapToPalette(const std::vector<Rgb8>& pixels, const std::vector<Rgb8>& palette, std::optional<Rgb8> key)
{
    // Indices are stored in one byte, so 255 is the highest.
    if (palette.empty() || palette.size() > 256)
        throw std::invalid_argument("a palette holds 1 to 256 colours");
    std::optional<size_t> keyIndex;
    if (key) {
        const auto it = std::find(palette.begin(), palette.end(), *key);
        if (it == palette.end())
            throw std::invalid_argument("the key colour is not in the palette");
        keyIndex = static_cast<size_t>(it - palette.begin());
    }
    std::vector<uint8_t> indices;
    indices.reserve(pixels.size());
    for (const Rgb8& c : pixels) {
        // Other pixels skip the key's entry even when it is closest: with key (155, 155, 155), a
        // pixel (155, 155, 154) goes to the nearest remaining colour.
        const size_t i = keyIndex && c == *key ? *keyIndex : Nearest(c, palette, keyIndex);
        if (i >= palette.size())
            throw std::invalid_argument("a palette of only the key colour cannot paint a pixel");
        indices.push_back(static_cast<uint8_t>(i));
    }
    return indices;
}

}  // namespace bitmaps

// The per-frame decisions (prediction, transients, high-frequency VQ) and
// the bit allocation: minimum allocation, water filling by priority, and
// the exact refinement that brings the frame within 30 bits of its budget.
#include "engine/bitstream_widths.h"
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The factor on a subband's priority when its ABITS is raised from a.
constexpr double kAbitsNoiseFactor[26] = {0.0883883476, 0.3535533906, 0.5,  0.7071067812, 0.5,  0.5,  0.5,
                                          0.7071067812, 0.25,         0.25, 0.25,         0.25, 0.25, 0.25,
                                          0.25,         0.25,         0.25, 0.25,         0.25, 0.25, 0.25,
                                          0.25,         0.25,         0.25, 0.25,         0.25};

// Minimum allocation of the extension band, by absolute subband number.
constexpr int kExtensionMinimumAllocation[32] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3,
                                                 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The cells of one subframe in a tournament: the best cell is the one with
// the largest priority and, among equal priorities, the later cell in scan
// order (channel, then subband), which is what a scan keeping the last of
// equal maxima chooses. Each cell's priority and scan position form one
// integer key, so that a match is a plain maximum; changing a cell replays
// the matches on its way to the top. Each cell's priority and allocation
// index are also kept here, written through to its subband coder.
class CellTournament {
public:
    void Build(ChannelCoder* coders, int channels, int first, int sf)
    {
        sf_ = sf;
        count_ = 0;
        for (int ch = 0; ch < channels; ++ch)
            for (int b = first; b < coders[ch].VQSUB; ++b) {
                SubbandCoder& sb = coders[ch].subbands[b];
                coder_[count_] = &sb;
                priority_[count_] = sb.priority[sf];
                abits_[count_] = sb.ABITS[sf];
                ++count_;
            }
        leaves_ = 1;
        while (leaves_ < count_)
            leaves_ *= 2;
        for (int i = 0; i < leaves_; ++i)
            keys_[leaves_ + i] = i < count_ ? Key(priority_[i], i) : 0;  // 0: below every cell
        for (int i = leaves_ - 1; i >= 1; --i)
            keys_[i] = std::max(keys_[2 * i], keys_[2 * i + 1]);
    }
    // Whether a cell with a priority of 0 or more is left.
    bool HasBest() const { return count_ > 0 && keys_[1] >= Key(0.0f, 0); }
    int Best() const { return static_cast<int>(keys_[1] & 0xFFFFFFFFu); }
    float Priority(int cell) const { return priority_[cell]; }
    int Abits(int cell) const { return abits_[cell]; }
    void Set(int cell, float priority, int abits)
    {
        priority_[cell] = priority;
        abits_[cell] = abits;
        coder_[cell]->priority[sf_] = priority;
        coder_[cell]->ABITS[sf_] = abits;
        // Up the tree: each match between the winner so far on the cell's
        // way and the other side.
        uint64_t key = Key(priority, cell);
        int i = leaves_ + cell;
        keys_[i] = key;
        for (; i > 1; i /= 2) {
            key = std::max(key, keys_[i ^ 1]);
            keys_[i / 2] = key;
        }
    }

private:
    // Orders as the priorities compare (-0 as 0), then by scan position; a
    // priority that is not a number comes below every other.
    static uint64_t Key(float priority, int cell)
    {
        uint32_t bits = 0;
        if (priority != 0.0f)
            std::memcpy(&bits, &priority, sizeof bits);
        bits = bits & 0x80000000u ? ~bits : bits | 0x80000000u;
        if (priority != priority)
            bits = 0;
        return static_cast<uint64_t>(bits) << 32 | static_cast<uint32_t>(cell);
    }

    static constexpr int kCells = 5 * 32;
    uint64_t keys_[2 * 256];  // keys_[1] the best; the leaves from keys_[leaves_]
    SubbandCoder* coder_[kCells];
    float priority_[kCells];
    int abits_[kCells];
    int count_ = 0;
    int leaves_ = 1;
    int sf_ = 0;
};

// The refinement stops after this many rounds of raising and lowering even
// if the remaining bits keep changing.
constexpr int kMaxRefinementRounds = 64;

}  // namespace

void CEncoder::DecidePrediction(int limit)
{
    for (int sf = 0; sf < subframeCount; ++sf) {
        for (int ch = 0; ch < primaryChannels; ++ch) {
            ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            int count = 0;
            for (int b = firstSubband; b < VQSB; ++b) {
                SubbandCoder& sb = coder.subbands[b];
                sb.PMODE[sf] = 0;
                if (b < coder.VQSUB && count < limit && sb.priority[sf] != 0.0f) {
                    sb.AnalysePrediction(sf);
                    if (sb.PMODE[sf] == 1)
                        ++count;
                }
            }
        }
    }
}

void CEncoder::DecideTransients(int limit)
{
    for (int sf = 0; sf < subframeCount; ++sf) {
        int count = 0;
        for (int b = firstSubband; b < VQSB; ++b) {
            for (int ch = 0; ch < primaryChannels; ++ch) {
                ChannelCoder& coder = coders[static_cast<size_t>(ch)];
                SubbandCoder& sb = coder.subbands[b];
                sb.TMODE[sf] = 0;
                if (b < coder.VQSUB && count < limit && sb.PMODE[sf] == 0) {
                    sb.FindTransient(sf);
                    if (sb.TMODE[sf] > 0)
                        ++count;
                }
            }
        }
    }
}

void CEncoder::QuantiseHfVq()
{
    // Every target of a channel searched together (the search reads the
    // codebook once for several of them); a target has 8 SSC <= 32 values.
    constexpr int kLength = 32;
    float v[32 * kMaxSubframes][kLength];
    int index[32 * kMaxSubframes];
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        int count = 0;
        for (int b = coder.VQSUB; b < coder.SUBS; ++b)
            for (int sf = 0; sf < subframeCount; ++sf)
                coder.subbands[b].HfVqTarget(sf, v[count++]);
        TwoLevelSearchEach(hfCodebook, v[0], kLength, count, 8 * subsubframeCount, index);
        count = 0;
        for (int b = coder.VQSUB; b < coder.SUBS; ++b)
            for (int sf = 0; sf < subframeCount; ++sf, ++count)
                coder.subbands[b].ApplyHfVq(sf, index[count], v[count]);
    }
}

int CEncoder::MinimumAllocation()
{
    const int* stepCost = extensionPass ? extensionAbitsStepCost : abitsStepCost;
    int bits = 0;
    if (extensionPass) {
        int cells = 0;
        for (int ch = 0; ch < primaryChannels; ++ch)
            cells += std::max(0, coders[static_cast<size_t>(ch)].VQSUB - firstSubband);
        bits = kVectorCodeBits * halfSubsubframeCount * subframeCount * cells;
    }
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        for (int b = firstSubband; b < coder.VQSUB; ++b) {
            SubbandCoder& sb = coder.subbands[b];
            for (int sf = 0; sf < subframeCount; ++sf) {
                int m = extensionPass ? kExtensionMinimumAllocation[b] : minimumAllocationTable[b];
                if (extensionPass && sb.PMODE[sf] == 1) {
                    m = 2;
                    sb.priority[sf] = static_cast<float>(sb.priority[sf] * kAbitsNoiseFactor[0]);
                    sb.priority[sf] = static_cast<float>(sb.priority[sf] * kAbitsNoiseFactor[1]);
                }
                sb.ABITS[sf] = m;
                for (int a = 0; a < m; ++a)
                    bits += stepCost[a];
            }
        }
    }
    return bits;
}

int CEncoder::WaterFillSbFrm(int budget)
{
    if (budget < -10000) {
        EngineMessage << "\n\nCEncoder::WaterFillSbFrm():\n\tBit rate too low to satisfy minimum bit allocation.\n"
                      << "\tConsider turn on joint intensity coding\n"
                      << "\t\t and/or \n\tReduce the number of active subbands.\n"
                      << "\tThis occured when encoding "
                      << (extensionPass ? "the upper band (up to 48 kHz) of \n\textended audio (up to 96 kHz).\n"
                                        : "core audio (up to 48 kHz).\n")
                      << "\n";
        EngineBox();
    }
    const int* stepCost = extensionPass ? extensionAbitsStepCost : abitsStepCost;
    const int limit = extensionPass ? extensionAbitsLimit : abitsTable->rowCount - 1;
    int cells = 0;
    for (int ch = 0; ch < primaryChannels; ++ch) {
        const int v = coders[static_cast<size_t>(ch)].VQSUB;
        if (v > firstSubband)
            cells += (v - firstSubband) * subframeCount;
    }
    const int share = budget / subframeCount;
    int left = budget - share * subframeCount;  // the remainder goes to subframe 0
    int full = 0;
    CellTournament tournament;
    for (int sf = 0; sf < subframeCount; ++sf) {
        left += share;
        tournament.Build(coders.get(), primaryChannels, firstSubband, sf);
        for (;;) {
            // The cell with the largest priority, ties going to the later
            // cell; when every priority is negative the scan's starting cell
            // (from then on every priority of the subframe stays negative).
            const bool found = tournament.HasBest();
            const int best = found ? tournament.Best() : 0;
            SubbandCoder& first = coders[0].subbands[firstSubband];
            const int a = found ? tournament.Abits(best) : first.ABITS[sf];
            const float p = found ? tournament.Priority(best) : first.priority[sf];
            if (a < limit) {
                if (stepCost[a] > left)
                    break;  // the subframe ends even if a cheaper step would fit
                const float lowered = static_cast<float>(p * kAbitsNoiseFactor[a]);
                if (found) {
                    tournament.Set(best, lowered, a + 1);
                } else {
                    first.priority[sf] = lowered;
                    first.ABITS[sf] = a + 1;
                }
                left -= stepCost[a];
                if (left == 0)
                    break;
            } else {
                if (found)
                    tournament.Set(best, -1.0f, a);
                else
                    first.priority[sf] = -1.0f;
                ++full;
            }
            if (full >= cells - 3)
                break;
        }
    }
    return left;
}

int CEncoder::AllocateBits()
{
    const int frameBits = extensionPass ? extensionFrameBits : coreFrameBits;
    float& factor = extensionPass ? extensionBudgetFactor : coreBudgetFactor;

    const int minimumBits = MinimumAllocation();
    const int side = SideBits();
    int B0 = frameBits - side;
    // The factor widens the budget of the water filling. A frame whose
    // minimum allocation already overruns keeps its real deficit: a factor
    // grown over quiet frames would magnify it beyond the water filling's
    // limit and end the encode, though no step fits either way.
    const int base = B0 - AbitsCodeBits() - minimumBits;
    const int budget = base > 0 ? static_cast<int>(static_cast<double>(base) * static_cast<double>(factor)) : base;
    int r = WaterFillSbFrm(budget);

    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        if (huffmanAbitsLimit < 10)
            for (int c = std::max(0, huffmanAbitsLimit); c < 10; ++c)
                coder.SEL[c] = bitstreamWidths.maxSEL[c];
        coder.Quantise();
    }

    if (abitsHuffmanSwitch == 1 || huffmanAbitsLimit > 0) {
        r = RemainingBits(B0);
        if (huffmanAbitsLimit > 0) {
            if (r > 0)
                factor += 0.1f;
            else if (r < -500)
                factor -= 0.005f;
        }
    }

    if (r < 0 || r > 30) {
        const int* stepCost = extensionPass ? extensionAbitsStepCost : abitsStepCost;
        const int* minimum = extensionPass ? kExtensionMinimumAllocation : minimumAllocationTable;
        const int limit = extensionPass ? extensionAbitsLimit : abitsTable->rowCount - 1;
        r = RefineAllocation(r, frameBits, B0, stepCost, minimum, limit);
    }

    // The next frame's prediction starts from the reconstruction the
    // decoder holds: the last samples of the active subbands, or, when the
    // header's HFLAG is 0, nothing at all, since a decoder then clears its
    // history at the start of every frame.
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        const int kept = HFLAG != 0 ? coder.SUBS : firstSubband;
        for (int b = firstSubband; b < kept; ++b)
            coder.subbands[b].KeepHistory();
        for (int b = kept; b < 32; ++b)
            coder.subbands[b].ClearHistory();
    }
    return r;
}

int CEncoder::RefineAllocation(int r, int frameBits, int& B0, const int* stepCost, const int* minimum, int limit)
{
    int top = 0;
    for (int ch = 0; ch < primaryChannels; ++ch)
        top = std::max(top, coders[static_cast<size_t>(ch)].VQSUB);

    for (int round = 0; round < kMaxRefinementRounds; ++round) {
        const int rAtStart = r;

        // Raising, lowest subbands first, while more than 30 bits are left.
        while (r > 30) {
            const int rBefore = r;
            bool counted = true;
            for (int b = firstSubband; b < top && r > 30; ++b) {
                for (int ch = 0; ch < primaryChannels && r > 30; ++ch) {
                    ChannelCoder& coder = coders[static_cast<size_t>(ch)];
                    if (coder.VQSUB <= b)
                        break;
                    SubbandCoder& sb = coder.subbands[b];
                    for (int sf = 0; sf < subframeCount && r > 30; ++sf) {
                        if (sb.ABITS[sf] >= limit)
                            continue;
                        r -= stepCost[sb.ABITS[sf]++];
                        sb.Quantise();
                        counted = r > 30;
                        if (counted)
                            r = RemainingBits(B0);
                    }
                }
            }
            if (!counted)
                r = RemainingBits(B0);
            if (r == rBefore)
                break;
        }

        // Lowering, highest subbands first, while the frame is over budget.
        bool refinementEnds = false;
        while (r < 0) {
            const int rBefore = r;
            bool counted = true;
            for (int b = top - 1; b >= firstSubband && r < 0; --b) {
                for (int ch = 0; ch < primaryChannels && r < 0; ++ch) {
                    ChannelCoder& coder = coders[static_cast<size_t>(ch)];
                    if (coder.VQSUB <= b)
                        break;
                    SubbandCoder& sb = coder.subbands[b];
                    for (int sf = 0; sf < subframeCount && r < 0; ++sf) {
                        if (sb.ABITS[sf] <= minimum[b])
                            continue;
                        r += stepCost[--sb.ABITS[sf]];
                        sb.Quantise();
                        counted = r >= 0;
                        if (counted)
                            r = RemainingBits(B0);
                    }
                }
            }
            if (!counted)
                r = RemainingBits(B0);
            if (r != rBefore)
                continue;
            // Stuck: the highest subband becomes VQ coded for this frame.
            if (top <= firstSubband) {
                refinementEnds = true;
                break;
            }
            EngineMessage << "stuck";
            const int oldTop = top--;
            for (int ch = 0; ch < primaryChannels; ++ch) {
                ChannelCoder& coder = coders[static_cast<size_t>(ch)];
                if (coder.VQSUB == oldTop) {
                    coder.VQSUB = top;
                    coder.subbands[top].QuantiseHfVq();
                    // The extension has no high-frequency VQ and its header
                    // one count of active subbands: there the subband leaves
                    // the frame, or the header would announce codes that
                    // are not sent.
                    if (extensionPass)
                        coder.SUBS = top;
                }
            }
            B0 = frameBits - SideBits();
            r = RemainingBits(B0);
        }
        if (refinementEnds || r <= 30 || r == rAtStart)
            break;
    }
    return r;
}

// Exact bit counts of a frame's side information and samples, as the frame
// writer will write them, with the choice of the cheapest Huffman books.
#include "engine/bitstream_widths.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"

namespace {

// Starting cost that CheapestBook must beat. It is also the cost handed back when a set has no
// books, so a sum that includes it is far beyond any frame budget.
constexpr int kNoCost = 999999999;

// Values of one channel, gathered before they are costed.
struct ValueList {
    // Sized for HuffmanScaleBits, the largest user, which adds at most two scale indices per
    // subband and subframe. Add does not check the size, so a new user must stay within it.
    int values[32 * 2 * kMaxSubframes + 16];
    int count = 0;
    void Add(int v) { values[count++] = v; }
};

// The cheapest book of a set for a list of values: the first of equal costs.
int CheapestBook(HuffmanBookSet& set, const int* values, int count, int& cost)
{
    // Each book is selected and costed over the whole list. The last Select names the last book of
    // the set and not the winner, so callers learn the choice from the returned index alone.
    int best = kNoCost, bestBook = 0;
    for (int b = 0; b < set.bookCount; ++b) {
        set.Select(b);
        const int c = set.Cost(values, count);
        if (c < best) {
            best = c;
            bestBook = b;
        }
    }
    cost = best;
    return bestBook;
}

// Sums the widths of the leading classes: all 10 take 24 bits, and the 6 that extensionAbitsLimit
// 7 leaves take 12.
int SumOfSelWidths(int classes)
{
    int bits = 0;
    for (int c = 0; c < classes; ++c)
        bits += bitstreamWidths.SEL[c];
    return bits;
}

}  // namespace

// Counts the fields whose size follows from the frame layout and the coder settings. ABITS, TMODE,
// scale and sample codes are left to the other counters, and the ADJ fields to SampleCodeBits,
// because they depend on the books chosen there.
int CEncoder::HeaderBits()
{
    const BitstreamWidthTable& w = bitstreamWidths;
    const int ssc = subsubframeCount;
    int bits;
    if (!extensionPass) {
        bits = CoreFrameHeaderBits() + (CPF ? w.HCRC : 0) + w.SUBFS + w.PCHS;
        // Per core channel this is 5 + 5 + 3 + 2 + 3 + 3 bits and 24 for SEL, together 45.
        bits += primaryChannels * (w.SUBS + w.VQSUB + w.JOINX + w.THUFF + w.SHUFF + w.BHUFF + SumOfSelWidths(10));
        bits += CPF ? w.AHCRC : 0;
    } else {
        bits = kExtensionSyncBits + kExtensionReservedBits + kExtensionFirstSubbandBits;
        // The extension has no VQSUB or THUFF field and fewer SEL classes: 5 + 3 + 3 + 3 + 12 = 26
        // bits per channel.
        bits += primaryChannels * (w.SUBS + w.JOINX + w.SHUFF + w.BHUFF + SumOfSelWidths(extensionAbitsLimit - 1));
        bits += CPF ? w.AHCRC : 0;
    }
    for (int sf = 0; sf < subframeCount; ++sf) {
        if (!extensionPass)
            bits += w.SSC + w.PSC;
        for (int ch = 0; ch < primaryChannels; ++ch) {
            const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            // Runs to SUBS and not to VQSUB, so the subbands from VQSUB up also count a PMODE bit.
            // A non-zero PMODE adds a 12-bit PVQ.
            for (int b = firstSubband; b < coder.SUBS; ++b) {
                bits += w.PMODE;
                if (coder.subbands[b].PMODE[sf] != 0)
                    bits += w.PVQ;
            }
            if (coder.JOINX > 0)
                bits += w.JOIN_SHUFF;
            if (!extensionPass) {
                if (MIX && primaryChannels > 2)
                    bits += 2 * w.DOWNMIX;
                if (coder.SUBS > coder.VQSUB)
                    bits += w.HFREQ * (coder.SUBS - coder.VQSUB);
            }
        }
        if (!extensionPass && DYNF)
            bits += w.RANGE;
        if (CPF)
            bits += w.SICRC;
        // One more value of LFE width comes on top of the samples: LFF 1 with four subsubframes
        // gives (8 + 1) * 8 = 72 bits.
        if (!extensionPass && LFF != 0)
            bits += (2 * LFF * ssc + 1) * w.LFE;
        // With ASPF a sync word closes each subsubframe, otherwise each subframe: 64 or 16 bits
        // for four subsubframes.
        bits += ASPF ? kDsyncBits * ssc : kDsyncBits;
    }
    return bits;
}

// Besides counting, this sets BHUFF for each channel. One book serves all subframes of a channel,
// so the list spans them all before a book is chosen.
int CEncoder::AbitsCodeBits()
{
    const int width = extensionPass ? extensionAbitsCodeWidth : abitsCodeWidth;
    // Extension indices coded plain are flagged by BHUFF 7, the first value
    // that does not name an extension book.
    const int plainFlag = extensionPass ? 7 : width + 1;
    int total = 0;
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        // Held at zero when VQSUB lies at or below firstSubband, so such a channel does not
        // subtract bits.
        const int perSubframe = coder.VQSUB > firstSubband ? coder.VQSUB - firstSubband : 0;
        const int codes = perSubframe * subframeCount;
        if (abitsHuffmanSwitch == 0) {
            total += width * codes;
            coder.BHUFF = plainFlag;
            continue;
        }
        ValueList list;
        bool plain = false;
        for (int sf = 0; sf < subframeCount; ++sf) {
            // The difference chain restarts in each subframe. Extension indices 3, 5, 4 become the
            // differences 3, 2, -1 and are listed as 5, 3, 2.
            int previous = 0;
            for (int b = firstSubband; b < coder.VQSUB; ++b) {
                const int a = coder.subbands[b].ABITS[sf];
                if (!extensionPass) {
                    // The core books code ABITS - 1, so an index of 0 has no code. One such
                    // subband makes the whole channel use plain codes, and its list is dropped.
                    if (a - 1 < 0)
                        plain = true;
                    list.Add(a - 1);
                } else {
                    list.Add(Fold(a - previous));
                    previous = a;
                }
            }
        }
        if (plain) {
            total += width * codes;
            coder.BHUFF = plainFlag;
            continue;
        }
        int cost = 0;
        coder.BHUFF = CheapestBook(extensionPass ? extensionAbitsBooks : abitsBooks, list.values, list.count, cost);
        total += cost;
    }
    return total;
}

// Sets THUFF along with the count. With a single subsubframe there is no position to signal, so it
// returns early and leaves THUFF as it was.
int CEncoder::TmodeCodeBits()
{
    if (subsubframeCount < 2)
        return 0;
    int total = 0;
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        ValueList list;
        for (int b = firstSubband; b < coder.VQSUB; ++b)
            for (int sf = 0; sf < subframeCount; ++sf)
                if (coder.subbands[b].ABITS[sf] > 0)
                    list.Add(coder.subbands[b].TMODE[sf]);
        // Plain codes take 2 bits for each subband and subframe with a non-zero allocation, the
        // ones gathered above, and THUFF 3 marks them.
        if (tmodeHuffmanSwitch == 0) {
            total += 2 * list.count;
            coder.THUFF = 3;
            continue;
        }
        int cost = 0;
        coder.THUFF = CheapestBook(tmodeBooks, list.values, list.count, cost);
        total += cost;
    }
    return total;
}

// The switch covers only the channels' own scale indices; joint scales take a Huffman book either
// way.
int CEncoder::ScaleCodeBits()
{
    return (scaleHuffmanSwitch == 0 ? PlainScaleBits() : HuffmanScaleBits()) + JointScaleBits();
}

int CEncoder::PlainScaleBits()
{
    const int width = extensionPass ? extensionScaleIndexBits : scaleIndexBits;
    int count = 0;
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        for (int sf = 0; sf < subframeCount; ++sf) {
            for (int b = firstSubband; b < coder.VQSUB; ++b) {
                const SubbandCoder& sb = coder.subbands[b];
                // The extension counts a scale index even at allocation 0, since that index still
                // sends vector codes. The core sends none for an empty subband and a second one
                // when TMODE is above 0.
                if (extensionPass) {
                    ++count;
                } else if (sb.ABITS[sf] > 0) {
                    ++count;
                    if (sb.TMODE[sf] > 0)
                        ++count;
                }
            }
            if (!extensionPass && coder.SUBS > coder.VQSUB)
                count += coder.SUBS - coder.VQSUB;
        }
        // The plain flag follows the width: 5 for 6-bit indices, 6 for 7-bit ones.
        coder.SHUFF = width - 1;
    }
    return count * width;
}

int CEncoder::HuffmanScaleBits()
{
    int total = 0;
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        ValueList list;
        for (int sf = 0; sf < subframeCount; ++sf) {
            int previous = 0;
            // Codes each index as the difference from the one before it, so the loops below must
            // visit the indices in the order they are sent. Indices 20, 22, 21 are listed as 39,
            // 3, 2. The chain starts from 0 in each subframe and runs on into the subbands from
            // VQSUB up.
            auto add = [&](int index) {
                list.Add(Fold(index - previous));
                previous = index;
            };
            for (int b = firstSubband; b < coder.VQSUB; ++b) {
                const SubbandCoder& sb = coder.subbands[b];
                if (extensionPass) {
                    add(sb.SCALES[2 * sf]);
                } else if (sb.ABITS[sf] > 0) {
                    add(sb.SCALES[2 * sf]);
                    if (sb.TMODE[sf] > 0)
                        add(sb.SCALES[2 * sf + 1]);
                }
            }
            if (!extensionPass)
                for (int b = coder.VQSUB; b < coder.SUBS; ++b)
                    add(coder.subbands[b].SCALES[2 * sf]);
        }
        int cost = 0;
        coder.SHUFF = CheapestBook(scaleBooks, list.values, list.count, cost);
        total += cost;
    }
    return total;
}

// Picks one book per subframe, where the other scale indices share one per channel. JOINX is the
// source channel's number counted from 1, and only the subbands that the source alone codes have
// joint scales. They are folded without differencing: -64 gives 128.
int CEncoder::JointScaleBits()
{
    int total = 0;
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        if (coder.JOINX <= 0)
            continue;
        const ChannelCoder& source = coders[static_cast<size_t>(coder.JOINX - 1)];
        for (int sf = 0; sf < subframeCount; ++sf) {
            ValueList list;
            for (int b = coder.SUBS; b < source.SUBS; ++b)
                list.Add(Fold(coder.subbands[b].JOIN_SCALES[sf]));
            int cost = 0;
            coder.JOIN_SHUFF[sf] = CheapestBook(scaleBooks, list.values, list.count, cost);
            total += cost;
        }
    }
    return total;
}

// Leaves out the ABITS codes, which RemainingBits counts with the samples because both change with
// the allocation.
int CEncoder::SideBits()
{
    return HeaderBits() + (extensionPass ? 0 : TmodeCodeBits()) + ScaleCodeBits();
}

// Works in two passes per channel: the first costs the Huffman classes and sets SEL, the second
// adds the allocations coded by other means.
int CEncoder::SampleCodeBits()
{
    const int L = huffmanAbitsLimit;
    const int ssc = subsubframeCount;
    const int n = subsubframeSamples * ssc;
    int total = 0;
    int folded[kMaxSubbandSamples];
    for (int ch = 0; ch < primaryChannels; ++ch) {
        ChannelCoder& coder = coders[static_cast<size_t>(ch)];
        // Huffman classes: a running cost per book of each class.
        int classCost[10][7] = {};
        for (int b = firstSubband; b < coder.VQSUB && L > 0; ++b) {
            const SubbandCoder& sb = coder.subbands[b];
            for (int sf = 0; sf < subframeCount; ++sf) {
                // The extension's first two indices are vector codes, so its index 2 is class 1.
                // Indices 0 and 1 fall below 1 and are skipped here.
                const int a = extensionPass ? sb.ABITS[sf] - 1 : sb.ABITS[sf];
                if (a < 1 || a > L)
                    continue;
                const int32_t* q = sb.quantised + sf * n;
                for (int i = 0; i < n; ++i)
                    folded[i] = Fold(q[i]);
                HuffmanBookSet& set = quantBooks[a - 1];
                for (int book = 0; book < set.bookCount; ++book) {
                    // Books lie one after another in base, 2 * levels entries apart, with the code
                    // lengths first. Costs are summed over all blocks of a class because SEL names
                    // one book per class and channel.
                    const int32_t* lengths = set.base + book * 2 * set.levels;
                    int cost = 0;
                    for (int i = 0; i < n; ++i)
                        cost += lengths[folded[i]];
                    classCost[a - 1][book] += cost;
                }
            }
        }
        for (int c = 0; c < L && c < 10; ++c) {
            const HuffmanBookSet& set = quantBooks[c];
            int bestBook = 0;
            if (classCost[c][0] > 0 && set.bookCount > 1)
                for (int book = 1; book < set.bookCount; ++book)
                    if (classCost[c][book] < classCost[c][bestBook])
                        bestBook = book;
            // Only classes below L are written. The others keep their SEL, whose initial value
            // equals maxSEL and so adds no ADJ below.
            coder.SEL[c] = bestBook;
            total += classCost[c][bestBook];
        }
        // Block codes, linear codes and the extension's vector codes.
        for (int b = firstSubband; b < coder.VQSUB; ++b) {
            const SubbandCoder& sb = coder.subbands[b];
            for (int sf = 0; sf < subframeCount; ++sf) {
                int a = sb.ABITS[sf];
                if (extensionPass) {
                    if (a == 0) {
                        total += kVectorCodeBits * halfSubsubframeCount;
                        continue;
                    }
                    if (a == 1) {
                        total += kVectorCodeBits * ssc;
                        continue;
                    }
                    a -= 1;
                }
                if (a > L) {
                    // A block code covers four samples. Linear codes take a - 3 bits per sample:
                    // at 8 that is 5 bits, or 160 for 32 samples.
                    if (a <= 7)
                        total += blockCodes[a - 1].bits * (n / 4);
                    else
                        total += (a - 3) * n;
                }
            }
        }
        // A SEL below maxSEL names a Huffman book and brings a 2-bit ADJ, even if no subband uses
        // the class.
        if (!extensionPass)
            for (int c = 0; c < 10; ++c)
                if (coder.SEL[c] < bitstreamWidths.maxSEL[c])
                    total += bitstreamWidths.ADJ;
    }
    return total;
}

// Also refreshes BHUFF and SEL for the present allocation. Side bits are not deducted here, and a
// negative result means the allocation overspends.
int CEncoder::RemainingBits(int available)
{
    const int abits = AbitsCodeBits();
    return available - abits - SampleCodeBits();
}

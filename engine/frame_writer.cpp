// The frame writer: the core frame header, the primary audio coding header
// and the subframes (side information, high-frequency VQ, LFE, audio codes,
// DSYNC), and the 96 kHz extension header and subframes. The writer only
// reads the coders' state: every mapping is done on copies, so the same
// frame can be written again.
#include "engine/bitstream_widths.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"

#include <cmath>

namespace {

// A scratch list of one group of values, written with one Huffman encode.
struct Scratch {
    int values[32 * 2 * kMaxSubframes + 16];
    int count = 0;
    void Add(int v) { values[count++] = v; }
};

void WriteHuffman(CCmpCh& out, HuffmanBookSet& set, int book, const Scratch& list)
{
    set.Select(book);
    BitField pairs[32 * 2 * kMaxSubframes + 16];
    set.Encode(list.count, list.values, pairs);
    out.PutFields(list.count, pairs);
}

}  // namespace

void CEncoder::WriteFrameHeader()
{
    const BitstreamWidthTable& w = bitstreamWidths;
    CCmpCh& out = *wordBuffer;
    // One field for every channel before the next field starts.
    auto perChannel = [&](int bits, auto value) {
        for (int ch = 0; ch < primaryChannels; ++ch)
            out.PutBits(bits, value(coders[static_cast<size_t>(ch)]));
    };

    if (extensionPass) {
        out.AlignWords();
        out.PutBits(kExtensionSyncBits, static_cast<int32_t>(kExtensionSync));
        out.PutBits(kExtensionReservedBits, 0);
        out.PutBits(kExtensionFirstSubbandBits, extensionFirstSubband);
        // SUBS holds the pass's active subbands (fewer than extensionSUBS
        // when the allocation had to drop the highest).
        perChannel(w.SUBS, [](const ChannelCoder& c) { return c.SUBS - 1; });
        perChannel(w.JOINX, [](const ChannelCoder& c) { return c.JOINX; });
        perChannel(w.SHUFF, [](const ChannelCoder& c) { return c.SHUFF; });
        perChannel(w.BHUFF, [](const ChannelCoder& c) { return c.BHUFF; });
        for (int c = 0; c < extensionAbitsLimit - 1; ++c)
            for (int ch = 0; ch < primaryChannels; ++ch)
                out.PutBits(w.SEL[c], coders[static_cast<size_t>(ch)].SEL[c]);
        if (CPF)
            out.PutBits(w.AHCRC, 0xFFFF);
        return;
    }

    out.Reset();
    out.PutBits(w.SYNC_HIGH, 0x7FFE);
    out.PutBits(w.SYNC_LOW, 0x8001);
    out.PutBits(w.FTYPE, 1);
    out.PutBits(w.SHORT, 31);
    out.PutBits(w.CPF, CPF);
    out.PutBits(w.NBLKS, frameSize / 32 - 1);
    out.PutBits(w.FSIZE, frameBytes - 1);
    out.PutBits(w.AMODE, AMODE);
    out.PutBits(w.SFREQ, SFREQ);
    out.PutBits(w.RATE, RATE);
    out.PutBits(w.MIX, MIX);
    out.PutBits(w.DYNF, DYNF);
    // No time code and no auxiliary data follow the subframes, so both flags
    // are 0 whatever -t and -x say: a set flag makes decoders look for them.
    out.PutBits(w.TIMEF, 0);
    out.PutBits(w.AUXF, 0);
    out.PutBits(w.HDCD, HDCD);
    out.PutBits(w.EXT_AUDIO_ID_FIRST, 0);
    out.PutBits(w.EXT_AUDIO_ID_REST, 0);
    // The 96 kHz band follows the core in a layout of this encoder's own.
    // Announcing it would make standard decoders look for an extension of
    // the standard's (type 0, channel extension) and fail on every frame, so
    // the flag stays 0 and decoders play the core and skip the rest.
    out.PutBits(w.EXT_AUDIO, 0);
    out.PutBits(w.ASPF, ASPF);
    out.PutBits(w.LFF, LFF);
    out.PutBits(w.HFLAG, HFLAG);
    if (CPF)
        out.PutBits(w.HCRC, 0xFFFF);
    out.PutBits(w.FILTS, FILTS);
    out.PutBits(w.VERNUM, VERNUM);
    out.PutBits(w.CHIST, CHIST);
    out.PutBits(w.PCMR, PCMR);
    out.PutBits(w.SUMF, SUMF);
    out.PutBits(w.SUMS, SUMS);
    out.PutBits(w.DIALNORM, 0);

    // Primary audio coding header.
    out.PutBits(w.SUBFS, subframeCount - 1);
    out.PutBits(w.PCHS, primaryChannels - 1);
    perChannel(w.SUBS, [](const ChannelCoder& c) { return c.SUBS - 2; });
    perChannel(w.VQSUB, [](const ChannelCoder& c) { return c.VQSUB - 1; });
    perChannel(w.JOINX, [](const ChannelCoder& c) { return c.JOINX; });
    perChannel(w.THUFF, [](const ChannelCoder& c) { return c.THUFF; });
    perChannel(w.SHUFF, [](const ChannelCoder& c) { return c.SHUFF; });
    perChannel(w.BHUFF, [](const ChannelCoder& c) { return c.BHUFF; });
    for (int c = 0; c < 10; ++c)
        for (int ch = 0; ch < primaryChannels; ++ch)
            out.PutBits(w.SEL[c], coders[static_cast<size_t>(ch)].SEL[c]);
    for (int c = 0; c < 10; ++c)
        for (int ch = 0; ch < primaryChannels; ++ch) {
            const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            if (coder.SEL[c] < w.maxSEL[c])
                out.PutBits(w.ADJ, coder.ADJ[c]);
        }
    if (CPF)
        out.PutBits(w.AHCRC, 0xFFFF);
}

void CEncoder::WriteSubFrames()
{
    const BitstreamWidthTable& w = bitstreamWidths;
    CCmpCh& out = *wordBuffer;
    const int ssc = subsubframeCount;
    const int n = subsubframeSamples * ssc;
    const int huffmanLimit = huffmanAbitsLimit;  // the pass's own value during the extension

    for (int sf = 0; sf < subframeCount; ++sf) {
        if (!extensionPass) {
            out.PutBits(w.SSC, ssc - 1);
            out.PutBits(w.PSC, 0);
        }

        // Prediction modes and coefficient indices.
        for (int ch = 0; ch < primaryChannels; ++ch) {
            const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            for (int b = firstSubband; b < coder.SUBS; ++b)
                out.PutBits(w.PMODE, coder.subbands[b].PMODE[sf]);
        }
        for (int ch = 0; ch < primaryChannels; ++ch) {
            const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            for (int b = firstSubband; b < coder.SUBS; ++b)
                if (coder.subbands[b].PMODE[sf] == 1)
                    out.PutBits(w.PVQ, coder.subbands[b].PVQ[sf]);
        }

        // Allocation indices.
        for (int ch = 0; ch < primaryChannels; ++ch) {
            const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            Scratch list;
            int previous = 0;
            for (int b = firstSubband; b < coder.VQSUB; ++b) {
                const int a = coder.subbands[b].ABITS[sf];
                if (!extensionPass) {
                    list.Add(coder.BHUFF < 5 ? a - 1 : a);
                } else {
                    list.Add(coder.BHUFF < 7 ? Fold(a - previous) : a);
                    previous = a;
                }
            }
            const int huffmanBooks = extensionPass ? 7 : 5;
            if (coder.BHUFF < huffmanBooks)
                WriteHuffman(out, extensionPass ? extensionAbitsBooks : abitsBooks, coder.BHUFF, list);
            else
                out.PutValues(list.count, extensionPass ? extensionAbitsCodeWidth : coder.BHUFF - 1, list.values);
        }

        // Transient modes.
        if (!extensionPass && ssc > 1) {
            for (int ch = 0; ch < primaryChannels; ++ch) {
                const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
                Scratch list;
                for (int b = firstSubband; b < coder.VQSUB; ++b)
                    if (coder.subbands[b].ABITS[sf] > 0)
                        list.Add(coder.subbands[b].TMODE[sf]);
                if (coder.THUFF < 3)
                    WriteHuffman(out, tmodeBooks, coder.THUFF, list);
                else
                    out.PutValues(list.count, 2, list.values);
            }
        }

        // Scale indices: one delta-folded list per channel.
        for (int ch = 0; ch < primaryChannels; ++ch) {
            const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            Scratch list;
            for (int b = firstSubband; b < coder.VQSUB; ++b) {
                const SubbandCoder& sb = coder.subbands[b];
                if (extensionPass) {
                    list.Add(sb.SCALES[2 * sf]);
                } else if (sb.ABITS[sf] > 0) {
                    list.Add(sb.SCALES[2 * sf]);
                    if (sb.TMODE[sf] > 0)
                        list.Add(sb.SCALES[2 * sf + 1]);
                }
            }
            if (!extensionPass)
                for (int b = coder.VQSUB; b < coder.SUBS; ++b)
                    list.Add(coder.subbands[b].SCALES[2 * sf]);
            if (coder.SHUFF < 5) {
                Scratch folded;
                int previous = 0;
                for (int i = 0; i < list.count; ++i) {
                    folded.Add(Fold(list.values[i] - previous));
                    previous = list.values[i];
                }
                WriteHuffman(out, scaleBooks, coder.SHUFF, folded);
            } else {
                out.PutValues(list.count, coder.SHUFF + 1, list.values);
            }
        }

        // Joint-intensity code books and scales.
        for (int ch = 0; ch < primaryChannels; ++ch) {
            const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            if (coder.JOINX > 0)
                out.PutBits(w.JOIN_SHUFF, coder.JOIN_SHUFF[sf]);
        }
        for (int ch = 0; ch < primaryChannels; ++ch) {
            const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
            if (coder.JOINX <= 0)
                continue;
            const ChannelCoder& source = coders[static_cast<size_t>(coder.JOINX - 1)];
            Scratch list;
            for (int b = coder.SUBS; b < source.SUBS; ++b)
                list.Add(Fold(coder.subbands[b].JOIN_SCALES[sf]));
            WriteHuffman(out, scaleBooks, coder.JOIN_SHUFF[sf], list);
        }

        if (!extensionPass) {
            if (MIX == 1 && primaryChannels > 2)
                for (int ch = 0; ch < primaryChannels; ++ch) {
                    out.PutBits(w.DOWNMIX, coders[static_cast<size_t>(ch)].DOWNMIX[0]);
                    out.PutBits(w.DOWNMIX, coders[static_cast<size_t>(ch)].DOWNMIX[1]);
                }
            if (DYNF == 1)
                out.PutBits(w.RANGE, RANGE[sf]);
        }
        if (CPF)
            out.PutBits(w.SICRC, 0xFFFF);

        if (!extensionPass) {
            // High-frequency VQ indices.
            for (int ch = 0; ch < primaryChannels; ++ch) {
                const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
                for (int b = coder.VQSUB; b < coder.SUBS; ++b)
                    out.PutBits(w.HFREQ, coder.subbands[b].HFREQ[sf]);
            }
            // LFE samples and scale.
            if (LFF > 0) {
                const int count = 2 * LFF * ssc;
                const float* lfe = lfeCoder->samples.data() + sf * count;
                // Rounded in double: in float, x + 0.5f rounds up for x just
                // below one half.
                for (int i = 0; i < count; ++i)
                    out.PutBits(w.LFE, static_cast<int32_t>(std::floor(static_cast<double>(lfe[i]) + 0.5)));
                out.PutBits(w.LFE, lfeCoder->scale[sf]);
            }
        } else {
            // Vector codes of the extension's two lowest allocation classes.
            for (int ch = 0; ch < primaryChannels; ++ch) {
                const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
                for (int b = firstSubband; b < coder.VQSUB; ++b) {
                    const SubbandCoder& sb = coder.subbands[b];
                    const int a = sb.ABITS[sf];
                    const int codes = a == 0 ? halfSubsubframeCount : a == 1 ? ssc : 0;
                    out.PutValues(codes, kVectorCodeBits, sb.quantised + sf * n);
                }
            }
        }

        // Audio data, subsubframe by subsubframe.
        for (int k = 0; k < ssc; ++k) {
            for (int ch = 0; ch < primaryChannels; ++ch) {
                const ChannelCoder& coder = coders[static_cast<size_t>(ch)];
                for (int b = firstSubband; b < coder.VQSUB; ++b) {
                    const SubbandCoder& sb = coder.subbands[b];
                    const int a = extensionPass ? sb.ABITS[sf] - 1 : sb.ABITS[sf];
                    if (a <= 0)
                        continue;
                    const int32_t* q = sb.quantised + sf * n + k * subsubframeSamples;
                    if (a - 1 < huffmanLimit) {
                        Scratch list;
                        for (int i = 0; i < subsubframeSamples; ++i)
                            list.Add(Fold(q[i]));
                        WriteHuffman(out, quantBooks[a - 1], coder.SEL[a - 1], list);
                    } else if (a <= 7) {
                        const BlockCodeTable& table = blockCodes[a - 1];
                        for (int block = 0; block < blocksPerSubsubframe; ++block)
                            out.PutBits(table.bits, table.Code(q + 4 * block));
                    } else {
                        out.PutValues(subsubframeSamples, a - 3, q);
                    }
                }
            }
            if (k == ssc - 1 || ASPF == 1)
                out.PutBits(kDsyncBits, kDsyncWord);
        }
    }
    out.Flush();
    out.BitsUsed();
}

// The frame writer, read back by a parser of the core frame syntax written
// here from the standard's field order: whole frames of real encodes parse to
// the coders' state and end where the writer stopped, and hand-made states
// show the writer's edge cases field by field.
#include "engine/bitstream_widths.h"
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using harness::BitReader;
using harness::Engine;
using harness::FeedFrame;
using harness::TestSignal;
using harness::Unfold;

// Highest SEL value for ABITS classes 1 to 10, entry 0 being class 1. A SEL below the entry names
// a Huffman book and is followed by an ADJ field. A SEL equal to it means no Huffman book: the
// samples come as block codes or plain numbers.
constexpr int kMaxSel[10] = {1, 3, 3, 3, 3, 7, 7, 7, 7, 7};
// Width in bits of the SEL field for the same ten classes. Each kMaxSel entry is the largest
// number its width can hold, so the two tables must change together. The ten fields take 1 + 4 * 2
// + 5 * 3 = 24 bits per channel.
constexpr int kSelBits[10] = {1, 2, 2, 2, 2, 3, 3, 3, 3, 3};

// Header values of one primary channel, with the offsets of the bitstream already undone: SUBS and
// VQSUB are counts that can index subbands directly. JOINX is 0 for none, else the source
// channel's number plus one. ADJ stays 0 where the frame carries no such field.
struct ParsedChannel {
    int SUBS = 0, VQSUB = 0, JOINX = 0, THUFF = 0, SHUFF = 0, BHUFF = 0;
    int SEL[10] = {}, ADJ[10] = {};
};

// The arrays are indexed by channel, then subband. Fields that a frame may leave out keep their
// starting values: 0 in the arrays, -1 in RANGE, SICRC and lfeScale. A test can so tell an absent
// field from one that was sent as 0.
struct ParsedSubframe {
    int SSC = 0, PSC = 0;
    int PMODE[5][32] = {}, PVQ[5][32] = {}, ABITS[5][32] = {}, TMODE[5][32] = {};
    std::vector<int> scaleCodes[5];  // as sent: folded differences, or plain indices
    std::vector<int> scales[5];      // the indices they stand for
    int JOIN_SHUFF[5] = {};
    std::vector<int> joinScales[5];
    int DOWNMIX[5][2] = {};
    bool hasDownmix = false;
    int RANGE = -1, SICRC = -1;
    int HFREQ[5][32] = {};
    std::vector<int> lfe;
    int lfeScale = -1;
    // Per subband, all subsubframes in order: the samples (Huffman or
    // linear) or the block codes.
    std::vector<int> audio[5][32];
    int dsyncs = 0;
};

// Header fields sit in a map under the names used by the parser's tables, so a test can list just
// those it wants to check. Error keeps the first failure. Check that it is empty before trusting
// the other members, since a failed parse still returns what it had read.
struct ParsedFrame {
    std::map<std::string, uint32_t> h;
    ParsedChannel ch[5];
    std::vector<ParsedSubframe> sub;
    long audioStart[4] = {};  // bit position of each subframe's first audio code
    long end = 0;
    std::string error;
};

// Reads a core frame by the standard's syntax: frame header, primary audio
// coding header, then every subframe's side information, high-frequency VQ
// indices, LFE samples and audio codes with their DSYNC words.
ParsedFrame ParseCoreFrame(const int32_t* words, int wordSize)
{
    ParsedFrame p;
    BitReader in(words, wordSize);
    auto field = [&](const char* name, int bits) { p.h[name] = in.Get(bits); };
    // The order of the entries is the order of the bits, so a misplaced or wrong width shifts what
    // is read after it. These fields add up to 88 bits and the tail table to 16: 104 bits of frame
    // header without the check word, 120 with it.
    const std::pair<const char*, int> head[] = {
        {"SYNC", 32}, {"FTYPE", 1}, {"SHORT", 5}, {"CPF", 1}, {"NBLKS", 7}, {"FSIZE", 14}, {"AMODE", 6},
        {"SFREQ", 4}, {"RATE", 5},  {"MIX", 1},   {"DYNF", 1}, {"TIMEF", 1}, {"AUXF", 1},  {"HDCD", 1},
        {"EXT_AUDIO_ID", 3}, {"EXT_AUDIO", 1}, {"ASPF", 1}, {"LFF", 2}, {"HFLAG", 1}};
    for (const auto& [name, bits] : head)
        field(name, bits);
    // CPF decides on three kinds of 16-bit check word: HCRC here, AHCRC after the coding header
    // and SICRC in each subframe. The parser must read them even where their values don't matter,
    // to stay in step with the writer.
    if (p.h["CPF"])
        field("HCRC", 16);
    const std::pair<const char*, int> tail[] = {{"FILTS", 1}, {"VERNUM", 4}, {"CHIST", 2}, {"PCMR", 3},
                                                {"SUMF", 1},  {"SUMS", 1},   {"DIALNORM", 4}};
    for (const auto& [name, bits] : tail)
        field(name, bits);

    // Both counts are sent less one. PCHS therefore reads 4 for five primary channels; the LFE
    // channel isn't among them and is announced by LFF instead.
    const int subframes = static_cast<int>(in.Get(4)) + 1;
    const int channels = static_cast<int>(in.Get(3)) + 1;
    p.h["SUBFS"] = static_cast<uint32_t>(subframes - 1);
    p.h["PCHS"] = static_cast<uint32_t>(channels - 1);
    ParsedChannel* ch = p.ch;
    // The header goes field by field, not channel by channel: SUBS of all the channels, then VQSUB
    // of all the channels, and so on. Joining these loops into one over the channels would read
    // the wrong bits as soon as there are two channels.
    for (int c = 0; c < channels; ++c)
        ch[c].SUBS = static_cast<int>(in.Get(5)) + 2;
    for (int c = 0; c < channels; ++c)
        ch[c].VQSUB = static_cast<int>(in.Get(5)) + 1;
    for (int c = 0; c < channels; ++c)
        ch[c].JOINX = static_cast<int>(in.Get(3));
    for (int c = 0; c < channels; ++c)
        ch[c].THUFF = static_cast<int>(in.Get(2));
    for (int c = 0; c < channels; ++c)
        ch[c].SHUFF = static_cast<int>(in.Get(3));
    for (int c = 0; c < channels; ++c)
        ch[c].BHUFF = static_cast<int>(in.Get(3));
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < channels; ++c)
            ch[c].SEL[k] = static_cast<int>(in.Get(kSelBits[k]));
    // ADJ comes after the SEL fields of all the classes, because its presence depends on them. A
    // channel whose SEL values all equal kMaxSel sends no ADJ bits.
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < channels; ++c)
            if (ch[c].SEL[k] < kMaxSel[k])
                ch[c].ADJ[k] = static_cast<int>(in.Get(2));
    if (p.h["CPF"])
        field("AHCRC", 16);

    // A negative result means that no code of the book matched. The first such place is recorded
    // and the value handed back as it is; the reads go on until the next loop that tests p.error,
    // so values read after the failure mean nothing.
    auto huffman = [&](const HuffmanBookSet& set, int book) {
        const int v = in.Huffman(set, book);
        if (v < 0 && p.error.empty())
            p.error = "no code at bit " + std::to_string(in.Position());
        return v;
    };
    // An error ends the parse after the subframe in which it arose. That subframe is still stored,
    // but later ones are missing, so p.sub can be shorter than SUBFS + 1.
    for (int sf = 0; sf < subframes && p.error.empty(); ++sf) {
        ParsedSubframe s;
        s.SSC = static_cast<int>(in.Get(2)) + 1;
        s.PSC = static_cast<int>(in.Get(3));
        for (int c = 0; c < channels; ++c)
            for (int b = 0; b < ch[c].SUBS; ++b)
                s.PMODE[c][b] = static_cast<int>(in.Get(1));
        for (int c = 0; c < channels; ++c)
            for (int b = 0; b < ch[c].SUBS; ++b)
                if (s.PMODE[c][b])
                    s.PVQ[c][b] = static_cast<int>(in.Get(12));
        // Huffman symbols count from 0 while ABITS sent this way start at 1, hence the added one;
        // an unmatched code, -1, turns into ABITS 0. Above the books, BHUFF 5 selects plain 4-bit
        // fields and BHUFF 6 plain 5-bit fields, which hold ABITS itself.
        for (int c = 0; c < channels; ++c)
            for (int b = 0; b < ch[c].VQSUB; ++b)
                s.ABITS[c][b] = ch[c].BHUFF < 5 ? huffman(abitsBooks, ch[c].BHUFF) + 1
                                                 : static_cast<int>(in.Get(ch[c].BHUFF - 1));
        // A transient splits a subframe between its subsubframes, so with a single one the field
        // isn't sent. Subbands with ABITS 0 have no field either and keep TMODE 0, which the scale
        // loop below relies on.
        if (s.SSC > 1)
            for (int c = 0; c < channels; ++c)
                for (int b = 0; b < ch[c].VQSUB; ++b)
                    if (s.ABITS[c][b] > 0)
                        s.TMODE[c][b] = ch[c].THUFF < 3 ? huffman(tmodeBooks, ch[c].THUFF) : static_cast<int>(in.Get(2));
        for (int c = 0; c < channels; ++c) {
            // The running index starts again at 0 for each channel, so the first Huffman-coded
            // difference is the first index itself. It runs on through the coded subbands and into
            // the VQ subbands without another reset.
            int index = 0;
            auto scale = [&] {
                // SHUFF 0 to 4 name books of folded differences. SHUFF 5 and 6 send the index
                // itself in 6 and 7 bits, and then the previous index plays no part. Both the code
                // and the index it gives are kept, so tests can check the folding as well as the
                // result.
                const int code = ch[c].SHUFF < 5 ? huffman(scaleBooks, ch[c].SHUFF) : static_cast<int>(in.Get(ch[c].SHUFF + 1));
                s.scaleCodes[c].push_back(code);
                index = ch[c].SHUFF < 5 ? index + Unfold(code) : code;
                s.scales[c].push_back(index);
            };
            // A subband with ABITS 0 sends no scale and leaves the running index alone. One with a
            // transient sends two, the second coded as a difference from the first.
            for (int b = 0; b < ch[c].VQSUB; ++b)
                if (s.ABITS[c][b] > 0) {
                    scale();
                    if (s.TMODE[c][b] > 0)
                        scale();
                }
            // The subbands from VQSUB up have no ABITS and no transient mode, so each sends
            // exactly one scale.
            for (int b = ch[c].VQSUB; b < ch[c].SUBS; ++b)
                scale();
        }
        // The book numbers of all the joint channels come before the first joint scale, so these
        // two loops can't be merged.
        for (int c = 0; c < channels; ++c)
            if (ch[c].JOINX > 0)
                s.JOIN_SHUFF[c] = static_cast<int>(in.Get(3));
        // JOINX less one is the source channel. Joint scales cover the subbands the source has
        // beyond this channel's own SUBS, and none are sent if both have the same SUBS. Each value
        // is unfolded by itself, with no running index as for the ordinary scales.
        for (int c = 0; c < channels; ++c)
            if (ch[c].JOINX > 0)
                for (int b = ch[c].SUBS; b < ch[ch[c].JOINX - 1].SUBS; ++b)
                    s.joinScales[c].push_back(Unfold(huffman(scaleBooks, s.JOIN_SHUFF[c])));
        // With MIX on, two 7-bit coefficients follow per channel, but not for one or two channels.
        // Five channels take 5 * 2 * 7 = 70 bits, the number OptionalFieldsAddTheirBits expects.
        if (p.h["MIX"] && channels > 2) {
            s.hasDownmix = true;
            for (int c = 0; c < channels; ++c) {
                s.DOWNMIX[c][0] = static_cast<int>(in.Get(7));
                s.DOWNMIX[c][1] = static_cast<int>(in.Get(7));
            }
        }
        if (p.h["DYNF"])
            s.RANGE = static_cast<int>(in.Get(8));
        if (p.h["CPF"])
            s.SICRC = static_cast<int>(in.Get(16));
        for (int c = 0; c < channels; ++c)
            for (int b = ch[c].VQSUB; b < ch[c].SUBS; ++b)
                s.HFREQ[c][b] = static_cast<int>(in.Get(10));
        // LFF is both the switch and a factor of the sample count: with LFF 2 and two subsubframes
        // there are 8 samples of 8 bits, then the 8-bit scale.
        if (p.h["LFF"]) {
            for (int i = 0; i < 2 * static_cast<int>(p.h["LFF"]) * s.SSC; ++i)
                s.lfe.push_back(static_cast<int>(in.Get(8)));
            s.lfeScale = static_cast<int>(in.Get(8));
        }
        // The side information ends here and the first subsubframe's codes begin, so this position
        // separates the two when a frame has to be looked at bit by bit.
        p.audioStart[sf] = in.Position();
        // Audio is interleaved by subsubframe: 8 samples of each coded subband of each channel,
        // then the next subsubframe. The values of one subband are appended over the passes and
        // end up in time order.
        for (int k = 0; k < s.SSC && p.error.empty(); ++k) {
            for (int c = 0; c < channels; ++c)
                for (int b = 0; b < ch[c].VQSUB; ++b) {
                    const int a = s.ABITS[c][b];
                    std::vector<int>& out = s.audio[c][b];
                    if (a <= 0)
                        continue;
                    // The order of these tests matters. Classes up to 10 use Huffman codes if SEL
                    // names a book; without a book, classes 1 to 7 send two block codes of four
                    // samples each, and higher classes send signed numbers of a - 3 bits, 5 bits
                    // for class 8. Block codes are stored undecoded, as ExpectedAudio gives them.
                    if (a <= 10 && ch[c].SEL[a - 1] < kMaxSel[a - 1]) {
                        for (int i = 0; i < 8; ++i)
                            out.push_back(Unfold(huffman(quantBooks[a - 1], ch[c].SEL[a - 1])));
                    } else if (a <= 7) {
                        for (int block = 0; block < 2; ++block)
                            out.push_back(static_cast<int>(in.Get(blockCodes[a - 1].bits)));
                    } else {
                        for (int i = 0; i < 8; ++i)
                            out.push_back(in.Signed(a - 3));
                    }
                }
            // With ASPF set a DSYNC word closes each subsubframe, else just the last one of the
            // subframe. Since the word is all ones at a fixed place, a mismatch shows that some
            // earlier field was read with the wrong width.
            if (k == s.SSC - 1 || p.h["ASPF"]) {
                if (in.Get(16) != 0xFFFF && p.error.empty())
                    p.error = "no DSYNC at bit " + std::to_string(in.Position() - 16);
                ++s.dsyncs;
            }
        }
        p.sub.push_back(std::move(s));
    }
    // This is the bit after the last DSYNC. Comparing it with the writer's BitsUsed proves that
    // neither side has a field the other doesn't know about.
    p.end = in.Position();
    return p;
}

// The 96 kHz extension as this encoder lays it out after the core: its
// header, then per subframe the prediction fields, delta-folded allocation
// indices, scale indices, joint scales, vector codes of the two lowest
// classes and the audio codes of 16-sample subsubframes. The subframe
// count, SSC, CPF and ASPF are those of the core frame.
struct ParsedExtension {
    uint32_t sync = 0, reserved = 0, first = 0;
    int active[5] = {}, JOINX[5] = {}, SHUFF[5] = {}, BHUFF[5] = {}, SEL[5][6] = {};
    // ABITS here is one higher than the class the core uses: 0 and 1 stand for vector codes, and
    // from 2 on the class is ABITS - 1. There is one scale per subband, as the extension sends no
    // transient modes.
    struct Subframe {
        int PMODE[5][32] = {}, ABITS[5][32] = {};
        std::vector<int> scales[5], joinScales[5], vectorCodes[5][32], audio[5][32];
    };
    std::vector<Subframe> sub;
    long end = 0;
    std::string error;
};

// The start is a bit position in the same word buffer as the core. The parsed core must be free of
// errors, because CPF, ASPF, SSC and the number of subframes are taken from it; the SSC of its
// first subframe serves for all the subframes.
ParsedExtension ParseExtension(const int32_t* words, int wordSize, long start, int channels, const ParsedFrame& core)
{
    ParsedExtension x;
    BitReader in(words, wordSize, start);
    const int cpf = static_cast<int>(core.h.at("CPF")), aspf = static_cast<int>(core.h.at("ASPF"));
    // The halving rounds up, so that one subsubframe still gives one vector code: SSC 4 gives 2,
    // SSC 1 gives 1.
    const int ssc = core.sub.at(0).SSC, halfSsc = (ssc + 1) / 2;
    x.sync = in.Get(32);
    x.reserved = in.Get(4);
    x.first = in.Get(4);
    const int first = static_cast<int>(x.first);
    // The stored value is the end of the active range, not the number of subbands in it: the loops
    // below run from first up to but not including active. A sent 29 means subbands first to 29.
    for (int c = 0; c < channels; ++c)
        x.active[c] = static_cast<int>(in.Get(5)) + 1;
    for (int c = 0; c < channels; ++c)
        x.JOINX[c] = static_cast<int>(in.Get(3));
    for (int c = 0; c < channels; ++c)
        x.SHUFF[c] = static_cast<int>(in.Get(3));
    for (int c = 0; c < channels; ++c)
        x.BHUFF[c] = static_cast<int>(in.Get(3));
    // Six SEL fields per channel, 1 + 4 * 2 + 3 = 12 bits, and no ADJ fields after them. Class 7
    // and above therefore never have a Huffman book here.
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < channels; ++c)
            x.SEL[c][k] = static_cast<int>(in.Get(kSelBits[k]));
    if (cpf)
        in.Get(16);
    auto huffman = [&](const HuffmanBookSet& set, int book) {
        const int v = in.Huffman(set, book);
        if (v < 0 && x.error.empty())
            x.error = "no code at bit " + std::to_string(in.Position());
        return v;
    };
    for (size_t sf = 0; sf < core.sub.size() && x.error.empty(); ++sf) {
        ParsedExtension::Subframe s;
        for (int c = 0; c < channels; ++c)
            for (int b = first; b < x.active[c]; ++b)
                s.PMODE[c][b] = static_cast<int>(in.Get(1));
        for (int c = 0; c < channels; ++c)
            for (int b = first; b < x.active[c]; ++b)
                if (s.PMODE[c][b])
                    in.Get(12);
        // Allocation indices are differences from the subband below, starting from 0 in each
        // channel. BHUFF 7 sends each index plainly in 4 bits instead. This differs from the core,
        // where a Huffman code gives ABITS directly.
        for (int c = 0; c < channels; ++c) {
            int previous = 0;
            for (int b = first; b < x.active[c]; ++b)
                s.ABITS[c][b] = previous =
                    x.BHUFF[c] < 7 ? previous + Unfold(huffman(extensionAbitsBooks, x.BHUFF[c])) : static_cast<int>(in.Get(4));
        }
        // Unlike in the core, a scale is sent for each active subband whatever its ABITS, since
        // subbands with ABITS 0 and 1 carry vector codes that need one too.
        for (int c = 0; c < channels; ++c) {
            int index = 0;
            for (int b = first; b < x.active[c]; ++b) {
                index = x.SHUFF[c] < 5 ? index + Unfold(huffman(scaleBooks, x.SHUFF[c]))
                                       : static_cast<int>(in.Get(x.SHUFF[c] + 1));
                s.scales[c].push_back(index);
            }
        }
        int joinShuff[5] = {};
        for (int c = 0; c < channels; ++c)
            if (x.JOINX[c] > 0)
                joinShuff[c] = static_cast<int>(in.Get(3));
        for (int c = 0; c < channels; ++c)
            if (x.JOINX[c] > 0)
                for (int b = x.active[c]; b < x.active[x.JOINX[c] - 1]; ++b)
                    s.joinScales[c].push_back(Unfold(huffman(scaleBooks, joinShuff[c])));
        if (cpf)
            in.Get(16);
        for (int c = 0; c < channels; ++c)
            for (int b = first; b < x.active[c]; ++b) {
                // ABITS 0 sends half as many 10-bit codes as ABITS 1. With SSC 4 that is 2 codes
                // or 20 bits against 4 codes or 40 bits per subband and subframe. From ABITS 2 on
                // there are none, and the audio loop takes over.
                const int codes = s.ABITS[c][b] == 0 ? halfSsc : s.ABITS[c][b] == 1 ? ssc : 0;
                for (int i = 0; i < codes; ++i)
                    s.vectorCodes[c][b].push_back(static_cast<int>(in.Get(10)));
            }
        for (int k = 0; k < ssc && x.error.empty(); ++k) {
            for (int c = 0; c < channels; ++c)
                for (int b = first; b < x.active[c]; ++b) {
                    // From here on a is the core's class number. ABITS 0 and 1 give -1 and 0 and
                    // are skipped, as their codes were read above.
                    const int a = s.ABITS[c][b] - 1;
                    if (a <= 0)
                        continue;
                    // The limit of 6 keeps the lookup within the six SEL values. Class 7 always
                    // falls to the block codes, four to a subsubframe, because 16 samples are
                    // coded here where the core has 8.
                    if (a <= 6 && x.SEL[c][a - 1] < kMaxSel[a - 1]) {
                        for (int i = 0; i < 16; ++i)
                            s.audio[c][b].push_back(Unfold(huffman(quantBooks[a - 1], x.SEL[c][a - 1])));
                    } else if (a <= 7) {
                        for (int block = 0; block < 4; ++block)
                            s.audio[c][b].push_back(static_cast<int>(in.Get(blockCodes[a - 1].bits)));
                    } else {
                        for (int i = 0; i < 16; ++i)
                            s.audio[c][b].push_back(in.Signed(a - 3));
                    }
                }
            // The word is read as soon as the first condition holds, whether or not an error was
            // already found. Testing x.error before the read would leave the position 16 bits
            // short.
            if ((k == ssc - 1 || aspf) && in.Get(16) != 0xFFFF && x.error.empty())
                x.error = "no DSYNC at bit " + std::to_string(in.Position() - 16);
        }
        x.sub.push_back(std::move(s));
    }
    x.end = in.Position();
    return x;
}

// Compares a parsed extension with the extension state (inside an
// ExtensionScope, whose SUBS are the pass's active subbands).
void ExpectExtensionMatchesState(const ParsedExtension& x, CEncoder& e, int frame)
{
    SCOPED_TRACE("extension of frame " + std::to_string(frame));
    ASSERT_EQ(x.error, "");
    EXPECT_EQ(x.sync, kExtensionSync);
    EXPECT_EQ(x.reserved, 0u);
    EXPECT_EQ(static_cast<int>(x.first), extensionFirstSubband);
    EXPECT_EQ(x.end, e.wordBuffer->BitsUsed());
    // The quantised values of a subframe are 16 * ssc apart in the extension, twice the stride
    // that ExpectedAudio uses for the core.
    const int ssc = subsubframeCount, n = 16 * ssc;
    for (int c = 0; c < e.primaryChannels; ++c) {
        const ChannelCoder& coder = e.coders[static_cast<size_t>(c)];
        EXPECT_EQ(x.active[c], coder.SUBS);
        EXPECT_EQ(x.JOINX[c], coder.extensionJOINX);
        for (int sf = 0; sf < subframeCount; ++sf) {
            const auto& s = x.sub[static_cast<size_t>(sf)];
            std::vector<int> scales;
            for (int b = firstSubband; b < coder.VQSUB; ++b) {
                const SubbandCoder& sb = coder.subbands[b];
                EXPECT_EQ(s.PMODE[c][b], sb.PMODE[sf]);
                EXPECT_EQ(s.ABITS[c][b], sb.ABITS[sf]) << c << " " << b;
                scales.push_back(sb.SCALES[2 * sf]);
                const int32_t* q = sb.quantised + sf * n;
                const int a = sb.ABITS[sf];
                // For ABITS 0 and 1 the quantised array holds the vector codes themselves, packed
                // at the start of the subframe's stretch, so just the first entries are compared.
                if (a < 2) {
                    const int codes = a == 0 ? (ssc + 1) / 2 : ssc;
                    EXPECT_EQ(s.vectorCodes[c][b], std::vector<int>(q, q + codes)) << c << " " << b;
                    continue;
                }
                std::vector<int> audio;
                for (int k = 0; k < ssc; ++k, q += 16) {
                    // Two steps lie between ABITS and the table entry: the class is a - 1 and the
                    // tables start at class 1. ABITS 2 thus looks up entry 0.
                    if (a - 1 <= 6 && coder.SEL[a - 2] < kMaxSel[a - 2])
                        audio.insert(audio.end(), q, q + 16);
                    else
                        for (int block = 0; block < 4; ++block)
                            audio.push_back(blockCodes[a - 2].Code(q + 4 * block));
                }
                EXPECT_EQ(s.audio[c][b], audio) << c << " " << b;
            }
            EXPECT_EQ(s.scales[c], scales) << c;
            if (coder.JOINX > 0) {
                std::vector<int> joint;
                for (int b = coder.SUBS; b < e.coders[static_cast<size_t>(coder.JOINX - 1)].SUBS; ++b)
                    joint.push_back(coder.subbands[b].JOIN_SCALES[sf]);
                EXPECT_EQ(s.joinScales[c], joint);
            }
        }
    }
}

// The audio codes the writer should have sent for one subband and subframe,
// from the coder's quantised samples, in the parser's form.
std::vector<int> ExpectedAudio(const ChannelCoder& coder, const SubbandCoder& sb, int sf)
{
    // The choice between samples and block codes has to mirror the one in ParseCoreFrame, since
    // the two lists are compared as they stand. A block code stands for four samples, so a
    // subsubframe of 8 gives two entries, while Huffman and plain classes give eight.
    std::vector<int> out;
    const int a = sb.ABITS[sf];
    const int n = 8 * subsubframeCount;
    const int32_t* q = sb.quantised + sf * n;
    for (int k = 0; k < subsubframeCount; ++k, q += 8) {
        if (a <= 10 && coder.SEL[a - 1] < kMaxSel[a - 1]) {
            out.insert(out.end(), q, q + 8);
        } else if (a <= 7) {
            out.push_back(blockCodes[a - 1].Code(q));
            out.push_back(blockCodes[a - 1].Code(q + 4));
        } else {
            out.insert(out.end(), q, q + 8);
        }
    }
    return out;
}

// Compares a parsed frame with the state it was written from.
void ExpectFrameMatchesState(const ParsedFrame& p, CEncoder& e, int frame)
{
    // The two ASSERT checks below leave this function at once. They come before the member
    // accesses by subframe, which would otherwise run past the end of a parse that stopped early.
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.end, e.wordBuffer->BitsUsed());
    EXPECT_EQ(p.h.at("SYNC"), 0x7FFE8001u);
    EXPECT_EQ(p.h.at("FSIZE"), static_cast<uint32_t>(e.frameBytes - 1));
    ASSERT_EQ(static_cast<int>(p.sub.size()), subframeCount);
    if (e.LFF) {
        // The LFE samples of the whole frame lie in one array, count of them per subframe. The
        // expected value repeats the writer's rounding and keeps the low 8 bits, as the parser
        // returns the field unsigned.
        const int count = 2 * e.LFF * subsubframeCount;
        for (int sf = 0; sf < subframeCount; ++sf) {
            std::vector<int> lfe;
            for (int i = 0; i < count; ++i)
                lfe.push_back(static_cast<int>(std::floor(e.lfeCoder->samples[static_cast<size_t>(sf * count + i)] + 0.5)) & 0xFF);
            EXPECT_EQ(p.sub[static_cast<size_t>(sf)].lfe, lfe) << sf;
            EXPECT_EQ(p.sub[static_cast<size_t>(sf)].lfeScale, e.lfeCoder->scale[sf]) << sf;
        }
    }
    for (int c = 0; c < e.primaryChannels; ++c) {
        const ChannelCoder& coder = e.coders[static_cast<size_t>(c)];
        EXPECT_EQ(p.ch[c].SUBS, coder.SUBS);
        EXPECT_EQ(p.ch[c].VQSUB, coder.VQSUB);
        EXPECT_EQ(p.ch[c].JOINX, coder.JOINX);
        for (int sf = 0; sf < subframeCount; ++sf) {
            const ParsedSubframe& s = p.sub[static_cast<size_t>(sf)];
            // PMODE exists for all SUBS subbands. From VQSUB up a subband has a vector index in
            // place of allocation, transient mode and samples, so the other checks are skipped for
            // it.
            for (int b = 0; b < coder.SUBS; ++b) {
                const SubbandCoder& sb = coder.subbands[b];
                EXPECT_EQ(s.PMODE[c][b], sb.PMODE[sf]) << c << " " << b;
                if (b >= coder.VQSUB) {
                    EXPECT_EQ(s.HFREQ[c][b], sb.HFREQ[sf]);
                    continue;
                }
                EXPECT_EQ(s.ABITS[c][b], sb.ABITS[sf]) << c << " " << b;
                if (subsubframeCount > 1) {
                    EXPECT_EQ(s.TMODE[c][b], sb.TMODE[sf]) << c << " " << b;
                }
                EXPECT_EQ(s.audio[c][b], ExpectedAudio(coder, sb, sf)) << c << " " << b;
            }
            // Scales of the VQ subbands follow those of the coded ones.
            std::vector<int> ordered;
            // There is no test of ABITS here, though the parser reads no scale for a subband with
            // ABITS 0. The lists can thus agree only if each subband below VQSUB was given bits.
            for (int b = 0; b < coder.VQSUB; ++b) {
                ordered.push_back(coder.subbands[b].SCALES[2 * sf]);
                if (coder.subbands[b].TMODE[sf] > 0)
                    ordered.push_back(coder.subbands[b].SCALES[2 * sf + 1]);
            }
            for (int b = coder.VQSUB; b < coder.SUBS; ++b)
                ordered.push_back(coder.subbands[b].SCALES[2 * sf]);
            EXPECT_EQ(s.scales[c], ordered) << c;
            if (coder.JOINX > 0) {
                const ChannelCoder& source = e.coders[static_cast<size_t>(coder.JOINX - 1)];
                std::vector<int> joint;
                for (int b = coder.SUBS; b < source.SUBS; ++b)
                    joint.push_back(coder.subbands[b].JOIN_SCALES[sf]);
                EXPECT_EQ(s.joinScales[c], joint);
            }
        }
    }
}

class FrameWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }

    // Builds the engine and encodes `frames` frames of the test signal.
    void Encode(Engine& e, const std::vector<std::string>& options, int rate, int inputs, int frames = 1,
                const std::string& cfg = "")
    {
        ASSERT_TRUE(e.Build(options, rate, inputs, cfg)) << e.failure;
        ThrowingMessageSink sink;
        // The signal counts its frames from 0 and EncodeCore from 1. When the loop ends, the word
        // buffer and the coders hold the last frame, and that is the one the tests look at.
        for (int f = 0; f < frames; ++f) {
            FeedFrame(*e, signal, f);
            e->EncodeCore(f + 1);
        }
    }

    // Writes the frame again from the engine's present state and parses the result. Tests use it
    // after changing fields by hand, with no new encode that would overwrite them. The header has
    // to be written first, as the subframes follow it in the same buffer.
    ParsedFrame Rewrite(CEncoder& e)
    {
        e.WriteFrameHeader();
        e.WriteSubFrames();
        return ParseCoreFrame(e.wordBuffer->Words(), e.wordSize);
    }

    TestSignal signal;
};

// Whole frames of real encodes, every few frames of the changing signal:
// they parse to the coders' state and end where the writer stopped.
TEST_F(FrameWriterTest, RealFramesParseToTheCodersState)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int rate, inputs;
    };
    const Case cases[] = {
        {"DVD 5.1 1536k", {"-b1536000", "-l3/2/.1"}, 48000, 6},
        {"DVD 5.1 768k crc drc mix", {"-b768000", "-l3/2/.1", "-c1", "-d1", "-m1"}, 48000, 6},
        {"DVD 2/0 384k joint", {"-b384000", "-l2/0"}, 48000, 2},
        {"DTS CD 14-bit", {"-b1411200", "-l3/2/.1"}, 44100, 6},
        {"Internet 5.1", {"-b768000", "-l3/2/.1", "-y3"}, 48000, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        ASSERT_TRUE(e.Build(c.options, c.rate, c.inputs)) << e.failure;
        ThrowingMessageSink sink;
        // Long frames need fewer of them to cover a similar stretch of signal: 24 frames of 4096
        // samples are 98304 samples, 120 frames of 512 are 61440. The frame size is known only
        // after Build.
        const int frames = frameSize >= 2048 ? 24 : 120;
        for (int f = 0; f < frames; ++f) {
            FeedFrame(*e, signal, f);
            e->EncodeCore(f + 1);
            // Every frame is encoded, because the coders carry state from one to the next, but
            // parsing each third one is enough to follow the signal's changes.
            if (f % 3 == 0)
                ExpectFrameMatchesState(ParseCoreFrame(e->wordBuffer->Words(), e->wordSize), *e, f);
        }
    }
}

// The header fields of real frames, decoded back from the words.
TEST_F(FrameWriterTest, HeaderFieldsOfRealFrames)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int rate, inputs;
        // Just the fields listed are compared, so a case can leave out those it isn't about. A
        // name that the parser never stored fails the count check in the loop.
        std::map<std::string, uint32_t> fields;
        int ssc, dsyncs;
    };
    // The numbers hang together: NBLKS 15 means 16 blocks of 32 samples, a 512-sample frame, which
    // gives 16 samples per subband or two subsubframes of 8. NBLKS 127 gives 128 samples per
    // subband, split into 4 subframes of 4 subsubframes. With ASPF 0 such a subframe has one DSYNC
    // instead of four.
    const Case cases[] = {
        {"DVD 5.1 768k",
         {"-b768000", "-l3/2/.1"},
         48000,
         6,
         {{"FTYPE", 1}, {"SHORT", 31}, {"CPF", 0},    {"NBLKS", 15}, {"FSIZE", 1005}, {"AMODE", 9},  {"SFREQ", 13},
          {"RATE", 15}, {"MIX", 0},   {"DYNF", 0},   {"TIMEF", 0},  {"AUXF", 0},     {"HDCD", 0},   {"EXT_AUDIO_ID", 0},
          {"EXT_AUDIO", 0}, {"ASPF", 1}, {"LFF", 2}, {"HFLAG", 1},  {"FILTS", 0},    {"VERNUM", 7}, {"CHIST", 1},
          {"PCMR", 0}, {"SUMF", 0},   {"SUMS", 0},   {"DIALNORM", 0}, {"SUBFS", 0},  {"PCHS", 4}},
         2,
         2},
        {"DVD 2/0 1536k crc",
         {"-b1536000", "-l2/0", "-c1"},
         48000,
         2,
         {{"CPF", 1}, {"HCRC", 0xFFFF}, {"AHCRC", 0xFFFF}, {"NBLKS", 15}, {"FSIZE", 2012}, {"AMODE", 2}, {"RATE", 24},
          {"LFF", 0}, {"PCHS", 1}, {"SUBFS", 0}},
         2,
         2},
        {"DTS CD",
         {"-b1411200", "-l3/2/.1"},
         44100,
         6,
         {{"NBLKS", 31}, {"FSIZE", 3583}, {"SFREQ", 8}, {"RATE", 22}, {"AMODE", 9}, {"PCHS", 4}, {"SUBFS", 0}},
         4,
         4},
        {"Internet 5.1 4096",
         {"-b768000", "-l3/2/.1", "-y3"},
         48000,
         6,
         {{"NBLKS", 127}, {"SUBFS", 3}, {"ASPF", 0}, {"PCHS", 4}},
         4,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        Encode(e, c.options, c.rate, c.inputs, 2);
        const ParsedFrame p = ParseCoreFrame(e->wordBuffer->Words(), e->wordSize);
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.h.at("SYNC"), 0x7FFE8001u);
        for (const auto& [name, value] : c.fields) {
            ASSERT_TRUE(p.h.count(name)) << name;
            EXPECT_EQ(p.h.at(name), value) << name;
        }
        for (const ParsedSubframe& s : p.sub) {
            EXPECT_EQ(s.SSC, c.ssc);
            EXPECT_EQ(s.PSC, 0);
            EXPECT_EQ(s.dsyncs, c.dsyncs);
            // SICRC stays -1 in a frame without check words. With CPF on, the tests expect the
            // fields to be filled with ones.
            if (p.h.at("CPF")) {
                EXPECT_EQ(s.SICRC, 0xFFFF);
            }
        }
        EXPECT_EQ(p.end, e->wordBuffer->BitsUsed());
    }
}

// 256-sample frames: one subsubframe, so no TMODE field, and the DSYNC
// follows it directly.
TEST_F(FrameWriterTest, ShortFramesHaveNoTransientModes)
{
    // A frame of 256 samples leaves 256 / 32 = 8 samples per subband, exactly one subsubframe.
    const char* cfg = "f=256\nw=16\nv=32\na=32\nj=32\nsf=0\nss=0\nas=0\nt=32\np=8\nah=0\nth=0\nsh=0\nhl=0\n"
                      "ps=0\nfi=0\nhf=1\nvn=7\nch=1\ntot=1536000\n";
    Engine e;
    Encode(e, {"-b1536000", "-l3/2/.1", "-y0"}, 48000, 6, 3, cfg);
    ASSERT_EQ(subsubframeCount, 1);
    const ParsedFrame p = ParseCoreFrame(e->wordBuffer->Words(), e->wordSize);
    ExpectFrameMatchesState(p, *e, 2);
    ASSERT_EQ(p.sub.size(), 1u);
    EXPECT_EQ(p.sub[0].SSC, 1);
    EXPECT_EQ(p.sub[0].dsyncs, 1);
    // The frame's last 16 bits are the DSYNC after the one subsubframe.
    BitReader tail(e->wordBuffer->Words(), e->wordSize, p.end - 16);
    EXPECT_EQ(tail.Get(16), 0xFFFFu);
    // Transient modes of 2 bits each would be sent for every coded subband.
    EXPECT_EQ(e->TmodeCodeBits(), 0);
}

// CPF, MIX and JOINX change the frame by their fields alone: the same
// state written with the switch on and off differs by the fields' bits.
TEST_F(FrameWriterTest, OptionalFieldsAddTheirBits)
{
    // The frame geometry is held in globals, and the first engine is written again after the
    // second has been built. This works because both option sets give 512-sample frames; a case
    // with another frame size would need its own test.
    Engine five, two;
    Encode(five, {"-b768000", "-l3/2/.1"}, 48000, 6, 3);
    // The base length comes from a rewrite, not from the encode, so that both sides of each
    // comparison are made in the same way.
    const int fiveBase = Rewrite(*five).end;
    Encode(two, {"-b1536000", "-l2/0"}, 48000, 2, 3);
    const int twoBase = Rewrite(*two).end;

    struct Case {
        const char* name;
        Engine* e;
        int base;
        std::function<void(CEncoder&, int)> set;  // 1 on, 0 back
        int added;
    };
    // CPF adds three words because these frames have a single subframe and so a single SICRC. The
    // JOINX field itself is sent in any case; switching it on adds just the 3 bits of JOIN_SHUFF.
    const Case cases[] = {
        {"CPF", &five, fiveBase, [](CEncoder& e, int on) { e.CPF = on; }, 16 + 16 + 16},
        {"MIX, five channels", &five, fiveBase, [](CEncoder& e, int on) { e.MIX = on; }, 70},
        {"MIX, two channels", &two, twoBase, [](CEncoder& e, int on) { e.MIX = on; }, 0},
        {"DYNF", &two, twoBase, [](CEncoder& e, int on) { e.DYNF = on; }, 8},
        // A joint channel whose source has the same SUBS: its JOIN_SHUFF
        // field and no joint scales.
        {"JOINX, equal SUBS", &two, twoBase,
         [](CEncoder& e, int on) {
             // JOINX 1 names channel 0 as the source. The book number 2 is there to be recognised
             // in the parse, since a 0 could also come from a field that was never read.
             e.coders[1].JOINX = on;
             e.coders[1].JOIN_SHUFF[0] = 2 * on;
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEncoder& e = **c.e;
        c.set(e, 1);
        // HeaderBits is taken while the switch is on and again after it is back off, so the call
        // order matters: the first value must be read before the state is restored. The estimate
        // has to grow by as many bits as the written frame does.
        const int header = e.HeaderBits();
        const ParsedFrame p = Rewrite(e);
        // The switch goes back before the checks, so a failed one can't leave it on for the later
        // cases that share this engine.
        c.set(e, 0);
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.end, c.base + c.added);
        EXPECT_EQ(header, e.HeaderBits() + c.added);
        const ParsedSubframe& s = p.sub[0];
        // The extra checks are chosen by the case's name. Renaming a case above without changing
        // the text here would silently drop them.
        if (std::string(c.name) == "CPF") {
            EXPECT_EQ(p.h.at("HCRC"), 0xFFFFu);
            EXPECT_EQ(p.h.at("AHCRC"), 0xFFFFu);
            EXPECT_EQ(s.SICRC, 0xFFFF);
        }
        if (std::string(c.name) == "MIX, five channels") {
            ASSERT_TRUE(s.hasDownmix);
            for (int ch = 0; ch < 5; ++ch) {
                EXPECT_EQ(s.DOWNMIX[ch][0], e.coders[static_cast<size_t>(ch)].DOWNMIX[0]);
                EXPECT_EQ(s.DOWNMIX[ch][1], e.coders[static_cast<size_t>(ch)].DOWNMIX[1]);
            }
        }
        if (std::string(c.name) == "MIX, two channels") {
            EXPECT_FALSE(s.hasDownmix);
        }
        if (std::string(c.name) == "JOINX, equal SUBS") {
            EXPECT_EQ(p.ch[1].JOINX, 1);
            EXPECT_EQ(s.JOIN_SHUFF[1], 2);
            EXPECT_TRUE(s.joinScales[1].empty());
        }
    }
}

// LFE values are rounded as floor(x + 0.5) and sent as their low 8 bits.
TEST_F(FrameWriterTest, LfeSamplesAreRoundedAndSentInEightBits)
{
    struct Case {
        float value;
        int sent;
    };
    // Halves go up: -0.5 gives floor(0.0) = 0 and -1.5 gives floor(-1.0) = -1, sent as 0xFF. The
    // value 0.49999997 needs the sum in double precision; in single precision adding 0.5 would
    // round to 1.0 and send 1.
    const Case cases[] = {{-0.5f, 0x00},  {-0.6f, 0xFF}, {0.49999997f, 0x00}, {0.5f, 0x01},  {1.4f, 0x01},
                          {-1.5f, 0xFF},  {-1.6f, 0xFE}, {127.0f, 0x7F},      {-128.0f, 0x80}, {126.6f, 0x7F}};
    Engine e;
    Encode(e, {"-b768000", "-l3/2/.1"}, 48000, 6, 2);
    const int perSubframe = 2 * e->LFF * subsubframeCount;
    // The expected vectors below are written with 8 entries: 2 * LFF 2 * 2 subsubframes. A change
    // of the frame shape should stop the test here and not in the comparison.
    ASSERT_EQ(perSubframe, 8);
    for (const Case& c : cases) {
        std::fill(e->lfeCoder->samples.begin(), e->lfeCoder->samples.end(), c.value);
        e->lfeCoder->scale[0] = 0x5A;
        const ParsedFrame p = Rewrite(*e);
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.sub[0].lfe, std::vector<int>(8, c.sent)) << c.value;
        EXPECT_EQ(p.sub[0].lfeScale, 0x5A);
    }
}

// The codes of one channel's side information as sent: delta-folded scale
// indices, ABITS plain or Huffman by BHUFF, samples by class.
TEST_F(FrameWriterTest, SideInformationAndSampleCodes)
{
    Engine e;
    Encode(e, {"-b768000", "-l3/2/.1"}, 48000, 6, 2);
    ASSERT_EQ(huffmanAbitsLimit, 0);
    ChannelCoder& c0 = e->coders[0];
    // With SUBS equal to VQSUB there are no VQ subbands, and ten subbands give one for each of the
    // classes 1 to 10.
    c0.SUBS = c0.VQSUB = 10;
    // Transients and prediction are turned off, so each subband sends one scale and one bit of
    // PMODE. For ABITS 8 the samples alternate between -16 and 15, the two ends of a 5-bit signed
    // number; classes up to 7 get -1, 0 and 1.
    for (int b = 0; b < 10; ++b) {
        SubbandCoder& sb = c0.subbands[b];
        sb.TMODE[0] = 0;
        sb.PMODE[0] = 0;
        sb.ABITS[0] = b + 1;  // ABITS 1 .. 10
        sb.SCALES[0] = 20 + b;
        // Samples inside every class's range, for the linear classes its
        // two ends, so that every bit of their width counts.
        for (int i = 0; i < 16; ++i)
            sb.quantised[i] = b + 1 <= 7 ? (i % 3) - 1 : i % 2 ? (1 << (b - 3)) - 1 : -(1 << (b - 3));
    }
    // One step up and one down, so that both signs of the folding are seen.
    const int scales[3] = {20, 22, 21};
    for (int b = 0; b < 3; ++b)
        c0.subbands[b].SCALES[0] = scales[b];
    // The highest SEL of each class rules out Huffman codes for the samples and sends no ADJ,
    // which leaves the block codes and plain numbers this test is about.
    for (int k = 0; k < 10; ++k)
        c0.SEL[k] = kMaxSel[k];

    struct Case {
        int BHUFF, SHUFF;
    };
    // The pairs cover the forms of both fields: 5-bit ABITS with Huffman scales, 4-bit ABITS with
    // 7-bit scales, and Huffman codes for both.
    for (const Case& c : {Case{6, 0}, Case{5, 6}, Case{2, 3}}) {
        SCOPED_TRACE("BHUFF " + std::to_string(c.BHUFF) + " SHUFF " + std::to_string(c.SHUFF));
        c0.BHUFF = c.BHUFF;
        c0.SHUFF = c.SHUFF;
        const ParsedFrame p = Rewrite(*e);
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.end, e->wordBuffer->BitsUsed());
        const ParsedSubframe& s = p.sub[0];
        for (int b = 0; b < 10; ++b)
            EXPECT_EQ(s.ABITS[0][b], b + 1);
        if (c.SHUFF < 5) {
            // fold(20), fold(22 - 20), fold(21 - 22)
            ASSERT_GE(s.scaleCodes[0].size(), 3u);
            // A positive difference v is sent as 2v - 1, any other as -2v: 20 gives 39, then +2
            // gives 3 and -1 gives 2. The first code holds the whole index, as the difference is
            // taken from 0.
            EXPECT_EQ(s.scaleCodes[0][0], 39);
            EXPECT_EQ(s.scaleCodes[0][1], 3);
            EXPECT_EQ(s.scaleCodes[0][2], 2);
        } else {
            EXPECT_EQ(s.scaleCodes[0][1], 22);
        }
        // Block codes for ABITS 1..7 (two per subsubframe), plain samples of
        // 5, 6 and 7 bits for 8..10.
        for (int b = 0; b < 10; ++b)
            EXPECT_EQ(s.audio[0][b], ExpectedAudio(c0, c0.subbands[b], 0)) << b;
    }

    // BHUFF 6 sends each ABITS in 5 bits, BHUFF 5 in 4 bits.
    c0.BHUFF = 6;
    // Plain scale indices keep their width whatever BHUFF is, so the two lengths differ by the
    // allocation fields alone: ten subbands with one bit less each, 10 bits.
    c0.SHUFF = 6;
    const long wide = Rewrite(*e).end;
    c0.BHUFF = 5;
    EXPECT_EQ(wide - Rewrite(*e).end, 10);
}

// Writing the same frame twice gives the same words; the writer changes
// nothing of the state it reads.
TEST_F(FrameWriterTest, WritingTwiceGivesTheSameWords)
{
    Engine e;
    Encode(e, {"-b384000", "-l2/0"}, 48000, 2, 12);
    const int used = e->wordBuffer->BitsUsed();
    const int words = (used + e->wordSize - 1) / e->wordSize;
    // A copy is needed because Rewrite writes into the same buffer. The last word is included even
    // if partly filled, hence the rounding up above.
    const std::vector<int32_t> first(e->wordBuffer->Words(), e->wordBuffer->Words() + words);
    Rewrite(*e);
    EXPECT_EQ(e->wordBuffer->BitsUsed(), used);
    EXPECT_EQ(std::vector<int32_t>(e->wordBuffer->Words(), e->wordBuffer->Words() + words), first);
}

// Above 48 kHz the extension follows the core at an even word, parses to the
// extension's state, and writing it again from its final state gives the same words. (The core
// cannot be written again after the pass: the extension band's subbands
// hold the extension's values by then.)
TEST_F(FrameWriterTest, ExtensionFollowsTheCoreAndParsesToItsState)
{
    // 16-bit words with Huffman-coded extension samples; 14-bit words with
    // plain extension codes, block codes and check words.
    struct Case {
        int wordSize;
        const char* options;
        const char* extension;
    };
    const Case cases[] = {{16, "-c0", "ea=1\net=1\nes=1\nel=10\n"}, {14, "-c1", "ea=0\net=0\nes=0\nel=0\n"}};
    for (const Case& c : cases) {
        const int wordSize = c.wordSize;
        SCOPED_TRACE(wordSize);
        const std::string cfg = "f=512\nw=" + std::to_string(wordSize) +
                                "\nv=32\na=32\nj=32\nsf=0\nss=0\nas=1\nt=32\np=15\nah=1\nth=1\nsh=1\nhl=1\nps=0\n"
                                "fi=0\nhf=1\nvn=7\nch=1\ntot=1536000\n" +
                                c.extension;
        Engine e;
        ASSERT_TRUE(e.Build({"-b768000", "-l2/0", "-y0", c.options}, 96000, 2, cfg)) << e.failure;
        ThrowingMessageSink sink;
        for (int f = 0; f < 6; ++f) {
            FeedFrame(*e, signal, f + 8);
            e->EncodeCore(f + 1);
            const int coreUsed = e->wordBuffer->BitsUsed();
            // Remembers where the core ended, including the word still being filled. The extension
            // is written a second time from this point.
            const CCmpCh packer = *e->wordBuffer;
            // The core must be parsed and compared now. EncodeExtension puts the extension's
            // values into the same coders, and ParseExtension later needs SSC and the flags from
            // this parse.
            const ParsedFrame parsedCore = ParseCoreFrame(e->wordBuffer->Words(), wordSize);
            ExpectFrameMatchesState(parsedCore, *e, f);
            e->EncodeExtension(f + 1);
            const int used = e->wordBuffer->BitsUsed();
            const int32_t* w = e->wordBuffer->Words();
            // Rounds the core up to whole words and then to an even word. A core of 8040 bits in
            // 16-bit words takes 503 of them and the extension starts at word 504; a core of 502
            // words is followed directly.
            const int start = ((coreUsed + wordSize - 1) / wordSize + 1) / 2 * 2;
            // The sync word at the even word after the core; with 14-bit
            // words it fills two words and the top 4 bits of a third.
            BitReader sync(w, wordSize, static_cast<long>(start) * wordSize);
            EXPECT_EQ(sync.Get(32), kExtensionSync);
            // The 32 bits split into 14 + 14 + 4, which gives the shifts by 18 and 4. The last
            // four bits stand at the top of the third word, bits 13 to 10, and the extension's
            // next fields share that word.
            if (wordSize == 14) {
                EXPECT_EQ(static_cast<uint32_t>(w[start]) & 0x3FFFu, kExtensionSync >> 18);
                EXPECT_EQ(static_cast<uint32_t>(w[start + 1]) & 0x3FFFu, (kExtensionSync >> 4) & 0x3FFFu);
                EXPECT_EQ((static_cast<uint32_t>(w[start + 2]) >> 10) & 0xFu, kExtensionSync & 0xFu);
            }
            // Words between the core and the extension are zero.
            for (int i = (coreUsed + wordSize - 1) / wordSize; i < start; ++i)
                EXPECT_EQ(w[i], 0);
            // The extension written again onto the same core: the pass's
            // codebook choices come back from a count in its state.
            const int words = (used + wordSize - 1) / wordSize;
            const std::vector<int32_t> first(w, w + words);
            // Puts the packer back to the end of the core. All three members are needed: the word
            // index alone would lose the place within the word and the bits already collected
            // there.
            e->wordBuffer->wordIndex = packer.wordIndex;
            e->wordBuffer->bitsLeft = packer.bitsLeft;
            e->wordBuffer->currentWord = packer.currentWord;
            {
                // Within this scope the same two writers that produce the core produce the
                // extension. The count has to run before them, and the comparison has to stay
                // inside the braces, while the engine's state still describes the extension.
                harness::ExtensionScope scope(*e);
                harness::ExactCount(*e);
                e->WriteFrameHeader();
                e->WriteSubFrames();
                ExpectExtensionMatchesState(ParseExtension(w, wordSize, static_cast<long>(start) * wordSize,
                                                           e->primaryChannels, parsedCore),
                                            *e, f);
            }
            EXPECT_EQ(e->wordBuffer->BitsUsed(), used);
            // The comparison starts at word 0, so it also shows that the second writing left the
            // core's words alone.
            EXPECT_EQ(std::vector<int32_t>(w, w + words), first) << "frame " << f;
        }
    }
}

// The files the frame loop writes, read by frame: every frame starts with
// the sync word, FSIZE + 1 is its length in bytes of stream, and the padded
// frames end in zeros. The loop runs until its first input ends.
TEST_F(FrameWriterTest, StreamFilesHoldFrameAfterFrame)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int rate, inputs;
        bool compact, fourteenBit;
        // The length in bytes comes from FSIZE, the words from the padding in the file. 503 bytes
        // fill 252 of 1024 words and leave 772 zeros to check. The 3584 bytes of the 14-bit case
        // are 28672 bits, exactly 2048 words, so there is no padding left to test.
        int frameBytes, wordsPerFrame;
    };
    const Case cases[] = {
        {"DVD 5.1 768k compact Motorola", {"-b768000", "-l3/2/.1", "-fm", "-p0"}, 48000, 6, true, false, 1006, 0},
        {"DVD 2/0 384k padded Intel", {"-b384000", "-l2/0"}, 48000, 2, false, false, 503, 1024},
        {"DTS CD padded 14-bit", {"-b1411200", "-l3/2/.1"}, 44100, 6, false, true, 3584, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const int tenths = 3;  // of a second of input
        const int samples = c.rate * tenths / 10;
        std::vector<std::string> args = {"cppencoder"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("-o" + dir.file("out.dts"));
        for (int i = 0; i < c.inputs; ++i) {
            // WireChannels takes the centre from the fifth input and the
            // LFE from the sixth; the signal's channel 5 is its LFE.
            std::vector<int32_t> pcm(static_cast<size_t>(samples));
            // Starts 4096 samples into the signal and divides by 256 to bring its values into the
            // 16-bit range of the WAV files.
            for (int n = 0; n < samples; ++n)
                pcm[static_cast<size_t>(n)] = signal(i, n + 4096, c.rate) / 256;
            args.push_back(dir.file(std::to_string(i) + ".wav"));
            WritePcmWav(args.back(), c.rate, 16, 1, pcm);
        }
        // The pointers are collected after the last argument has been added. Adding to args later
        // could move its strings and leave argv pointing at freed memory.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        EngineMessage.clear();
        ThrowingMessageSink sink;
        int expectedFrames = 0;
        {
            // The block ends the encoder's life before the file is read, so what is checked is the
            // file as the destructor leaves it. The expected frame count is worked out after
            // construction, when the frame size is set for these options.
            CEncoder e(static_cast<int>(argv.size()), argv.data());
            expectedFrames = static_cast<int>(harness::StreamFrames(samples, frameSize));
            // DTSEncoder signals the end of its first input by throwing a text. Any other text
            // thrown fails the comparison in the handler.
            try {
                e.DTSEncoder();
            } catch (const char* end) {
                EXPECT_STREQ(end, kEndOfInputText);
            }
        }
        const std::vector<uint8_t> file = ReadFileBytes(dir.file("out.dts"));
        // 16-bit words of the file: big-endian and raw when compact, else
        // little-endian after the 44-byte WAV header.
        std::vector<int32_t> words;
        const size_t skip = c.compact ? 0 : 44;
        // Two bytes make one word, and a single byte left over at the end is dropped. Words of 14
        // bits also take two bytes each in the file.
        for (size_t i = skip; i + 1 < file.size(); i += 2)
            words.push_back(c.compact ? (file[i] << 8) | file[i + 1] : file[i] | (file[i + 1] << 8));
        const int wordSize = c.fourteenBit ? 14 : 16;
        int frames = 0;
        size_t at = 0;  // word index of the frame's start
        size_t atByte = 0;
        // The 60 bits read below must still fit: 16 bytes have 128 bits and 8 words of 14 bits
        // have 112. Anything shorter ends the loop and shows up in the length comparison at the
        // end.
        while (c.compact ? atByte + 16 <= file.size() : at + 8 <= words.size()) {
            SCOPED_TRACE("frame " + std::to_string(frames));
            // Compact frames are located by byte, since they follow one another without regard to
            // word borders; padded ones by word, because each takes a fixed number of words.
            BitReader in(words.data(), wordSize, c.compact ? static_cast<long>(atByte) * 8 : static_cast<long>(at) * wordSize);
            ASSERT_EQ(in.Get(32), 0x7FFE8001u);
            EXPECT_EQ(in.Get(1), 1u);   // FTYPE
            EXPECT_EQ(in.Get(5), 31u);  // SHORT
            // Passes over CPF and NBLKS to reach FSIZE.
            in.Get(1 + 7);
            const int bytes = static_cast<int>(in.Get(14)) + 1;
            EXPECT_EQ(bytes, c.frameBytes);
            ++frames;
            // The next frame is looked for at the length this one announces, so a wrong FSIZE
            // makes the next sync check fail. Padded frames move on by their fixed size instead,
            // and FSIZE just tells where the zeros begin.
            if (c.compact) {
                atByte += static_cast<size_t>(bytes);
                continue;
            }
            // The stream's bytes take (8 bytes / wordSize) words; the rest of
            // the padded frame is zero.
            const size_t used = static_cast<size_t>((8 * bytes + wordSize - 1) / wordSize);
            for (size_t i = at + used; i < at + static_cast<size_t>(c.wordsPerFrame) && i < words.size(); ++i)
                ASSERT_EQ(words[i], 0) << "word " << i - at;
            at += static_cast<size_t>(c.wordsPerFrame);
        }
        EXPECT_EQ(frames, expectedFrames);
        // The walk must end exactly at the end of the file, with no incomplete frame or stray
        // bytes behind the last one.
        EXPECT_EQ(c.compact ? atByte : at, c.compact ? file.size() : words.size());
    }
}

// When the extension's allocation is stuck it drops its highest subbands;
// the extension header tells how many are left, so that the frame still
// parses to its state. (A 5.1 extension at little more than its minimum.)
TEST_F(FrameWriterTest, AStuckExtensionAnnouncesTheSubbandsItDropped)
{
    const char* cfg = "f=512\nw=16\nv=32\na=32\nj=32\nsf=0\nss=0\nas=1\nt=32\np=15\nah=1\nth=1\nsh=1\nhl=1\nps=0\n"
                      "fi=0\nhf=1\nvn=7\nch=1\ntot=1280000\nea=1\net=1\nes=1\nel=10\n";
    Engine e;
    ASSERT_TRUE(e.Build({"-b1024000", "-l3/2/.1", "-y0"}, 96000, 6, cfg)) << e.failure;
    ThrowingMessageSink sink;
    int stuckFrames = 0;
    // How many frames get stuck depends on the signal, so the loop runs until five were seen or
    // 120 frames have passed.
    for (int f = 0; f < 120 && stuckFrames < 5; ++f) {
        FeedFrame(*e, signal, f);
        e->EncodeCore(f + 1);
        // Parsed before the extension pass for its SSC, CPF and ASPF. The start of the extension
        // has to be computed here as well, while BitsUsed still gives the core's end.
        const ParsedFrame core = ParseCoreFrame(e->wordBuffer->Words(), 16);
        const int start = ((e->wordBuffer->BitsUsed() + 15) / 16 + 1) / 2 * 2;
        // Emptied after the core was encoded, so a "stuck" found below can come only from this
        // frame's extension pass.
        EngineMessage.clear();
        e->EncodeExtension(f + 1);
        if (EngineMessage.str().find("stuck") == std::string::npos)
            continue;
        ++stuckFrames;
        const ParsedExtension x = ParseExtension(e->wordBuffer->Words(), 16, start * 16L, 5, core);
        // The sum runs over the channels because the drop may fall on any of them. It compares the
        // subbands planned in extensionSUBS with the ends the header announces.
        int dropped = 0;
        for (int ch = 0; ch < 5; ++ch)
            dropped += e->coders[static_cast<size_t>(ch)].extensionSUBS - x.active[ch];
        EXPECT_GT(dropped, 0);
        harness::ExtensionScope scope(*e);
        // Takes the active subbands from the header just written, so that the state is compared
        // over the range that was really sent. It must come before the comparison, which checks
        // SUBS against the parse and loops up to VQSUB.
        scope.ReadActiveSubbands(e->wordBuffer->Words(), 16, start * 16L);
        ExpectExtensionMatchesState(x, *e, f);
    }
    // Without this the test would pass with nothing checked if no frame ever got stuck, for
    // example after a change to the signal or the bit rates.
    EXPECT_GT(stuckFrames, 0);
}

}  // namespace

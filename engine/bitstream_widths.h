// Widths of the bitstream fields, read by the frame writer and the bit
// counter alike, so that what is counted is what is written.
#pragma once

struct BitstreamWidthTable {
    // Number of Huffman books of ABITS classes 1..10; a SEL of this value
    // means block or linear codes.
    int maxSEL[10];
    // Core frame header.
    int SYNC_HIGH, SYNC_LOW, FTYPE, SHORT, CPF, NBLKS, FSIZE, AMODE, SFREQ, RATE, MIX, DYNF, TIMEF, AUXF, HDCD;
    int EXT_AUDIO_ID_FIRST, EXT_AUDIO_ID_REST, EXT_AUDIO, ASPF, LFF, HFLAG, HCRC, FILTS, VERNUM, CHIST, PCMR;
    int SUMF, SUMS, DIALNORM;
    // Primary audio coding header.
    int SUBFS, PCHS, SUBS, VQSUB, JOINX, THUFF, SHUFF, BHUFF;
    int SEL[10];
    int ADJ, AHCRC;
    // Subframe.
    int SSC, PSC, PMODE, PVQ, JOIN_SHUFF, DOWNMIX, RANGE, SICRC, HFREQ, LFE;
};

inline constexpr BitstreamWidthTable bitstreamWidths = {
    {1, 3, 3, 3, 3, 7, 7, 7, 7, 7},
    16, 16, 1, 5, 1, 7, 14, 6, 4, 5, 1, 1, 1, 1, 1,
    1, 2, 1, 1, 2, 1, 16, 1, 4, 2, 3,
    1, 1, 4,
    4, 3, 5, 5, 3, 2, 3, 3,
    {1, 2, 2, 2, 2, 3, 3, 3, 3, 3},
    2, 16,
    2, 3, 1, 12, 3, 7, 8, 16, 10, 8,
};

// The fixed fields of the extension: its sync word, the two 4-bit fields
// after it, the 10-bit vector codes and the sync check word.
inline constexpr unsigned kExtensionSync = 0x1D95F262u;
inline constexpr int kExtensionSyncBits = 32;
inline constexpr int kExtensionReservedBits = 4;
inline constexpr int kExtensionFirstSubbandBits = 4;
inline constexpr int kVectorCodeBits = 10;
inline constexpr int kDsyncBits = 16;
inline constexpr int kDsyncWord = 0xFFFF;

// Bits of the core frame header without its check word: the sum of its
// widths.
constexpr int CoreFrameHeaderBits()
{
    const BitstreamWidthTable& w = bitstreamWidths;
    return w.SYNC_HIGH + w.SYNC_LOW + w.FTYPE + w.SHORT + w.CPF + w.NBLKS + w.FSIZE + w.AMODE + w.SFREQ + w.RATE +
           w.MIX + w.DYNF + w.TIMEF + w.AUXF + w.HDCD + w.EXT_AUDIO_ID_FIRST + w.EXT_AUDIO_ID_REST + w.EXT_AUDIO +
           w.ASPF + w.LFF + w.HFLAG + w.FILTS + w.VERNUM + w.CHIST + w.PCMR + w.SUMF + w.SUMS + w.DIALNORM;
}
static_assert(CoreFrameHeaderBits() == 104, "the core frame header takes 104 bits");

// Folding of a signed value into a code index: 0, +1, -1, +2, -2 ... become
// 0, 1, 2, 3, 4 ..., the order of every signed Huffman alphabet.
constexpr int Fold(int v) { return v > 0 ? 2 * v - 1 : -2 * v; }

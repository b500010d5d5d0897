/*
 * Collects the bits of a frame in currentWord from the top down, with bitsLeft counting the free
 * ones, and stores a word only when a further bit needs room. The last word therefore reaches the
 * buffer only through Flush or AlignWords, which must come before the words are read or searched
 * for sync look-alikes. Store drops indexes past capacity while wordIndex keeps counting, so
 * BitsUsed can still detect the overrun.
 */
#include "engine/word_packer.h"

#include "engine/engine_globals.h"

void CCmpCh::Init(int size)
{
    wordSize = size;
    capacity = 2 * inputFrameSize;
    holdBits = 32;
    words.assign(static_cast<size_t>(capacity), 0);
    Reset();
}

void CCmpCh::Reset()
{
    currentWord = 0;
    bitsLeft = wordSize;
    wordIndex = 0;
}

void CCmpCh::PutBits(int n, int32_t value)
{
    // The mask is built in 64 bits because n may be 32, a shift too wide for a 32-bit type.
    const uint64_t v = static_cast<uint64_t>(static_cast<uint32_t>(value)) & ((uint64_t{1} << n) - 1);
    uint32_t word = static_cast<uint32_t>(currentWord);
    if (n <= bitsLeft) {
        word |= static_cast<uint32_t>(v << (bitsLeft - n));
        bitsLeft -= n;
        currentWord = static_cast<int32_t>(word);
        return;
    }
    // The top bitsLeft bits complete the current word.
    int rest = n - bitsLeft;
    word |= static_cast<uint32_t>(v >> rest);
    Store(wordIndex++, word);
    // Whole words in between are stored at once; the last part, even when it
    // fills its word exactly, stays the current word.
    const uint64_t wordMask = (uint64_t{1} << wordSize) - 1;
    // With 16-bit words, bitsLeft 4 and n 32, rest starts at 28; one whole word is stored, and the
    // last 12 bits leave bitsLeft at 4.
    while (rest > wordSize) {
        rest -= wordSize;
        Store(wordIndex++, static_cast<uint32_t>((v >> rest) & wordMask));
    }
    currentWord = static_cast<int32_t>((v & ((uint64_t{1} << rest) - 1)) << (wordSize - rest));
    bitsLeft = wordSize - rest;
}

void CCmpCh::Flush() { Store(wordIndex, static_cast<uint32_t>(currentWord)); }

void CCmpCh::AlignWords()
{
    Flush();
    currentWord = 0;
    // bitsLeft equals wordSize only when nothing was put since the last Reset or AlignWords, so an
    // unused word is not skipped.
    if (bitsLeft != wordSize) {
        bitsLeft = wordSize;
        ++wordIndex;
    }
    if (wordIndex & 1) {
        Store(wordIndex, 0);
        ++wordIndex;
    }
}

int CCmpCh::BitsUsed()
{
    // For example, wordIndex 2 with 4 of 16 bits left gives 3 * 16 - 4 = 44.
    const int used = (wordIndex + 1) * wordSize - bitsLeft;
    if (used > wordSize * capacity) {
        EngineMessage << "\nCCmpCh::BitsUsed(): Buffer limit exceeded" << "\n"
                      << "        Bits used   = " << used << "\n"
                      << "        Buffer size = " << wordSize * capacity << " bits" << "\n";
        EngineBox();
    }
    return used;
}

void CCmpCh::ZeroFill(int n)
{
    if (n > capacity)
        n = capacity;
    for (int i = wordIndex + 1; i < n; ++i)
        words[static_cast<size_t>(i)] = 0;
}

bool CCmpCh::LooksLikeSync(int i) const
{
    const uint32_t a = FileWord(i), b = FileWord(i + 1), c = FileWord(i + 2);
    // 16-bit form: the sync word followed by FTYPE 1 and SHORT 31.
    if (a == 0x7FFE && b == 0x8001 && (c & 0xFC00) == 0xFC00)
        return true;
    // 14-bit form of the same bits.
    return a == 0x1FFF && b == 0xE800 && (c & 0xFFF0) == 0x07F0;
}

int CCmpCh::HasFalseSync(int n) const
{
    // Starting at 2 leaves a sync pattern at the frame's start unreported.
    for (int i = 2; i + 2 < n; ++i)
        if (LooksLikeSync(i))
            return 1;
    return 0;
}

void CCmpCh::FixFalseSync(int n)
{
    if (n > capacity)
        n = capacity;
    for (int i = 2; i + 2 < n; ++i)
        if (LooksLikeSync(i))
            words[static_cast<size_t>(i + 1)] ^= 1;  // 0x8001 -> 0x8000, 0xE800 -> 0xE801
}

// CCmpCh, the frame's word buffer: the frame writer appends fields most
// significant bit first; they are packed into stream words of 14 or 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One field of the stream: its width in bits and its value.
struct BitField {
    int32_t bits;
    int32_t value;
};

class CCmpCh {
public:
    // Sets the word size and allocates 2 x inputFrameSize words.
    void Init(int wordSize);

    // Starts a frame.
    void Reset();
    // Appends the low n bits of value (1 <= n <= 32), most significant first.
    void PutBits(int n, int32_t value);
    void PutFields(int count, const BitField* pairs)
    {
        for (int i = 0; i < count; ++i)
            PutBits(pairs[i].bits, pairs[i].value);
    }
    void PutValues(int count, int n, const int* values)
    {
        for (int i = 0; i < count; ++i)
            PutBits(n, values[i]);
    }
    // Stores the current word (it stays current, so this may be repeated).
    void Flush();
    // Moves the next field to a fresh word at an even index (a 32-bit
    // boundary of the 16-bit stream).
    void AlignWords();
    // Bits used so far; more than the buffer holds ends the process.
    int BitsUsed();
    // Words wordIndex+1 .. n-1 become 0.
    void ZeroFill(int n);
    // 1 when a sync look-alike lies within the first n words (the words after
    // the current one count as 0), else 0.
    int HasFalseSync(int n) const;
    // Breaks every sync look-alike within the first n words.
    void FixFalseSync(int n);

    int32_t* Words() { return words.data(); }
    const int32_t* Words() const { return words.data(); }

    int32_t capacity = 0;
    int32_t holdBits = 32;
    int32_t bitsLeft = 0;
    int32_t wordIndex = 0;
    int32_t wordSize = 16;
    int32_t currentWord = 0;
    std::vector<int32_t> words;

private:
    void Store(int index, uint32_t bits)
    {
        if (index < capacity) {
            const int shift = 32 - wordSize;
            words[static_cast<size_t>(index)] =
                static_cast<int32_t>(bits << shift) >> shift;  // sign-extended word form
        }
    }
    // The low 16 bits of word i as the file will hold them; words after the
    // current one read as the zero padding they will become.
    uint32_t FileWord(int i) const
    {
        return i <= wordIndex && i < capacity ? static_cast<uint32_t>(words[static_cast<size_t>(i)]) & 0xFFFFu : 0u;
    }
    bool LooksLikeSync(int i) const;
};

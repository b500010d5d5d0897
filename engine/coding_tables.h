// The engine's fixed coding tables: the two two-level vector codebooks and
// the seven block-code tables read from "Tables/" at program start, the
// built-in Huffman book sets of the standard, and CScaleTable, the one-column
// text tables read when an encoder is constructed.
#pragma once

#include "engine/vq_search.h"
#include "engine/word_packer.h"

#include <cstdint>
#include <string>
#include <vector>

// A codebook of B bottom entries grouped into T blocks of B / T consecutive
// entries, each block represented by one top entry; every entry holds D
// floats. The bottom level is the standard's (its index is the code sent in
// the stream); the top level only speeds up the search.
class VqCodebook {
public:
    // Loads the bottom level, then the top level, and arranges both for the
    // searches; a file that cannot be opened or read ends the program with a
    // message box.
    void Load(const char* bottomPath, const char* topPath);
    // Arranges both levels for the searches (after their values changed).
    void Arrange();

    int bottomCount = 0;  // B
    int topCount = 0;     // T
    int dimension = 0;    // D, shared by both levels
    std::vector<float> bottom;  // B x D
    std::vector<float> top;     // T x D
    VqSearchLevel topSearch;     // one group of T entries
    VqSearchLevel bottomSearch;  // T groups of B / T entries
};

// Block codes of `count` quantisation indices (four samples per block in
// the stream): the code is the sum of one weight per position and level.
class BlockCodeTable {
public:
    void Load(const char* path);
    // The block code of `count` indices; an index outside the table's range
    // is coded as the nearest end of the range.
    int Code(const int* values) const;

    int levels = 0;
    int count = 0;
    int bits = 0;
    std::vector<int> weights;  // weights[k * levels + j]
};

// A set of Huffman books over one alphabet, with a selectable current book.
// A book is `levels` code lengths followed by `levels` code words.
class HuffmanBookSet {
public:
    void Init(int bookCount, int levels, const int32_t* data);
    void Select(int book) { current = base + book * 2 * levels; }
    // For each alphabet index, the (length, code word) pair of the current book.
    void Encode(int count, const int* values, BitField* pairs) const
    {
        for (int i = 0; i < count; ++i) {
            pairs[i].bits = current[values[i]];
            pairs[i].value = current[levels + values[i]];
        }
    }
    // Sum of the code lengths of the indices in the current book.
    int Cost(const int* values, int count) const
    {
        int bitsTotal = 0;
        for (int i = 0; i < count; ++i)
            bitsTotal += current[values[i]];
        return bitsTotal;
    }
    // Code length of one index in book b, without changing the selection.
    int LengthIn(int book, int index) const { return base[book * 2 * levels + index]; }

    int bookCount = 0;
    int levels = 0;
    const int32_t* base = nullptr;
    const int32_t* current = nullptr;
};

// A run-time text table: a header with the row count and an exponent e,
// then one number per row, each divided by 2^e.
class CScaleTable {
public:
    void LoadInt(const char* path);
    void LoadFloat(const char* path);
    int IndexOfInt(int key);
    int IndexOfFloat(float key);
    int NotFound() const { return notFound; }

    int IntAt(int row) const { return intValues[static_cast<size_t>(row)]; }
    float FloatAt(int row) const { return floatValues[static_cast<size_t>(row)]; }
    // The first row below rowCount whose integer value, as a float, is at
    // least value; -1 when there is none.
    int FirstIntAtLeast(float value) const;

    int rowCount = 0;
    int notFound = 0;
    int lastInt = 0;
    float lastFloat = 0.0f;
    std::vector<int> intValues;
    std::vector<float> floatValues;

private:
    void Load(const char* path, bool asInt);

    // The largest integer value up to each row (filled by LoadInt): the
    // first row whose value reaches a given one is the first where this
    // running maximum does, and that row a binary search finds.
    std::vector<int> runningMaximum;
};

// The codebook instances, filled by LoadStartupTables.
extern VqCodebook lpcCodebook;
extern VqCodebook hfCodebook;
extern BlockCodeTable blockCodes[7];  // element ABITS - 1, for ABITS 1 to 7

extern HuffmanBookSet tmodeBooks;           // 3 x 4: THUFF 0..2
extern HuffmanBookSet abitsBooks;           // 5 x 12: BHUFF 0..4
extern HuffmanBookSet scaleBooks;           // 5 x 129: SHUFF 0..4, JOIN_SHUFF 0..4
extern HuffmanBookSet quantBooks[10];       // per ABITS 1..10
extern HuffmanBookSet extensionAbitsBooks;  // 7 x 17: extension BHUFF 0..6

// The factor on every filter-bank analysis input sample: the square root of 32.
extern float qmfInputScale;

// Loads the start-up tables in their fixed order (once per process); a
// missing or malformed file ends the program with a message box.
void LoadStartupTables();

// Where a table named "Tables/<file>" is found: under the current directory,
// else beside the executable, else in the installed data folder. Returns the
// relative name itself when none of them holds the file, so that the
// failure message names what was looked for.
std::string ResolveTablePath(const char* relativePath);

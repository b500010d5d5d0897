/*
 * Loads and holds the constant tables the coder looks values up in: vector codebooks, block-code
 * weights, Huffman book sets and one-column scale tables. LoadStartupTables fills the shared
 * instances once, reading text files through ResolveTablePath and pointing the Huffman sets at
 * built-in arrays. Scale tables are loaded separately, by the objects that own them, and then
 * answer lookups by value. Loaders check headers and entry counts before the data is used, and a
 * bad file ends in EngineBox, so code after a load can rely on complete tables.
 */
#include "engine/coding_tables.h"

#include "engine/engine_globals.h"
#include "engine/huffman_books_data.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#ifndef ORMALIN_TABLES_INSTALL_DIR
// Fallback used when the build does not define the folder itself; ResolveTablePath tries it last.
#define ORMALIN_TABLES_INSTALL_DIR "/usr/local/share/ormalin-dts"
#endif

VqCodebook lpcCodebook;
VqCodebook hfCodebook;
BlockCodeTable blockCodes[7];

HuffmanBookSet tmodeBooks;
HuffmanBookSet abitsBooks;
HuffmanBookSet scaleBooks;
HuffmanBookSet quantBooks[10];
HuffmanBookSet extensionAbitsBooks;

float qmfInputScale = 0.0f;

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen held in a File never
// reaches fclose.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Callers go straight on after this call without a return, so EngineBox must not come back. The
// message shows the relative name that was asked for, not the resolved path.
[[noreturn]] void CannotOpen(const char* path)
{
    EngineMessage.Format("ERROR: Can not open file %s\n", path);
    EngineBox();
}

[[noreturn]] void Malformed(const char* path, const char* what)
{
    EngineMessage.Format("ERROR: %s in file %s\n", what, path);
    EngineBox();
}

File OpenTable(const char* path)
{
    const std::string resolved = ResolveTablePath(path);
    return File(std::fopen(resolved.c_str(), "r"));
}

// Reads one level of a codebook; returns its entry count.
int LoadCodebookLevel(const char* path, int& dimension, std::vector<float>& values)
{
    File f = OpenTable(path);
    if (!f)
        CannotOpen(path);
    // Header order: k gives 2^k entries, d the floats per entry, then the packing mode and the
    // power of two that scales the integers.
    int k = 0, d = 0, packing = 0, shift = 0;
    if (std::fscanf(f.get(), "%d %d %d %d", &k, &d, &packing, &shift) != 4)
        Malformed(path, "Unreadable codebook header");
    // These limits keep both shifts valid and bound the allocation: at most 65536 entries of 64
    // floats.
    if (k < 0 || k > 16 || d < 1 || d > 64 || shift < 0 || shift > 30)
        Malformed(path, "Invalid codebook header");
    const int count = 1 << k;
    // The file stores fixed-point integers. With shift 13 the divisor is 8192, so a stored 4096
    // becomes 0.5.
    const float divisor = std::ldexp(1.0f, shift);
    const size_t total = static_cast<size_t>(count) * static_cast<size_t>(d);
    values.assign(total, 0.0f);
    size_t stored = 0;
    int integer = 0;
    if (packing == 2) {
        // Two values per integer: the low byte, then the second byte, each a
        // signed 8-bit number.
        for (size_t i = 0; i < total / 2; ++i) {
            if (std::fscanf(f.get(), "%d", &integer) != 1)
                break;
            // The casts to int8_t restore the sign of each byte. The integer 511 is 0x01FF, giving
            // -1 from the low byte and 1 from the second, before the division.
            values[2 * i] = static_cast<float>(static_cast<int8_t>(integer & 0xFF)) / divisor;
            values[2 * i + 1] = static_cast<float>(static_cast<int8_t>((integer >> 8) & 0xFF)) / divisor;
            stored += 2;
        }
        // The total is odd only for a single entry of odd dimension. With k = 0 and d = 3 one
        // integer fills two values, and the third keeps the 0 set by assign.
        if (total % 2 == 1 && stored == total - 1)
            stored = total;  // the odd last value has no integer of its own
    } else {
        for (size_t i = 0; i < total; ++i) {
            if (std::fscanf(f.get(), "%d", &integer) != 1)
                break;
            values[i] = static_cast<float>(integer) / divisor;
            ++stored;
        }
    }
    // A short file would leave entries without values: refuse it.
    if (stored < total)
        Malformed(path, "Codebook ends before all its entries");
    dimension = d;
    return count;
}

}  // namespace

// The first existing candidate wins, so a table under the current directory overrides an installed
// one.
std::string ResolveTablePath(const char* relativePath)
{
    if (FileExists(relativePath))
        return relativePath;
    const std::string exeDir = ExecutableDirectory();
    // With an empty directory the candidate would start with "/" and be looked up from the root.
    if (!exeDir.empty()) {
        std::string candidate = exeDir + "/" + relativePath;
        if (FileExists(candidate))
            return candidate;
    }
    // An installed copy finds its tables wherever it was installed to.
    std::string data = InstalledDataDirectory() + "/" + relativePath;
    if (FileExists(data))
        return data;
    std::string installed = std::string(ORMALIN_TABLES_INSTALL_DIR) + "/" + relativePath;
    if (FileExists(installed))
        return installed;
    return relativePath;
}

void VqCodebook::Load(const char* bottomPath, const char* topPath)
{
    // The bottom dimension goes to a local and the top one to the member, so that the two files
    // can be compared before the codebook is used.
    int bottomDimension = 0;
    bottomCount = LoadCodebookLevel(bottomPath, bottomDimension, bottom);
    topCount = LoadCodebookLevel(topPath, dimension, top);
    // The bottom level must split evenly among the top entries: 1024 bottom and 16 top entries
    // give groups of 64. Arrange relies on this division leaving no remainder.
    if (dimension != bottomDimension || topCount > bottomCount || bottomCount % topCount != 0)
        Malformed(topPath, "Codebook levels do not match");
    Arrange();
}

void VqCodebook::Arrange()
{
    topSearch.Arrange(top, 1, topCount, dimension);
    bottomSearch.Arrange(bottom, topCount, bottomCount / topCount, dimension);
}

void BlockCodeTable::Load(const char* path)
{
    File f = OpenTable(path);
    if (!f)
        CannotOpen(path);
    if (std::fscanf(f.get(), "%d %d %d", &count, &levels, &bits) != 3)
        Malformed(path, "Unreadable block-code header");
    // Within these limits count * levels is at most 512, so the product below cannot overflow.
    if (count < 1 || count > 8 || levels < 2 || levels > 64 || bits < 1 || bits > 31)
        Malformed(path, "Invalid block-code header");
    // Weights are stored position by position, so position k starts at k * levels, which is the
    // layout Code indexes.
    weights.assign(static_cast<size_t>(count * levels), 0);
    for (int& w : weights)
        if (std::fscanf(f.get(), "%d", &w) != 1)
            Malformed(path, "Block-code table ends before all its weights");
}

int BlockCodeTable::Code(const int* values) const
{
    // Indices are signed and centred on zero. With 5 levels h is 2, so -2..2 map to columns 0..4;
    // an index of 7 is first cut to 2, and at position 1 it picks weights[5 + 4].
    const int h = (levels - 1) / 2;
    int code = 0;
    for (int k = 0; k < count; ++k) {
        int c = values[k];
        if (c < -h)
            c = -h;
        else if (c > h)
            c = h;
        code += weights[static_cast<size_t>(k * levels + c + h)];
    }
    return code;
}

// Keeps the pointer without copying, so the array must outlive the set. Book 0 is current until
// Select is called.
void HuffmanBookSet::Init(int books, int levelCount, const int32_t* data)
{
    bookCount = books;
    levels = levelCount;
    base = current = data;
}

void CScaleTable::LoadInt(const char* path) { Load(path, true); }
void CScaleTable::LoadFloat(const char* path) { Load(path, false); }

// Fills only the vector for the requested type and leaves the other empty, so IntAt is valid only
// after LoadInt and FloatAt only after LoadFloat.
void CScaleTable::Load(const char* path, bool asInt)
{
    notFound = 0;
    const std::string resolved = ResolveTablePath(path);
    File f(std::fopen(resolved.c_str(), "r"));
    if (!f) {
        EngineMessage.Format("ERROR: Can not open file %s for CScalarTable\n", path);
        EngineBox();
    }
    float exponent = 0.0f;
    if (std::fscanf(f.get(), "%d %f", &rowCount, &exponent) != 2 || rowCount < 1 || rowCount > 1000000) {
        EngineMessage.Format("CScaleTable: invalid header of file '%s'.\n", path);
        EngineBox();
    }
    // The exponent is read as a float, so it may be fractional or negative; a negative one makes
    // the stored numbers larger.
    const double divisor = std::pow(2.0, static_cast<double>(exponent));
    intValues.assign(asInt ? static_cast<size_t>(rowCount) : 0, 0);
    floatValues.assign(asInt ? 0 : static_cast<size_t>(rowCount), 0.0f);
    for (int row = 0; row < rowCount; ++row) {
        float number = 0.0f;
        if (std::fscanf(f.get(), "%f", &number) != 1) {
            EngineMessage.Format("CScaleTable: end of file reached (row %d of file '%s').\n", row, path);
            EngineBox();
        }
        const double value = static_cast<double>(number) / divisor;
        // Integer tables truncate toward zero after scaling: 7 with exponent 1 is 3.5 and becomes
        // 3, and -7 becomes -3.
        if (asInt)
            intValues[static_cast<size_t>(row)] = static_cast<int>(std::trunc(value));
        else
            floatValues[static_cast<size_t>(row)] = static_cast<float>(value);
    }
    if (asInt) {
        // The header check guarantees at least one row, so back() is valid here and for the float
        // table.
        lastInt = intValues.back();
        // Makes a non-decreasing copy for the binary search: values 3, 1, 5 give 3, 3, 5. The
        // original values stay as loaded for IntAt and IndexOfInt.
        runningMaximum = intValues;
        for (size_t i = 1; i < runningMaximum.size(); ++i)
            runningMaximum[i] = std::max(runningMaximum[i], runningMaximum[i - 1]);
    } else {
        lastFloat = floatValues.back();
        runningMaximum.clear();
    }
}

int CScaleTable::FirstIntAtLeast(float value) const
{
    // Both fields are public, so the smaller of the two bounds the search.
    const int rows = std::min(rowCount, static_cast<int>(intValues.size()));
    if (runningMaximum.size() != intValues.size()) {
        // Values not loaded by LoadInt: row by row.
        for (int i = 0; i < rows; ++i)
            if (static_cast<float>(intValues[static_cast<size_t>(i)]) >= value)
                return i;
        return -1;
    }
    // The first row whose running maximum reaches the value (each step a
    // selection, not a branch).
    int first = 0, count = rows;
    // For maxima 3, 3, 5, 9 and value 4: row 2 holds 5, so count becomes 2; row 1 holds 3, so
    // first becomes 2 and count 0. The result is row 2.
    while (count > 0) {
        const int step = count / 2;
        // Written as a negated >= so that a NaN value counts as below in each step and ends in -1,
        // just as the row-by-row loop does.
        const int below = !(static_cast<float>(runningMaximum[static_cast<size_t>(first + step)]) >= value);
        first += below * (step + 1);
        count = step + below * (count - 2 * step - 1);
    }
    return first < rows ? first : -1;
}

// Exact match; of duplicate values the first row wins. A miss returns 0, which is also a valid
// row, so the caller has to ask NotFound() to tell them apart. No lookup clears that flag; a new
// load does.
int CScaleTable::IndexOfInt(int key)
{
    const int rows = std::min(rowCount, static_cast<int>(intValues.size()));
    for (int i = 0; i < rows; ++i)
        if (intValues[static_cast<size_t>(i)] == key)
            return i;
    notFound = 1;
    return 0;
}

// Compares floats for exact equality, so the key must be the very value stored in the table, not
// one recomputed with different rounding. Misses behave as in IndexOfInt.
int CScaleTable::IndexOfFloat(float key)
{
    const int rows = std::min(rowCount, static_cast<int>(floatValues.size()));
    for (int i = 0; i < rows; ++i)
        if (floatValues[static_cast<size_t>(i)] == key)
            return i;
    notFound = 1;
    return 0;
}

void LoadStartupTables()
{
    static bool loaded = false;
    // The flag is set after the last load, so an attempt that did not finish is not taken for a
    // complete one.
    if (loaded)
        return;
    lpcCodebook.Load("Tables/LPC_VQB.tbl", "Tables/LPC_VQT.tbl");
    hfCodebook.Load("Tables/HIF_IB16.tbl", "Tables/HIF_IT16.tbl");
    // The searches compare four prediction coefficients and up to 32 samples.
    if (lpcCodebook.dimension < 4)
        Malformed("Tables/LPC_VQT.tbl", "Prediction codebook entries hold fewer than 4 values");
    if (hfCodebook.dimension < 32)
        Malformed("Tables/HIF_IT16.tbl", "High-frequency codebook entries hold fewer than 32 values");

    qmfInputScale = std::sqrt(32.0f);

    // Arguments are the number of books and the alphabet size. The sizes must match the arrays'
    // layout, because Select steps by 2 * levels: book 2 of the 12-level set starts at element 48.
    tmodeBooks.Init(3, 4, tmodeBookData);
    abitsBooks.Init(5, 12, abitsBookData);
    scaleBooks.Init(5, 129, scaleBookData);
    quantBooks[0].Init(1, 3, quantBookData1);
    quantBooks[1].Init(3, 5, quantBookData2);
    quantBooks[2].Init(3, 7, quantBookData3);
    quantBooks[3].Init(3, 9, quantBookData4);
    quantBooks[4].Init(3, 13, quantBookData5);
    quantBooks[5].Init(7, 17, quantBookData6);
    quantBooks[6].Init(7, 25, quantBookData7);
    quantBooks[7].Init(7, 33, quantBookData8);
    quantBooks[8].Init(7, 65, quantBookData9);
    quantBooks[9].Init(7, 129, quantBookData10);
    // Shares its array with quantBooks[5] but has its own current pointer, so selecting a book in
    // one set does not disturb the other.
    extensionAbitsBooks.Init(7, 17, quantBookData6);

    // The order matters: element i becomes blockCodes[i], which serves ABITS i + 1.
    static const char* const kBlockFiles[7] = {"Tables/V3.BLK",  "Tables/V5.BLK",  "Tables/V7.BLK",
                                               "Tables/V9.BLK",  "Tables/V13.BLK", "Tables/V17.BLK",
                                               "Tables/V25.BLK"};
    for (int i = 0; i < 7; ++i)
        blockCodes[i].Load(kBlockFiles[i]);
    loaded = true;
}

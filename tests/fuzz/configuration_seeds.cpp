// Writes the seed corpus of configuration_fuzz: configuration files that
// the engine accepts (48 kHz, 44.1 kHz with 14-bit words, 96 kHz with the
// band above the core, joint and sum/difference coding, the psychoacoustic
// model) and a few it refuses, each behind its choice byte.
#include "tests/fuzz/fuzz_support.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// The 24 entries with their usual labels.
std::string File(const std::vector<int>& values)
{
    static const char* const kLabels[24] = {
        "Frame size", "Word size", "VQSB", "Active subbands", "Joint start", "SUMF", "SUMS", "ASPF",
        "Transient subbands", "Prediction subbands", "ABITS Huffman", "TMODE Huffman", "Scale Huffman",
        "Huffman ABITS limit", "Psycho", "FILTS", "HFLAG", "VERNUM", "CHIST", "Total bit rate",
        "Extension ABITS Huffman", "Extension TMODE Huffman", "Extension scale Huffman", "Extension Huffman limit"};
    std::string text;
    for (size_t i = 0; i < values.size() && i < 24; ++i)
        text += std::string(kLabels[i]) + "=" + std::to_string(values[i]) + "\n";
    return text;
}

// The choice byte: rate (bits 0-1: 48, 44.1, 96, 88.2 kHz), bit rate (bits
// 2-3: 1536000, 768000, 1411200, 384000), layout (bits 4-5: 3/2/.1, 2/0,
// 1/0, 3/2/.0), output (bits 6-7: WAV, raw, compact raw, compact WAV).
std::string Seed(int rate, int bitRate, int layout, int form, const std::string& file)
{
    return std::string(1, static_cast<char>(rate | bitRate << 2 | layout << 4 | form << 6)) + file;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<int> dvd = {1024, 16, 32, 32, 32, 0, 0, 1, 32, 15, 0, 0, 0, 0, 0, 0, 1, 7, 1, 1536000, 1, 1, 1, 10};
    std::vector<int> huffman = dvd;
    huffman[10] = huffman[11] = huffman[12] = huffman[13] = 1;
    std::vector<int> joint = dvd;
    joint[2] = 20;
    joint[3] = 28;
    joint[4] = 18;
    std::vector<int> sumDifference = dvd;
    sumDifference[5] = sumDifference[6] = 1;
    std::vector<int> psycho = dvd;
    psycho[0] = 512;
    psycho[14] = 1;
    psycho[15] = 1;
    std::vector<int> cd = dvd;
    cd[1] = 14;
    cd[9] = 10;
    std::vector<int> k96 = dvd;
    k96[19] = 3072000;
    std::vector<int> k96Small = k96;
    k96Small[0] = 256;
    k96Small[19] = 1800000;
    std::vector<int> refused = dvd;
    refused[1] = 0;
    const std::vector<std::pair<const char*, std::string>> seeds = {
        {"dvd-wav", Seed(0, 0, 0, 0, File(dvd))},
        {"dvd-huffman-raw", Seed(0, 1, 0, 1, File(huffman))},
        {"dvd-joint-stereo", Seed(0, 0, 1, 2, File(joint))},
        {"dvd-sum-difference", Seed(0, 0, 0, 3, File(sumDifference))},
        {"dvd-psycho", Seed(0, 0, 3, 1, File(psycho))},
        {"cd-14-bit", Seed(1, 2, 0, 2, File(cd))},
        {"96k", Seed(2, 0, 0, 0, File(k96))},
        {"88k-small-frames", Seed(3, 0, 1, 2, File(k96Small))},
        {"mono-short-file", Seed(0, 3, 2, 1, File(std::vector<int>(dvd.begin(), dvd.begin() + 10)))},
        {"word-size-0", Seed(0, 0, 0, 0, File(refused))},
    };
    return fuzz::WriteSeeds(argc, argv, seeds);
}

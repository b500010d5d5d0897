// The coded frames of fixed material, as a hash of their words: a change
// of the engine that is meant to keep the stream (a faster search, another
// loop order) must keep these hashes. The engine is driven frame by frame
// from the harness's test signal, so the hash covers a fixed run of leading
// frames whatever the input files would do at their end.
#include "engine/vq_search.h"
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct HashCase {
    const char* name;
    std::vector<std::string> options;
    int rate;
    int frames;
    bool configuration;  // 96 kHz through a configuration file
    uint64_t hash;
};

// FNV-1a over the 16-bit words of every frame, high byte first.
class StreamHash {
public:
    void Frame(const CCmpCh& buffer, int bits)
    {
        const int words = (bits + buffer.wordSize - 1) / buffer.wordSize;
        for (int i = 0; i < words; ++i) {
            const uint32_t w = static_cast<uint32_t>(buffer.Words()[i]) & 0xFFFFu;
            Byte(w >> 8);
            Byte(w & 0xFFu);
        }
    }
    uint64_t value = 0xCBF29CE484222325ull;

private:
    void Byte(uint32_t b)
    {
        value ^= b;
        value *= 0x100000001B3ull;
    }
};

void PrintTo(const HashCase& c, std::ostream* os) { *os << c.name; }

class StreamHashTest : public ::testing::TestWithParam<HashCase> {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }
};

TEST_P(StreamHashTest, LeadingFramesKeepTheirHash)
{
    // With each form of the codebook search's first pass that this
    // processor has: the search is exact, so the stream is the same.
    const HashCase& c = GetParam();
    for (const bool wide : {true, false}) {
        if (!UseWideVqKernel(wide))
            continue;
        harness::Engine e;
        ASSERT_TRUE(e.Build(c.options, c.rate, 6, c.configuration ? harness::Configuration96k(0) : "")) << e.failure;
        const harness::TestSignal signal;
        StreamHash hash;
        for (int frame = 0; frame < c.frames; ++frame) {
            harness::FeedFrame(*e, signal, frame);
            e->EncodeCore(frame + 1);
            if (samplingFrequency > 48000)
                e->EncodeExtension(frame + 1);
            hash.Frame(*e->wordBuffer, e->wordBuffer->BitsUsed());
        }
        EXPECT_EQ(hash.value, c.hash) << "stream hash of " << c.name << (wide ? "" : " (portable search)") << ": 0x"
                                      << std::hex << hash.value;
    }
    UseWideVqKernel(true);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamHashTest,
    ::testing::Values(HashCase{"dvd_1536k", {"-b1536000", "-l3/2/.1", "-fm"}, 48000, 96, false, 0xead8cae4cd71b98eull},
                      HashCase{"dvd_768k", {"-b768000", "-l3/2/.1", "-fm"}, 48000, 96, false, 0x4c6a1ad64c4dfe5aull},
                      HashCase{"config_96k", {"-b1536000", "-l3/2/.1", "-fm", "-y0"}, 96000, 48, true, 0x195713fb660cc518ull}),
    [](const ::testing::TestParamInfo<HashCase>& info) { return std::string(info.param.name); });

}  // namespace

// The frame loop's repair of sync look-alikes and its output lengths.
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameLoopTest, SyncLookAlikeMakesTheFrameCarryOneMoreScaleFactor)
{
    harness::Engine e;
    ASSERT_TRUE(e.Build({"-b1536000", "-l3/2/.1", "-fm"}, 48000, 6)) << e.failure;
    const harness::TestSignal signal;
    harness::FeedFrame(*e, signal, 0);
    e->EncodeCore(1);
    const int before = e->wordBuffer->BitsUsed();
    // The first eligible subband: the first below VQSUB of the first
    // channel whose transient mode in subframe 0 is 0.
    SubbandCoder* eligible = nullptr;
    for (int ch = 0; ch < e->primaryChannels && !eligible; ++ch)
        for (int b = 0; b < e->coders[static_cast<size_t>(ch)].VQSUB && !eligible; ++b)
            if (e->coders[static_cast<size_t>(ch)].subbands[b].TMODE[0] == 0)
                eligible = &e->coders[static_cast<size_t>(ch)].subbands[b];
    ASSERT_NE(eligible, nullptr);

    // No look-alike: nothing changes.
    e->RepairFalseSync();
    EXPECT_EQ(e->wordBuffer->BitsUsed(), before);
    EXPECT_EQ(eligible->TMODE[0], 0);

    // Plant the 16-bit look-alike in the payload.
    int32_t* w = e->wordBuffer->Words();
    w[20] = 0x7FFE;
    w[21] = static_cast<int32_t>(0xFFFF8001);
    w[22] = static_cast<int32_t>(0xFFFFFC00);
    ASSERT_EQ(e->wordBuffer->HasFalseSync(2 * e->compactFrameUnits), 1);
    e->RepairFalseSync();
    EXPECT_EQ(eligible->TMODE[0], 1);
    EXPECT_EQ(eligible->SCALES[1], eligible->SCALES[0]);
    EXPECT_EQ(eligible->rms[1], eligible->rms[0]);
    // The frame was written again: one more plain scale index.
    EXPECT_EQ(e->wordBuffer->BitsUsed(), before + scaleIndexBits);
    EXPECT_LE(e->wordBuffer->BitsUsed(), e->coreFrameBits + scaleIndexBits);
}

TEST(FrameLoopTest, OutputLengthsOfPaddedAndCompactFrames)
{
    struct Case {
        std::vector<std::string> options;
        int rate;
        int inputs;
        size_t header;
        size_t frameBytes;  // bytes each frame takes in the file
    };
    const Case cases[] = {
        {{"-b1536000", "-l3/2/.1", "-fm"}, 48000, 6, 0, 2048},
        {{"-b1536000", "-l3/2/.1", "-fm", "-p0"}, 48000, 6, 0, 2013},
        {{"-b768000", "-l3/2/.1", "-fm", "-p0"}, 48000, 6, 0, 1006},
        {{"-b1536000", "-l3/2/.1", "-p0"}, 48000, 6, 44, 2 * 1008},  // compact, Intel: 1008 words
        {{"-b768000", "-l3/2/.1", "-p0"}, 48000, 6, 44, 2 * 504},
        {{"-b1411200", "-l3/2/.1"}, 44100, 6, 44, 4096},             // CD: 2048 words
        // Compact 14-bit frames take the words that hold the frame's bits.
        {{"-b1411200", "-l3/2/.1", "-fm", "-p0"}, 44100, 6, 0, 2 * ((8 * 3584 + 13) / 14)},
    };
    for (const Case& c : cases) {
        harness::Engine e;
        ASSERT_TRUE(e.Build(c.options, c.rate, c.inputs)) << e.failure;
        try {
            e->DTSEncoder();
        } catch (const char*) {
        }
        const std::string out = e.dir.file("out.dts");
        e.encoder.reset();
        const size_t frames = harness::StreamFrames(c.rate / 20, frameSize);
        EXPECT_EQ(ReadFileBytes(out).size(), c.header + frames * c.frameBytes) << c.options[0];
    }
}

}  // namespace

namespace {

// Above 48 kHz a compact big-endian frame keeps the band above the core that
// follows the core's bytes, and the WAV container's sizes stay right.
TEST(FrameLoopTest, CompactBigEndianFramesAbove48kHzKeepTheExtension)
{
    const std::string cfg = "f=1024\nw=16\nv=32\na=32\nj=32\nsf=0\nss=0\nas=1\nt=32\np=15\nah=0\nth=0\nsh=0\nhl=0\nps=0\n"
                            "fi=0\nhf=1\nvn=7\nch=1\ntot=3072000\nea=1\net=1\nes=1\nel=10\n";
    harness::Engine e;
    ASSERT_TRUE(e.Build({"-b1536000", "-l3/2/.1", "-fm", "-p0", "-y0"}, 96000, 6, cfg)) << e.failure;
    const size_t frameBytes = 4 * static_cast<size_t>(e->compactFrameUnits);
    ASSERT_GT(frameBytes, static_cast<size_t>((e->coreFrameBits + 7) / 8)) << "the frame is longer than its core";
    try {
        e->DTSEncoder();
    } catch (const char*) {
    }
    e.encoder.reset();
    const std::vector<uint8_t> bytes = ReadFileBytes(e.dir.file("out.dts"));
    // 4800 samples and the 1152 samples of silence that flush the band
    // split and the filter bank take three frames of 2048.
    const size_t frames = 3;
    ASSERT_EQ(bytes.size(), 44 + frames * frameBytes);
    const uint32_t dataSize = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | static_cast<uint32_t>(bytes[43]) << 24;
    EXPECT_EQ(dataSize, frames * frameBytes);
    const uint8_t coreSync[4] = {0x7F, 0xFE, 0x80, 0x01}, extensionSync[4] = {0x1D, 0x95, 0xF2, 0x62};
    for (size_t f = 0; f < frames; ++f) {
        const auto frame = bytes.begin() + static_cast<long>(44 + f * frameBytes);
        EXPECT_TRUE(std::equal(coreSync, coreSync + 4, frame)) << f;
        EXPECT_NE(std::search(frame, frame + static_cast<long>(frameBytes), extensionSync, extensionSync + 4),
                  frame + static_cast<long>(frameBytes))
            << "frame " << f << " lost its extension";
    }
}

}  // namespace

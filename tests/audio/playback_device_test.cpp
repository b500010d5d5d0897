/*
 * Mixes short files through PlaybackDevice and compares the interleaved output with sums worked
 * out by hand. A test loads readers through TestReaders, adds them to side 0 (left) or 1 (right),
 * calls Start with the first frame and then Mix16 or Mix32. Sources are added before Start,
 * because the length Start sets comes from the readers listed at that moment. A mix returns the
 * frames it wrote and moves the position by as many, or returns -1 and leaves it. The readers are
 * declared ahead of the device in each test, so they outlive the pointers it holds.
 */
#include "audio/playback_device.h"

#include "tests/audio/test_readers.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Interleaved frames as the mixer writes them.
template <typename Sample>
struct Frames {
    // The filler 0x5A5A (23130) is neither silence nor an expected sum, so a sample the mixer did
    // not write shows.
    explicit Frames(uint32_t count) : samples(2 * count, Sample{0x5A5A}) {}
    // The mixer takes its buffer size in bytes and answers in frames: 12 frames of int16_t are 48
    // bytes.
    uint32_t Bytes() const { return static_cast<uint32_t>(samples.size() * sizeof(Sample)); }
    Sample Left(size_t k) const { return samples[2 * k]; }
    Sample Right(size_t k) const { return samples[2 * k + 1]; }
    std::vector<Sample> samples;
};

// ---- Saturation -------------------------------------------------------------

struct SaturationCase {
    const char* name;
    int bits;  // of the sources and of the mix
    // A value's index is also the slot it is loaded into, so a case can hold seven values at the
    // most.
    std::vector<int32_t> values;  // one reader per value, all on the left
    int64_t expected;
};

class MixSaturation : public ::testing::TestWithParam<SaturationCase> {};

// The sum has to be complete before it is clamped. In "six16" it is 5 * 30000 - 1 = 149999, which
// clamps to 32767; clamping after each addition would end at 32766. "seven32" adds INT32_MIN seven
// times, which needs more than 32 bits on the way.
TEST_P(MixSaturation, SumIsClampedNeverWrapped)
{
    const SaturationCase& c = GetParam();
    TestReaders readers;
    PlaybackDevice device("A");
    for (size_t i = 0; i < c.values.size(); ++i)
        ASSERT_EQ(device.AddSource(0, &readers.Load(static_cast<int>(i), std::vector<int32_t>(4, c.values[i]), c.bits)), 1);
    device.Start(0);
    // The mix has the width of its sources, so the expected sum needs no scaling.
    if (c.bits == 16) {
        Frames<int16_t> out(4);
        ASSERT_EQ(device.Mix16(out.samples.data(), out.Bytes(), 0), 4);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(out.Left(k), c.expected) << k;
            // No reader is on the right, yet the mixer has to write zeros over the filler there.
            EXPECT_EQ(out.Right(k), 0) << k;
        }
    } else {
        Frames<int32_t> out(4);
        ASSERT_EQ(device.Mix32(out.samples.data(), out.Bytes(), 0), 4);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(out.Left(k), c.expected) << k;
            EXPECT_EQ(out.Right(k), 0) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, MixSaturation,
    ::testing::Values(SaturationCase{"max16", 16, {32767, 32767}, 32767},
                      SaturationCase{"min16", 16, {-32768, -32768}, -32768},
                      SaturationCase{"six16", 16, {30000, 30000, 30000, 30000, 30000, -1}, 32767},
                      SaturationCase{"cancel16", 16, {32767, -32768}, -1},
                      SaturationCase{"max32", 32, {INT32_MAX, INT32_MAX}, INT32_MAX},
                      SaturationCase{"min32", 32, {INT32_MIN, INT32_MIN}, INT32_MIN},
                      SaturationCase{"seven32", 32, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
                                                     INT32_MIN, INT32_MIN},
                                     INT32_MIN},
                      SaturationCase{"cancel32", 32, {INT32_MAX, INT32_MIN}, -1}),
    [](const auto& info) { return info.param.name; });

// ---- Lengths, routing, end of data -----------------------------------------

// Left: a long and a short reader; right: a short one. Past the short
// readers only the long one is heard, and nothing of the left reaches the
// right side's gap.
TEST(PlaybackDevice, ReadersOfDifferentLengthsPerSide)
{
    TestReaders readers;
    PlaybackDevice device("A");
    device.AddSource(0, &readers.Load(0, Ramp(10, 100, 1)));
    device.AddSource(0, &readers.Load(2, Ramp(4, 1000, 0)));
    device.AddSource(1, &readers.Load(1, Ramp(6, -50, -1)));
    device.Start(2);
    // The longest reader of either side sets the length: 10, not 4 or 6.
    EXPECT_EQ(device.length, 10u);

    Frames<int16_t> out(12);
    ASSERT_EQ(device.Mix16(out.samples.data(), out.Bytes(), 0), 12);
    // Starting at 2, the 12 frames cover 2 to 13, so the position ends beyond the length of 10.
    EXPECT_EQ(device.position, 14u);
    for (int k = 0; k < 12; ++k) {
        // The expected values follow the file's frame, not the buffer's index. For k = 0 that is
        // frame 2: left 102 + 1000 + 2 * 0 = 1102, right -52. From frame 4 the left is the long
        // ramp alone, from frame 6 the right is 0, from frame 10 both are.
        const int frame = 2 + k;
        const int left = (frame < 10 ? 100 + frame : 0) + (frame < 4 ? 1000 : 0);
        const int right = frame < 6 ? -50 - frame : 0;
        EXPECT_EQ(out.Left(k), left) << "frame " << frame;
        EXPECT_EQ(out.Right(k), right) << "frame " << frame;
    }
}

// A reader on both sides is read once per side at full level; with
// rightReadsChannel1 a stereo reader gives its first channel left and its
// second right.
TEST(PlaybackDevice, ReaderOnBothSides)
{
    TestReaders readers;
    CWaveFile& center = readers.Load(4, {7, 8, 9});
    PlaybackDevice mono("A");
    mono.AddSource(0, &readers.Load(0, {100, 100, 100}));
    mono.AddSource(0, &center);
    mono.AddSource(1, &center);
    mono.Start(0);
    Frames<int32_t> out(3);
    ASSERT_EQ(mono.Mix32(out.samples.data(), out.Bytes(), 0), 3);
    for (int k = 0; k < 3; ++k) {
        // Mix32 puts 16-bit samples in the upper half of the 32 bits: frame 0 is 107 * 65536 on
        // the left and 7 * 65536 on the right.
        EXPECT_EQ(out.Left(k), (100 + 7 + k) * 65536) << k;
        EXPECT_EQ(out.Right(k), (7 + k) * 65536) << k;
    }

    CWaveFile& destination = readers.Load(SlotDestination, {1, -1, 2, -2, 3, -3}, 16, 2);
    PlaybackDevice preview("P");
    preview.AddSource(0, &destination);
    preview.AddSource(1, &destination);
    preview.Start(0);
    Frames<int16_t> stereo(3);
    ASSERT_EQ(preview.Mix16(stereo.samples.data(), stereo.Bytes(), 1), 3);
    EXPECT_EQ(stereo.samples, (std::vector<int16_t>{1, -1, 2, -2, 3, -3}));
}

TEST(PlaybackDevice, AddSourceRefusesAndCaps)
{
    TestReaders readers;
    PlaybackDevice device("A");
    CWaveFile& reader = readers.Load(0, {1});
    // One reader fills the list alone, so entries are not checked for duplicates.
    for (int i = 0; i < PlaybackDevice::kMaxSources; ++i)
        EXPECT_EQ(device.AddSource(0, &reader), 1);
    // The eighth is not listed and still gives 1.
    EXPECT_EQ(device.AddSource(0, &reader), 1);
    EXPECT_EQ(device.leftCount, PlaybackDevice::kMaxSources);

    EXPECT_EQ(device.AddSource(2, &reader), 0);
    EXPECT_EQ(device.AddSource(-1, &reader), 0);
    EXPECT_EQ(device.AddSource(1, nullptr), 0);
    // The reader is still loaded and only its flag is cleared; notLoaded below is the reverse.
    // AddSource wants both, and rightCount shows that no refusal left an entry.
    reader.enabled = 0;
    EXPECT_EQ(device.AddSource(1, &reader), 0);
    CWaveFile notLoaded;
    notLoaded.enabled = 1;
    EXPECT_EQ(device.AddSource(1, &notLoaded), 0);
    EXPECT_EQ(device.rightCount, 0);

    device.ClearSources();
    EXPECT_EQ(device.leftCount, 0);
    // The entries are nulled as well as the count, so no pointer to a reader stays in the list.
    EXPECT_EQ(device.leftSources[0], nullptr);
}

TEST(PlaybackDevice, MixingPastTheEndIsSilentAndAdvances)
{
    TestReaders readers;
    PlaybackDevice device("A");
    device.AddSource(0, &readers.Load(0, {5, 5}));
    device.AddSource(1, &readers.Load(1, {6, 6}));
    device.Start(0);
    Frames<int16_t> first(4);
    ASSERT_EQ(device.Mix16(first.samples.data(), first.Bytes(), 0), 4);
    // The length is 2 and the first buffer moves the position to 4, so the device goes idle
    // without a call to Stop.
    EXPECT_EQ(device.IsActive(), 0) << "the buffer that crossed the end was the last";
    Frames<int16_t> second(4);
    // An idle device still mixes: it returns the full count, writes zeros over the filler and
    // moves on from 4 to 8.
    ASSERT_EQ(device.Mix16(second.samples.data(), second.Bytes(), 0), 4);
    EXPECT_EQ(device.position, 8u);
    EXPECT_EQ(second.samples, std::vector<int16_t>(8, 0));
}

TEST(PlaybackDevice, ActiveUntilThePositionReachesTheLength)
{
    TestReaders readers;
    PlaybackDevice device("A");
    EXPECT_EQ(device.IsActive(), 0);
    device.Start(0);
    EXPECT_EQ(device.length, 0u);
    EXPECT_EQ(device.IsActive(), 0) << "no reader: idle at once";

    device.AddSource(0, &readers.Load(0, Ramp(10, 0, 1)));
    // A fresh Start is needed for the reader to count. With 10 frames, 9 is the last frame that
    // could play.
    device.Start(10);
    EXPECT_EQ(device.IsActive(), 0) << "started at the end";
    EXPECT_EQ(device.active, 0);

    device.Start(3);
    EXPECT_EQ(device.IsActive(), 1);
    device.Stop();
    EXPECT_EQ(device.IsActive(), 0);

    // Lists rebuilt with a shorter reader give the shorter length.
    device.ClearSources();
    device.AddSource(1, &readers.Load(1, Ramp(4, 0, 1)));
    device.Start(0);
    EXPECT_EQ(device.length, 4u);
}

// A reader that cannot be read ends the mix with -1 and leaves the
// position; a later side is not mixed.
TEST(PlaybackDevice, UnreadableReaderFailsTheMix)
{
    TestReaders readers;
    PlaybackDevice device("A");
    device.AddSource(0, &readers.Load(0, {9, 9, 9, 9}));
    device.AddSource(1, &readers.Unreadable(1, 4));
    device.Start(1);
    Frames<int16_t> out(4);
    EXPECT_EQ(device.Mix16(out.samples.data(), out.Bytes(), 0), -1);
    // The first frame was 1, and a failed mix does not count the frames already written.
    EXPECT_EQ(device.position, 1u);
    EXPECT_EQ(out.Left(0), 9) << "what was mixed before the failure stays";
    // Zero and not the filler: the right side was cleared before its reader failed.
    EXPECT_EQ(out.Right(0), 0);
    EXPECT_EQ(device.IsActive(), 1);
}

// A buffer larger than one mixing piece is mixed whole.
TEST(PlaybackDevice, LargeBufferIsMixedInPieces)
{
    TestReaders readers;
    // One full piece and a second of 100 frames, so a slip in the offset of the second piece
    // shows.
    const uint32_t frames = PlaybackDevice::kMixFrames + 100;
    std::vector<int32_t> samples(frames);
    // The modulo keeps the values within 16 bits.
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int32_t>(i % 30000);
    PlaybackDevice device("A");
    device.AddSource(1, &readers.Load(0, samples));
    device.Start(0);
    Frames<int16_t> out(frames);
    ASSERT_EQ(device.Mix16(out.samples.data(), out.Bytes(), 0), static_cast<int32_t>(frames));
    for (uint32_t k = 0; k < frames; k += 997)
        EXPECT_EQ(out.Right(k), samples[k]) << k;
    // Steps of 997 can miss the last frame, which the shorter piece delivers.
    EXPECT_EQ(out.Right(frames - 1), samples[frames - 1]);
}

}  // namespace

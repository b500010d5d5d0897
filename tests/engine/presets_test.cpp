// The configuration presets, the configuration file, the channel-pair
// set-up, and the frame geometry and budget the construction derives.
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "platform/paths.h"
#include "tests/engine/encoder_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// Builds engines from generated WAV files and reads back what the construction settled. Part of
// the result sits in members of the engine and part in globals such as frameSize and
// transientSubbands, so a test has to check the globals of one engine before it constructs the
// next.
class PresetsTest : public ::testing::Test {
protected:
    // Runs once before the first test of a suite, so the tables are loaded before Build constructs
    // an engine. ChannelPairSetUpTest inherits it and runs it again for its own suite.
    static void SetUpTestSuite() { LoadStartupTables(); }

    void SetUp() override
    {
        // Writes twelve mono files, six per rate, a tenth of a second each: 4800 samples at 48
        // kHz, 4410 at 44.1 kHz. The tone rises by 100 Hz with the index, so the inputs differ.
        // The folder belongs to the test object, so the files are written anew for each test.
        for (int rate : {48000, 44100})
            for (int i = 0; i < 6; ++i)
                WritePcmWav(Input(rate, i), rate, 16, 1, SineSamples(rate / 10, rate, 1000.0 + 100 * i, 0.3, 16));
    }

    // SetUp and Build must agree on these names; Input(48000, 0) is 48000_0.wav in the temporary
    // folder.
    std::string Input(int rate, int i) const { return dir.file(std::to_string(rate) + "_" + std::to_string(i) + ".wav"); }

    // Builds an engine with `inputs` mono inputs at the rate; returns the
    // engine, or null with the box text or thrown value in *failure.
    std::unique_ptr<CEncoder> Build(std::vector<std::string> options, int rate, int inputs, std::string* failure = nullptr)
    {
        // The order of the names is the order of the engine's inputs, which
        // InternetPresetAndChannelWiring relies on. SetUp provides six per rate, so `inputs` can
        // be 6 at most.
        std::vector<std::string> names;
        for (int i = 0; i < inputs; ++i)
            names.push_back(Input(rate, i));
        // The output path is the same in each call, so a test that builds more than once lets the
        // earlier engine go first, by scope or by reset().
        return harness::Construct(args_, options, dir.file("out.dts"), names, failure);
    }

    TempDir dir;
    // A member rather than a local of Build, so it still exists while a test uses the engine
    // constructed with it.
    harness::Arguments args_;
};

TEST_F(PresetsTest, DvdRows)
{
    struct Row {
        int rate;
        std::string layout;
        int inputs;
        // transient is the preset's number before the cap and the multiplication by the channels.
        // huffman stands for both the ABITS and the scale switch: the rows with 1 subtract 6 scale
        // index bits from the frame, those with 0 subtract 7.
        int VQSB, active, joint, transient, prediction, huffman, limit, coreBits;
    };
    // coreBits: the preset's frame bits less the scale index bits.
    const Row rows[] = {
        {1536000, "-l3/2/.1", 6, 31, 32, 32, 32, 10, 0, 0, 2013 * 8 - 7},
        {1536000, "-l3/0", 3, 31, 32, 32, 32, 15, 0, 0, 2013 * 8 - 7},
        {768000, "-l3/2/.1", 6, 21, 25, 32, 6, 15, 1, 0, 1006 * 8 - 6},
        {768000, "-l2/2", 4, 25, 28, 32, 16, 15, 1, 0, 1006 * 8 - 6},
        {768000, "-l3/0", 3, 32, 32, 32, 25, 15, 1, 0, 1006 * 8 - 6},
        {512000, "-l2/0", 2, 30, 32, 32, 32, 15, 0, 0, 671 * 8 - 7},
        {384000, "-l2/0", 2, 30, 32, 26, 32, 15, 1, 10, 503 * 8 - 6},
    };
    for (const Row& r : rows) {
        std::string failure;
        auto e = Build({"-b" + std::to_string(r.rate), r.layout}, 48000, r.inputs, &failure);
        // A failed ASSERT leaves the whole test, so the rows after it stay unchecked; going on
        // would dereference a null engine.
        ASSERT_TRUE(e) << r.rate << " " << r.layout << " " << failure;
        // A 3/2 layout has five primaries, the LFE not counted. The first row thus expects min(32,
        // 31) * 5 = 155 transient subbands, the third min(6, 21) * 5 = 30.
        const int primaries = e->primaryChannels;
        EXPECT_EQ(frameSize, 512);
        EXPECT_EQ(e->wordSize, 16);
        EXPECT_EQ(e->ASPF, 1);
        EXPECT_EQ(e->VQSB, r.VQSB) << r.rate << r.layout;
        EXPECT_EQ(e->activeSubbands, r.active) << r.rate << r.layout;
        EXPECT_EQ(e->jointStart, r.joint);
        // Capped at VQSB, then counted over all channels.
        EXPECT_EQ(transientSubbands, std::min(r.transient, r.VQSB) * primaries) << r.rate << r.layout;
        EXPECT_EQ(predictionSubbands, r.prediction) << r.rate << r.layout;
        EXPECT_EQ(abitsHuffmanSwitch, r.huffman);
        EXPECT_EQ(scaleHuffmanSwitch, r.huffman);
        EXPECT_EQ(huffmanAbitsLimit, r.limit);
        EXPECT_EQ(e->coreFrameBits, r.coreBits) << r.rate << r.layout;
    }
}

// Sets a high and a low rate per channel side by side: the first engine takes the larger
// allocation table and 7-bit scale indices, the second the smaller table and 6 bits. The braces
// end the first engine's life before the second construction overwrites the globals.
TEST_F(PresetsTest, DvdBudgetsAndTables)
{
    {
        auto e = Build({"-b1536000", "-l3/2/.1"}, 48000, 6);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->compactFrameUnits, 504);
        // 1536 / 5 = 307.2, cut to a whole number.
        EXPECT_EQ(e->kbpsPerChannel, 307);
        EXPECT_EQ(e->lowRate, 0);
        EXPECT_EQ(scaleIndexBits, 7);
        EXPECT_EQ(e->coreFrameBits, 16097);
        EXPECT_EQ(e->abitsTable->rowCount, 25);
        // Five bits are needed to number 25 rows, as four reach only 16; the 13 rows of the second
        // engine fit into four.
        EXPECT_EQ(abitsCodeWidth, 5);
        EXPECT_EQ(minimumAllocationTable[0], 9);
        EXPECT_EQ(e->SFREQ, 13);
        EXPECT_EQ(e->RATE, 24);
    }
    {
        auto e = Build({"-b768000", "-l3/2/.0"}, 48000, 6);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->compactFrameUnits, 252);
        // 768 / 5 = 153.6 is cut, not rounded to 154.
        EXPECT_EQ(e->kbpsPerChannel, 153);
        EXPECT_EQ(e->lowRate, 1);
        EXPECT_EQ(scaleIndexBits, 6);
        EXPECT_EQ(e->coreFrameBits, 8042);
        EXPECT_EQ(e->abitsTable->rowCount, 13);
        EXPECT_EQ(abitsCodeWidth, 4);
        EXPECT_EQ(minimumAllocationTable[0], 6);
        EXPECT_EQ(e->RATE, 15);
    }
}

// No -y option is given: the 44.1 kHz inputs alone lead to this preset, just as 48 kHz leads to
// the DVD one.
TEST_F(PresetsTest, DtsCd)
{
    auto e = Build({"-b1411200", "-l3/2/.1"}, 44100, 6);
    ASSERT_TRUE(e);
    EXPECT_EQ(frameSize, 1024);
    EXPECT_EQ(e->wordSize, 14);
    EXPECT_EQ(e->compactFrameUnits, 1024);
    EXPECT_EQ(e->kbpsPerChannel, 282);
    EXPECT_EQ(scaleIndexBits, 7);
    // 1024 samples at 44.1 kHz and 1411200 bit/s take 32768 bits, or 2048 words of 16 bits. With
    // 14 bits used in each word, 2048 * 14 = 28672 remain, less the 7 scale index bits.
    EXPECT_EQ(e->coreFrameBits, 28672 - 7);
    // Four subsubframes in the single subframe cover the 1024 samples, 256 each.
    EXPECT_EQ(subsubframeCount, 4);
    EXPECT_EQ(subframeCount, 1);
    EXPECT_EQ(e->RATE, 22);
    EXPECT_EQ(e->SFREQ, 8);
    EXPECT_EQ(predictionSubbands, 10);
}

// The input rate picks the preset, and that preset then refuses the bit rate or the layout. A
// refusal comes as a message box or as a thrown value; the harness tells them apart by the prefix
// "box:" or "throw -1:".
TEST_F(PresetsTest, PresetFailures)
{
    struct Case {
        std::vector<std::string> options;
        int rate, inputs;
        std::string failure;
    };
    const Case cases[] = {
        {{"-b1536000", "-l3/2/.1"}, 44100, 6, "box:CEncoder::CEncoder():\n\tDTS CD allows bit rate of 1411200 bps only.\n\n"},
        {{"-b1411200", "-l2/2"}, 44100, 4, "throw -1:CEncoder::CEncoder():\n\tDTS CD allows 5.0 or 5.1 channel"},
        {{"-b384000", "-l3/2/.1"}, 48000, 6,
         "throw -1:\nCEncoder::SetupDVDvideo():\n\tAMODE=9 indicates more than two primary audio channels.\n"},
        {{"-b400000", "-l2/0"}, 48000, 2, "box:\nCEncoder::SetupDVDvideo():\n\tInvalid bit rate of 400000 bps for DVD video.\n\n"},
    };
    for (const Case& c : cases) {
        // The message text is a global, so it is emptied to keep words of an earlier construction
        // out of a comparison that starts at the first character.
        EngineMessage.clear();
        std::string failure;
        EXPECT_FALSE(Build(c.options, c.rate, c.inputs, &failure));
        // rfind with position 0 can match only at the start, so this is a prefix test: further
        // text may follow the expected one.
        EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
    }
}

// The preset for this rate starts joint coding at subband 26. The second channel codes its own
// subbands below that and shares the first channel's from there up.
TEST_F(PresetsTest, JointIntensityAt384k)
{
    auto e = Build({"-b384000", "-l2/0"}, 48000, 2);
    ASSERT_TRUE(e);
    // JOINX is the source channel's number plus one, so 1 points to channel 0, and the 0 of
    // coders[0] below means no joint coding.
    EXPECT_EQ(e->coders[1].JOINX, 1);
    EXPECT_EQ(e->coders[1].SUBS, 26);
    // The preset's VQSB is 30, but the channel has just 26 subbands of its own, so the start of VQ
    // comes down to 26.
    EXPECT_EQ(e->coders[1].VQSUB, 26);
    EXPECT_EQ(e->coders[0].JOINX, 0);
    EXPECT_EQ(e->coders[0].SUBS, 32);
    // The second channel of the front pair is a joint channel of the
    // extension, whatever the core does.
    EXPECT_EQ(e->coders[1].extensionJOINX, 1);
    EXPECT_EQ(e->coders[1].extensionSUBS, 16);
}

TEST_F(PresetsTest, InternetPresetAndChannelWiring)
{
    // The Internet preset through -y3; at every accepted rate no joint
    // intensity coding.
    std::string failure;
    auto e = Build({"-b768000", "-l3/2/.1", "-y3"}, 48000, 6, &failure);
    ASSERT_TRUE(e) << failure;
    EXPECT_EQ(frameSize, 4096);
    EXPECT_EQ(e->jointStart, 32);
    EXPECT_EQ(e->coreFrameBits, 65536 - 6);
    // The centre (DTS channel 0) reads the fifth input, the LFE the sixth.
    EXPECT_EQ(e->inputs[4]->buffers[0], e->coders[0].pcm.data());
    EXPECT_EQ(e->inputs[0]->buffers[0], e->coders[1].pcm.data());
    EXPECT_EQ(e->inputs[3]->buffers[0], e->coders[4].pcm.data());
    EXPECT_EQ(e->inputs[5]->buffers[0], e->lfeCoder->pcm.data());
    e.reset();
    // At 1536 kbit/s its frames would take 16384 bytes: refused while the
    // engine is set up, before the output is opened.
    EXPECT_FALSE(Build({"-b1536000", "-l3/2/.1", "-y3"}, 48000, 6, &failure));
    EXPECT_EQ(failure, "box:\nCEncoder::EncodeCore():\n\tProjected FSIZE = 16384 is out of [96,8192]\n\n");
}

// Shows that an entry's position decides its meaning. The labels say nothing, and the file stops
// after 14 entries.
TEST_F(PresetsTest, ConfigurationFileOrderOnly)
{
    TempDir cwd;
    const std::string here = CurrentDirectory();
    // The configuration file is looked for in the current folder, so the test moves to a temporary
    // one. Tables is copied along so that its relative path still resolves there.
    std::filesystem::copy(here + "/Tables", cwd.path() + "/Tables", std::filesystem::copy_options::recursive);
    ASSERT_TRUE(SetCurrentDirectory(cwd.path()));
    // Arbitrary labels; fewer than 24 entries leave the rest unchanged.
    WriteFileText("EncDTS.cfg", "apple=1024\nbanana=16\ncherry=32\nx=32\ny=32\nz=0\nw=0\nq=1\n"
                                "t=32\np=8\na=1\nb=1\nc=1\nd=10\n");
    std::string failure;
    auto e = Build({"-b1536000", "-l3/2/.1", "-y0"}, 48000, 6, &failure);
    // The old folder comes back before the engine is checked: a failed ASSERT returns at once and
    // would leave the later tests in the temporary folder.
    ASSERT_TRUE(SetCurrentDirectory(here));
    ASSERT_TRUE(e) << failure;
    EXPECT_EQ(frameSize, 1024);
    EXPECT_EQ(e->wordSize, 16);
    // The tenth entry, p=8.
    EXPECT_EQ(predictionSubbands, 8);
    // The fourteenth and last entry, d=10.
    EXPECT_EQ(huffmanAbitsLimit, 10);
    EXPECT_EQ(psychoSwitch, 0);  // entry 15 not given
    // 1024 samples at 48 kHz and 1536 kbit/s in 16-bit words, less the
    // scale index bits of the Huffman-coded scales.
    EXPECT_EQ(e->coreFrameBits, 32768 - 6);
    EXPECT_NE(EngineMessage.str().find("\n\tAuto pilot off \n"), std::string::npos);
}

// The temporary folder stays empty here, so the open fails.
TEST_F(PresetsTest, MissingConfigurationFile)
{
    TempDir cwd;
    const std::string here = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(cwd.path()));
    std::string failure;
    EXPECT_FALSE(Build({"-b1536000", "-l3/2/.1", "-y0"}, 48000, 6, &failure));
    // Restored ahead of the comparison, so later tests find their relative paths again.
    ASSERT_TRUE(SetCurrentDirectory(here));
    EXPECT_EQ(failure, "box:CEncoder::CEncoder():\n\tCan not open configuration file: EncDTS.cfg\n\n");
}

TEST_F(PresetsTest, StepCostsAreRestoredForEveryConstruction)
{
    // Two rounds, because the cost tables are globals: a change that one construction makes to
    // them and the next repeats on top would show in the second round.
    for (int round = 0; round < 2; ++round) {
        auto e = Build({"-b1536000", "-l3/2/.1"}, 48000, 6);
        ASSERT_TRUE(e);
        const int expected[9] = {28, 12, 8, 4, 8, 8, 8, 4, 16};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(abitsStepCost[i], expected[i]) << i;
        EXPECT_EQ(abitsStepCost[25], 16);
        // From index 2 on these are twice the core costs one index lower: extension[2] is 24 and
        // expected[1] is 12. The first two values do not follow that pattern.
        const int extension[10] = {10, 36, 24, 16, 8, 16, 16, 16, 8, 32};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(extensionAbitsStepCost[i], extension[i]) << i;
    }
}

}  // namespace

namespace {

// Reuses the input files and Build of PresetsTest for constructions that take their settings from
// a configuration file.
class ChannelPairSetUpTest : public PresetsTest {
protected:
    // Runs a configuration-file construction in a temporary current folder.
    std::string BuildFromFile(const std::string& config, const std::string& layout, int inputs)
    {
        // Declared first and so destroyed last, after the engine is gone and the current folder
        // has been put back.
        TempDir cwd;
        const std::string here = CurrentDirectory();
        std::filesystem::copy(here + "/Tables", cwd.path() + "/Tables", std::filesystem::copy_options::recursive);
        // EXPECT instead of ASSERT, since ASSERT returns without a value and would not compile in
        // a function that returns a string.
        EXPECT_TRUE(SetCurrentDirectory(cwd.path()));
        WriteFileText("EncDTS.cfg", config);
        std::string failure;
        auto e = Build({"-b1536000", layout, "-y0"}, 48000, inputs, &failure);
        EXPECT_TRUE(SetCurrentDirectory(here));
        // An empty string means that the construction succeeded. The engine dies with this call,
        // so callers can judge the text but not the engine's members.
        return e ? "" : failure;
    }

    // Frame size, word size, VQSB, active subbands, joint start, SUMF, SUMS,
    // then the rest of the 24 entries. VQ starts at the highest active
    // subband.
    static std::string Config(int active, int joint, int sumf, int sums)
    {
        // The labels are arbitrary and the 24 values count by position, separated here by blanks
        // instead of line ends. The total bit rate may equal the core's because the inputs are 48
        // kHz; above that it would be refused.
        return "f=1024 w=16 v=" + std::to_string(active) + " a=" + std::to_string(active) + " j=" + std::to_string(joint) + " s=" + std::to_string(sumf) +
               " t=" + std::to_string(sums) +
               " aspf=1 tr=32 pr=8 ah=0 th=0 sh=0 hl=0 ps=0 fi=0 hf=1 vn=7 ch=1 tb=1536000 x=1 y=1 z=1 q=10";
    }
};

// Joint coding is on when its start lies below 32. The first case starts it at 28 with 28 active
// subbands, which leaves the source nothing to share, so equality is refused too. The next two
// combine it with sum/difference coding of the front or the surround pair. The last has both
// sum/difference switches on but no joint coding, and builds.
TEST_F(ChannelPairSetUpTest, ConfigurationErrors)
{
    struct Case {
        std::string config, layout;
        int inputs;
        std::string failure;
    };
    // The file's mode first notes that no preset runs.
    const Case cases[] = {
        {Config(28, 28, 0, 0), "-l2/0", 2,
         "box:\n\tAuto pilot off \n\nCEncoder::CEncoder() --- Joint intensity coding set up error:\n\tNumber of active subbands in sourch channel #0 = "
         "28 is smaller than that (28) in the joint channel #1\n"},
        {Config(32, 20, 1, 0), "-l2/0", 2,
         "box:\n\tAuto pilot off \n\nCEncoder::CEncode():\nERROR in configuration of FRONT channels:\n\n\t sum/diff and joint intensity coding do not "
         "mix.\n\n"},
        {Config(32, 20, 0, 1), "-l2/2", 4,
         "box:\n\tAuto pilot off \n\nCEncoder::CEncode():\nERROR in configuration of SURROUNDING channels:\n\n\tsum/diff and joint intensity coding "
         "do not mix.\n\n"},
        {Config(32, 32, 1, 1), "-l3/2/.1", 6, ""},
    };
    for (const Case& c : cases) {
        // The box text is compared in full, so it must hold this construction's words alone.
        EngineMessage.clear();
        EXPECT_EQ(BuildFromFile(c.config, c.layout, c.inputs), c.failure) << c.config;
    }
}

// Checks the settings that -y1 chooses without a configuration file, then a rate too low for its
// frame size.
TEST_F(PresetsTest, AutopilotAndMinimumBudget)
{
    std::string failure;
    auto e = Build({"-b1536000", "-l3/2/.1", "-y1"}, 48000, 6, &failure);
    ASSERT_TRUE(e) << failure;
    EXPECT_EQ(e->VQSB, 32);
    EXPECT_EQ(e->activeSubbands, 32);
    EXPECT_EQ(e->jointStart, 32);
    EXPECT_EQ(transientSubbands, 1 * e->primaryChannels);
    EXPECT_EQ(predictionSubbands, 32);
    // The budget follows from the rates: 1024 samples at 48 kHz, 16-bit words.
    EXPECT_EQ(e->coreFrameBits, 32768 - 6);
    // The next engine writes to the same path. Its 4096 samples at 384000 bit/s come to 32768
    // bits, as many as this engine had for 1024 samples, so each sample has a quarter of the bits.
    e.reset();
    // Five channels at 76 kbit/s each cannot pay for the minimum allocation
    // of 4096-sample frames.
    EXPECT_FALSE(Build({"-b384000", "-l3/2/.1", "-y3"}, 48000, 6, &failure));
    EXPECT_EQ(failure, "box:\nCEncoder::CEncoder():\n\tBit rate too low to satisfy minimum bit allocation.\n"
                       "\tConsider turn on joint intensity coding\n\t\t and/or \n\tReduce the number of active subbands.\n\n");
}

}  // namespace

namespace {

// The first `entries` of the 24 entries of a configuration file that encodes
// 48 and 96 kHz 5.1 at 1536000 bit/s in the core, with the changes by entry
// number (1 to 24).
std::string ConfigurationFile(const std::map<int, std::string>& changes, int entries = 24)
{
    // Index i belongs to entry i + 1. The engine goes by position, but its messages quote these
    // labels, so the expected texts below depend on their wording.
    static const char* const kLabels[24] = {
        "Frame size", "Word size", "VQSB", "Active subbands", "Joint start", "SUMF", "SUMS", "ASPF",
        "Transient subbands", "Prediction subbands", "ABITS Huffman", "TMODE Huffman", "Scale Huffman",
        "Huffman ABITS limit", "Psycho", "FILTS", "HFLAG", "VERNUM", "CHIST", "Total bit rate",
        "Extension ABITS Huffman", "Extension TMODE Huffman", "Extension scale Huffman", "Extension Huffman limit"};
    // Values in the order of kLabels that pass the checks at both rates. The total of 3072000
    // exceeds the core rate, as inputs above 48 kHz require.
    static const char* const kValues[24] = {"1024", "16", "32", "32", "32", "0", "0", "1", "32", "15", "0", "0",
                                            "0",    "0",  "0",  "0",  "1",  "7", "1", "3072000", "1", "1", "1", "10"};
    std::string text;
    // A change whose number is greater than `entries` has no effect, as the loop ends before it.
    for (int i = 0; i < entries; ++i)
        text += std::string(kLabels[i]) + "=" + (changes.count(i + 1) ? changes.at(i + 1) : kValues[i]) + "\n";
    return text;
}

// Every entry of the configuration file is checked before anything is
// written: an existing output keeps its contents and no report appears.
TEST(ConfigurationFileTest, OutOfRangeEntriesAreRefusedByName)
{
    struct Case {
        int entry;  // 1 to 24
        std::string value;
        // A part of the text that must occur somewhere in the box. Several cases give just the
        // name, label and value.
        std::string message;
        int rate = 48000;
        // Needed where a rule ties two entries: lowering entry 4 to 20 gets entry 3 refused, as
        // its 32 is now too large. 0 means that the changed entry itself is named.
        int refused = 0;  // the entry named in the message, when another
    };
    // The last two cases show that a number too big for int stops at the limit of the type.
    // Wrapped to 32 bits, 99999999999 would read as 1215752191 instead.
    const Case cases[] = {
        {1, "0", "Entry 1 of EncDTS.cfg (frameSize, label \"Frame size\") is 0.\n\tIt must be 256, 512, 1024, 2048 or 4096."},
        {2, "0", "Entry 2 of EncDTS.cfg (wordSize, label \"Word size\") is 0.\n\tIt must be 14 or 16."},
        {2, "15", "(wordSize, label \"Word size\") is 15."},
        {3, "0", "(VQSB, label \"VQSB\") is 0.\n\tIt must be from 1 to 32."},
        {3, "33", "(VQSB, label \"VQSB\") is 33."},
        {4, "1", "(activeSubbands, label \"Active subbands\") is 1.\n\tIt must be from 2 to 32."},
        {4, "33", "(activeSubbands, label \"Active subbands\") is 33."},
        {4, "20", "Entry 3 of EncDTS.cfg (VQSB, label \"VQSB\") is 32.\n\tIt must not exceed entry 4 (activeSubbands), 20.", 48000, 3},
        {5, "-1", "(jointStart, label \"Joint start\") is -1.\n\tIt must be from 2 to 32 (32: no joint intensity coding)."},
        {5, "1", "(jointStart, label \"Joint start\") is 1."},
        {6, "2", "Entry 6 of EncDTS.cfg (SUMF, label \"SUMF\") is 2.\n\tIt must be 0 or 1."},
        {7, "-1", "(SUMS, label \"SUMS\") is -1."},
        {8, "3", "(ASPF, label \"ASPF\") is 3."},
        {9, "-1", "(transientSubbands, label \"Transient subbands\") is -1.\n\tIt must be 0 or more."},
        {10, "-2", "(predictionSubbands, label \"Prediction subbands\") is -2."},
        {11, "2", "(abitsHuffmanSwitch, label \"ABITS Huffman\") is 2."},
        {12, "-1", "(tmodeHuffmanSwitch, label \"TMODE Huffman\") is -1."},
        {13, "5", "(scaleHuffmanSwitch, label \"Scale Huffman\") is 5."},
        {14, "-1", "(huffmanAbitsLimit, label \"Huffman ABITS limit\") is -1.\n\tIt must be 0 (no Huffman-coded samples) or more."},
        {15, "2", "(psychoSwitch, label \"Psycho\") is 2."},
        {16, "2", "(FILTS, label \"FILTS\") is 2."},
        {17, "2", "(HFLAG, label \"HFLAG\") is 2."},
        {18, "8", "(VERNUM, label \"VERNUM\") is 8.\n\tIt must be from 0 to 7."},
        {19, "4", "(CHIST, label \"CHIST\") is 4.\n\tIt must be from 0 to 3."},
        {20, "1536000", "(totalBitRate, label \"Total bit rate\") is 1536000.\n\tAbove 48 kHz it must exceed the core bit rate of "
                        "1536000 bps.", 96000},
        {21, "2", "(extensionAbitsHuffmanSwitch, label \"Extension ABITS Huffman\") is 2."},
        {22, "-1", "(extensionTmodeHuffmanSwitch, label \"Extension TMODE Huffman\") is -1."},
        {23, "7", "(extensionScaleHuffmanSwitch, label \"Extension scale Huffman\") is 7."},
        {24, "-3", "(extensionHuffmanAbitsLimit, label \"Extension Huffman limit\") is -3."},
        // A number beyond the range of int is refused as well.
        {2, "99999999999", "(wordSize, label \"Word size\") is 2147483647."},
        {3, "-99999999999", "(VQSB, label \"VQSB\") is -2147483648."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry) + " = " + c.value);
        harness::Engine e;
        // Bytes placed at the output path beforehand; they would be lost if the engine opened the
        // file for writing before it checked the entries.
        const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
        WriteFileBytes(e.dir.file("out.dts"), precious);
        EXPECT_FALSE(e.Build({"-b1536000", "-l3/2/.1", "-y0"}, c.rate, 6, ConfigurationFile({{c.entry, c.value}})));
        const int named = c.refused ? c.refused : c.entry;
        // The entry's text has to follow "box:" directly, without the auto pilot note that opens
        // the boxes in ChannelPairSetUpTest.
        EXPECT_EQ(e.failure.rfind("box:CEncoder::CEncoder():\n\tEntry " + std::to_string(named) + " of EncDTS.cfg (", 0), 0u)
            << "checked as soon as the file is read: " << e.failure;
        EXPECT_NE(e.failure.find(c.message), std::string::npos) << e.failure;
        EXPECT_EQ(ReadFileBytes(e.dir.file("out.dts")), precious);
        EXPECT_FALSE(FileExists(e.dir.file("out.txt")));
    }
}

// The counterpart of the refusals: values on the edge of their range build, and files that end
// early build as long as the entries left out have acceptable values.
TEST(ConfigurationFileTest, BoundaryValuesAndShortFiles)
{
    struct Case {
        std::map<int, std::string> changes;
        int entries;
        std::string failure;  // empty: the construction succeeds
    };
    // The 2 for VQSB comes with a 2 for the active subbands because that pair meets the rule
    // between entries 3 and 4 at its lowest. With "many", entry 3 is already 32 while entry 4 is
    // still 0; the message is about the range of entry 4, not about that rule.
    const Case cases[] = {
        {{{3, "1"}}, 24, ""},               // VQ from subband 1 up
        {{{3, "2"}, {4, "2"}}, 24, ""},     // two active subbands
        {{{5, "2"}}, 24, ""},               // joint intensity from subband 2
        {{{2, "14"}}, 24, ""},
        {{{18, "0"}, {19, "3"}}, 24, ""},
        {{{14, "1"}}, 24, ""},              // any positive limit codes classes up to 10
        {{{9, "999"}, {10, "999"}}, 24, ""},  // transient and prediction subbands are limited to VQSB
        {{}, 20, ""},                       // the extension's entries keep their values (0)
        // Entries that the file does not hold keep values that may be out of
        // range; the message says so.
        {{}, 2, "Entry 3 of EncDTS.cfg (VQSB) is 0 (not in the file).\n\tIt must be from 1 to 32."},
        // An entry without a number ends the reading there.
        {{{4, "many"}}, 24, "Entry 4 of EncDTS.cfg (activeSubbands, label \"Active subbands\") is 0 (not in the file)."},
    };
    for (const Case& c : cases) {
        const std::string file = ConfigurationFile(c.changes, c.entries);
        // The cases have no names, so a failure prints the whole file to identify its case.
        SCOPED_TRACE(file);
        harness::Engine e;
        const bool built = e.Build({"-b1536000", "-l3/2/.1", "-y0"}, 48000, 6, file);
        if (c.failure.empty()) {
            EXPECT_TRUE(built) << e.failure;
        } else {
            EXPECT_FALSE(built);
            EXPECT_NE(e.failure.find(c.failure), std::string::npos) << e.failure;
        }
    }
}

}  // namespace

// The command-line encoder's exit codes and messages, and what it does with
// its files: outputs that would replace a source, failed writes, failed
// constructions, and the end of the sources.
#include "tests/audio/wave_images.h"
#include "tests/e2e/decoder_peer.h"
#include "tests/engine/encoder_harness.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(CppencoderTest, ExitCodesAndMessages)
{
    TempDir dir;
    const auto tone = SineSamples(4800, 48000, 1000.0, 0.3, 16);
    WritePcmWav(dir.file("L.wav"), 48000, 16, 1, tone);
    WritePcmWav(dir.file("R.wav"), 48000, 16, 1, tone);
    WritePcmWav(dir.file("cd.wav"), 44100, 16, 1, SineSamples(4410, 44100, 1000.0, 0.3, 16));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string stderrText;
        bool whole = false;  // stderrText is all of standard error
    };
    const std::string out = "-o" + dir.file("other.dts");
    const Case cases[] = {
        // The end of the inputs is the normal end of a run.
        {{"-b1536000", "-l2/0", "-fm", "-o" + dir.file("out.dts"), dir.file("L.wav"), dir.file("R.wav")}, 0, ""},
        // A box: its text on standard error and exit code -1.
        {{"-b1536000", "-l2/0"}, 255, "DTS Encoder Error: Usage: \n\n"},
        {{"-q", "a", "b"}, 255, "DTS Encoder Error: Invalid -q flag specified.\n"},
        // A thrown -1 and a thrown text: reported, exit code 1.
        {{"-b1411200", "-l2/2", out, dir.file("cd.wav"), dir.file("cd.wav"), dir.file("cd.wav"), dir.file("cd.wav")},
         1,
         "DTS CD allows 5.0 or 5.1 channel configuration only.\n\nException from encoding process: error -1\n"},
        {{"-b1536000", "-l3/2/.1", out, dir.file("L.wav"), dir.file("R.wav")}, 1, "Encoder initialization failed.\n"},
        // A run that succeeds prints the notes the engine left, once each:
        // "5.1" reads as five front channels and one rear, a 2/1 layout,
        // so three of six inputs are dropped; so are six of eight for 2/0.
        {{"-b1536000", "-l5.1", "-fm", out, dir.file("L.wav"), dir.file("R.wav"), dir.file("L.wav"), dir.file("R.wav"),
          dir.file("L.wav"), dir.file("R.wav")},
         0,
         "CEncoder::CEncoder():\n\tEncoder is configured to expect 3 channels (primary+LFE)\n"
         "\tBut input audio files provide 6 channels.\n\tThe extra channels will not be used --- this is a warning.\n\n",
         true},
        {{"-b1536000", "-l2/0", "-fm", out, dir.file("L.wav"), dir.file("R.wav"), dir.file("L.wav"), dir.file("R.wav"),
          dir.file("L.wav"), dir.file("R.wav"), dir.file("L.wav"), dir.file("R.wav")},
         0,
         "\tBut input audio files provide 8 channels.\n\tThe extra channels will not be used --- this is a warning.\n"},
        {{"-b700000", "-l2/0", "-y3", "-fm", out, dir.file("L.wav"), dir.file("R.wav")},
         0,
         "Warning From CEncoder::CEncoder():\n\t700 kbps is a not a standard bit rate.\n\n",
         true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {CPPENCODER_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(RunProgramIn(dir.path(), argv, nullptr, &err), c.exitCode) << c.args[0] << "\n" << err;
        if (c.stderrText.empty() || c.whole) {
            EXPECT_EQ(err, c.stderrText);
        } else {
            EXPECT_NE(err.find(c.stderrText), std::string::npos) << err;
        }
    }
    // The stream of the first run: 0.1 s of 512-sample frames, padded.
    EXPECT_EQ(ReadFileBytes(dir.file("out.dts")).size() % 2048, 0u);
}

// Runs the encoder in dir with the arguments after the program name.
int RunEncoder(const TempDir& dir, const std::vector<std::string>& args, std::string* err = nullptr)
{
    std::vector<std::string> argv = {CPPENCODER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgramIn(dir.path(), argv, nullptr, err);
}

// The same with a limit on the size of every file the encoder writes.
int RunEncoderWithFileSizeLimit(const TempDir& dir, const std::vector<std::string>& args, rlim_t limit, std::string* err)
{
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lowered = old;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
    const int rc = RunEncoder(dir, args, err);
    setrlimit(RLIMIT_FSIZE, &old);
    return rc;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// An output that is one of the sources, under any spelling, is refused
// before anything is written; the source keeps its samples.
TEST(CppencoderTest, AnOutputThatIsASourceIsRefused)
{
    TempDir dir;
    const auto tone = SineSamples(4800, 48000, 1000.0, 0.3, 16);
    WritePcmWav(dir.file("L.wav"), 48000, 16, 1, tone);
    WritePcmWav(dir.file("R.wav"), 48000, 16, 1, tone);
    WritePcmWav(dir.file("notes.txt"), 48000, 16, 1, tone);  // a source whose name is the report's
    ASSERT_EQ(link(dir.file("R.wav").c_str(), dir.file("hard.wav").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("L.wav").c_str(), dir.file("soft.wav").c_str()), 0);
    const auto original = ReadFileBytes(dir.file("L.wav"));
    struct Case {
        std::string output, left, right, message;
    };
    const Case cases[] = {
        {"L.wav", "L.wav", "R.wav", "The output file L.wav is the input file L.wav."},
        {"./L.wav", "L.wav", "R.wav", "The output file ./L.wav is the input file L.wav."},
        {dir.file("L.wav"), "L.wav", "R.wav", "is the input file L.wav."},
        {"../" + dir.path().substr(dir.path().rfind('/') + 1) + "/R.wav", "L.wav", "R.wav", "is the input file R.wav."},
        {"hard.wav", "L.wav", "R.wav", "The output file hard.wav is the input file R.wav."},
        {"soft.wav", "L.wav", "R.wav", "The output file soft.wav is the input file L.wav."},
        {"notes.dts", "notes.txt", "R.wav", "The report file notes.txt is the input file notes.txt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::string err;
        EXPECT_EQ(RunEncoder(dir, {"-b1536000", "-l2/0", "-o" + c.output, c.left, c.right}, &err), 255);
        EXPECT_EQ(err.rfind("DTS Encoder Error: CEncoder::CEncoder():\n\tThe ", 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(ReadFileBytes(dir.file("L.wav")), original);
        EXPECT_EQ(ReadFileBytes(dir.file("R.wav")), original);
        EXPECT_EQ(ReadFileBytes(dir.file("notes.txt")), original);
    }
}

// A write that fails (a full disk, a file-size limit) ends the run with the
// write failure and exit code -1, never with success; a WAV output's header
// never claims more data than the file holds.
TEST(CppencoderTest, AFailedWriteIsReportedAndTheHeaderStaysTrue)
{
    TempDir dir;
    const auto tone = SineSamples(48000, 48000, 1000.0, 0.3, 16);
    WritePcmWav(dir.file("L.wav"), 48000, 16, 1, tone);
    WritePcmWav(dir.file("R.wav"), 48000, 16, 1, tone);
    struct Case {
        std::string name;
        std::vector<std::string> options;
        std::string output;
        rlim_t limit;  // RLIM_INFINITY: none
    };
    const Case cases[] = {
        {"full disk, raw", {"-fm"}, "/dev/full", RLIM_INFINITY},
        {"full disk, WAV", {}, "/dev/full", RLIM_INFINITY},
        {"file-size limit, raw", {"-fm"}, "out.dts", 50000},
        {"file-size limit, compact", {"-fm", "-p0"}, "out.cpt", 50001},
        {"file-size limit, WAV", {}, "out.wav", 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-b1536000", "-l2/0", "-o" + c.output, "L.wav", "R.wav"};
        args.insert(args.begin(), c.options.begin(), c.options.end());
        std::string err;
        const int rc = c.limit == RLIM_INFINITY ? RunEncoder(dir, args, &err) : RunEncoderWithFileSizeLimit(dir, args, c.limit, &err);
        EXPECT_EQ(rc, 255);
        EXPECT_NE(err.find("DTS Encoder Error: ERROR: write fail in CSTereo."), std::string::npos) << err;
        if (c.output == "out.wav") {
            const auto bytes = ReadFileBytes(dir.file(c.output));
            ASSERT_GE(bytes.size(), 44u);
            EXPECT_LE(44 + Le32(bytes, 40), bytes.size()) << "the header claims more data than the file holds";
            EXPECT_EQ(Le32(bytes, 4), Le32(bytes, 40) + 36);
            EXPECT_EQ(Le32(bytes, 40) % 2048, 0u) << "the header counts whole frames";
        }
    }
}

// The configuration file of the 96 kHz tests with 4096-sample frames.
std::string ConfigurationOf4096SampleFrames()
{
    std::string text = harness::Configuration96k(0);
    const std::string frames = "Frame size=1024";
    return text.replace(text.find(frames), frames.size(), "Frame size=4096");
}

// A run that is refused, by a check of its construction or of its frame
// size, leaves an existing output and its report as they were.
TEST(CppencoderTest, AFailedConstructionLeavesTheOutputAlone)
{
    TempDir dir;
    WritePcmWav(dir.file("L.wav"), 48000, 16, 1, SineSamples(4800, 48000, 1000.0, 0.3, 16));
    WritePcmWav(dir.file("22k.wav"), 22050, 16, 1, SineSamples(2205, 22050, 1000.0, 0.3, 16));
    WritePcmWav(dir.file("8bit.wav"), 48000, 8, 1, SineSamples(4800, 48000, 1000.0, 0.3, 8));
    {
        // 24-bit samples in 4-byte blocks, which format 1 cannot place; a
        // float in 8-byte blocks; 24-bit containers in 4-byte blocks in the
        // extensible format.
        using namespace wave_images;
        WriteFileBytes(dir.file("wide.wav"), Riff({Chunk("fmt ", FmtBody(1, 1, 48000, 24, 4)), Chunk("data", Bytes(19200, 0x40))}));
        WriteFileBytes(dir.file("wide float.wav"),
                       Riff({Chunk("fmt ", FmtBody(3, 1, 48000, 32, 8)), Chunk("data", Bytes(19200, 0x3E))}));
        WriteFileBytes(dir.file("wide extensible.wav"),
                       Riff({ExtensibleFmt(1, 1, 24, 24, 4), Chunk("data", Bytes(19200, 0x40))}));
    }
    const std::vector<std::string> six = {"L.wav", "L.wav", "L.wav", "L.wav", "L.wav", "L.wav"};
    auto with = [](std::vector<std::string> options, const std::vector<std::string>& inputs) {
        options.insert(options.end(), inputs.begin(), inputs.end());
        return options;
    };
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string config = "Frame size=1024\nWord size=0\n";  // EncDTS.cfg
    };
    const Case cases[] = {
        {{"-b1536000", "-l2/0", "22k.wav", "22k.wav"}, "Sampling frequency of 22050 Hz is not supported by either CD or DVD."},
        {{"-b1536000", "-l2/0", "8bit.wav", "8bit.wav"}, "PCM resolution of 8 bits per sample not supported"},
        {{"-b1536000", "-l2/0", "wide.wav", "wide.wav"}, "Unsupported sample format (format tag 0x0001, 24 bits, 1 channels)"},
        {{"-b1536000", "-l2/0", "L.wav", "wide float.wav"},
         "Unsupported sample format (format tag 0x0003, 32 bits, 1 channels) in file: wide float.wav in CStereo.\n"
         "Its samples lie in blocks of 8 bytes, where 1 channels of 32-bit samples take 4"},
        {{"-b1536000", "-l2/0", "wide extensible.wav", "L.wav"},
         "Unsupported sample format (format tag 0xFFFE, 24 bits, 1 channels) in file: wide extensible.wav"},
        {{"-b1000000", "-l2/0", "L.wav", "L.wav"}, "Invalid bit rate of 1000000 bps for DVD video."},
        {{"-b1536000", "-l2/0", "-y0", "L.wav", "L.wav"}, "Entry 2 of EncDTS.cfg (wordSize, label \"Word size\") is 0."},
        {{"-b384000", "-l3/2/.1", "L.wav", "L.wav", "L.wav", "L.wav", "L.wav", "L.wav"}, "indicates more than two primary"},
        // Frames longer than a stream's frame may be: 4096 samples at 1536
        // kbit/s (the Internet set-up, or a configuration file) and at 1
        // Mbit/s, in every form of output.
        {with({"-b1536000", "-l3/2/.1", "-fm", "-y3"}, six), "\tProjected FSIZE = 16384 is out of [96,8192]\n"},
        {with({"-b1536000", "-l3/2/.1", "-y3"}, six), "\tProjected FSIZE = 16384 is out of [96,8192]\n"},
        {with({"-b1536000", "-l3/2/.1", "-fm", "-p0", "-y0"}, six), "\tProjected FSIZE = 16384 is out of [96,8192]\n",
         ConfigurationOf4096SampleFrames()},
        {with({"-b1000000", "-l3/2/.1", "-fm", "-y0"}, six), "\tProjected FSIZE = 10666 is out of [96,8192]\n",
         ConfigurationOf4096SampleFrames()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFileText(dir.file("EncDTS.cfg"), c.config);
        WriteFileText(dir.file("movie.dts"), "an earlier encode");
        WriteFileText(dir.file("movie.txt"), "its report");
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 2, "-omovie.dts");
        std::string err;
        EXPECT_NE(RunEncoder(dir, args, &err), 0);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(ReadFileText(dir.file("movie.dts")), "an earlier encode");
        EXPECT_EQ(ReadFileText(dir.file("movie.txt")), "its report");
    }
}

// A file of the user's where the report would go is kept; the stream is
// written all the same, and a warning names the file.
TEST(CppencoderTest, AFileInTheReportsPlaceIsKeptWithAWarning)
{
    TempDir dir;
    const auto tone = SineSamples(4800, 48000, 1000.0, 0.3, 16);
    WritePcmWav(dir.file("L.wav"), 48000, 16, 1, tone);
    WritePcmWav(dir.file("R.wav"), 48000, 16, 1, tone);
    WriteFileText(dir.file("movie.txt"), "my notes on the film\n");
    std::string err;
    EXPECT_EQ(RunEncoder(dir, {"-b1536000", "-l2/0", "-fm", "-omovie.dts", "L.wav", "R.wav"}, &err), 0);
    EXPECT_EQ(err, "Warning: movie.txt exists and is not a report of this encoder; the report was not written.\n");
    EXPECT_EQ(ReadFileText(dir.file("movie.txt")), "my notes on the film\n");
    const size_t streamBytes = ReadFileBytes(dir.file("movie.dts")).size();
    EXPECT_GT(streamBytes, 0u);
    EXPECT_EQ(streamBytes % 2048, 0u);
}

// No time code and no auxiliary data are written, so their flags stay 0 and
// a decoder reads every frame; the report says the options had no effect.
// An output named like a report keeps its stream.
TEST(CppencoderTest, TimeCodeAndAuxiliaryOptionsAndAReportBesideATextOutput)
{
    if (!ProgramOnPath("ffmpeg") || !ProgramOnPath("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const auto tone = SineSamples(9600, 48000, 1000.0, 0.3, 16);
    WritePcmWav(dir.file("L.wav"), 48000, 16, 1, tone);
    WritePcmWav(dir.file("R.wav"), 48000, 16, 1, tone);
    std::string err;
    ASSERT_EQ(RunEncoder(dir, {"-b1536000", "-l2/0", "-fm", "-t1", "-x1", "-ostream.txt", "L.wav", "R.wav"}, &err), 0) << err;
    const DecodedStream d = DecodeWithFfmpeg(dir.file("stream.txt"));
    EXPECT_TRUE(d.ok) << d.error;
    const std::string report = ReadFileText(dir.file("stream.txt.txt"));
    EXPECT_NE(report.find("Compressed audio file    = stream.txt\n"
                          "Time stamp               = Not embedded (-t has no effect)\n"
                          "Auxiliary data           = Not embedded (-x has no effect)\n"),
              std::string::npos)
        << report;
}

// Every sample of the sources reaches the stream: the decoded length less
// the decoder's delay of 480 samples is at least the source's, also for
// sources shorter than a frame, and the end of the source decodes.
TEST(CppencoderTest, EverySourceSampleIsInTheStream)
{
    if (!ProgramOnPath("ffmpeg") || !ProgramOnPath("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        int rate;
        size_t samples;
        int frame;  // samples per frame
    };
    const Case cases[] = {{48000, 1, 512}, {48000, 511, 512}, {48000, 512, 512}, {48000, 513, 512}, {44100, 44101, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples at " + std::to_string(c.rate) + " Hz");
        TempDir dir;
        std::vector<std::string> args = {"-b1536000", "-l2/0", "-fm", "-oout.dts"};
        int sources = 2;
        if (c.rate == 44100) {
            args = {"-b1411200", "-l3/2/.1", "-fm", "-oout.dts"};
            sources = 6;
        }
        const auto tone = SineSamples(c.samples, c.rate, 1000.0, 0.5, 16);
        for (int i = 0; i < sources; ++i) {
            WritePcmWav(dir.file(std::to_string(i) + ".wav"), c.rate, 16, 1, tone);
            args.push_back(std::to_string(i) + ".wav");
        }
        std::string err;
        ASSERT_EQ(RunEncoder(dir, args, &err), 0) << err;
        const DecodedStream d = DecodeWithFfmpeg(dir.file("out.dts"));
        ASSERT_TRUE(d.ok) << d.error;
        const size_t decoded = d.samples[0].size();
        EXPECT_GE(decoded, c.samples + 480);
        EXPECT_LT(decoded, c.samples + 480 + static_cast<size_t>(c.frame));
        if (c.samples < 256)
            continue;
        // The last 256 samples of the source, 480 samples later in the
        // decoded signal.
        double signal = 0.0, noise = 0.0;
        for (size_t i = c.samples - 256; i < c.samples; ++i) {
            const double s = tone[i] / 32768.0, e = d.samples[0][i + 480] - s;
            signal += s * s;
            noise += e * e;
        }
        EXPECT_GT(10.0 * std::log10(signal / noise), 30.0) << "the end of the source";
    }
}

// The stream holds the longest source and the filter bank's delay whatever
// the place of that source among the inputs: the frame in which it ends is
// coded even when inputs already through are read after it.
TEST(CppencoderTest, TheLongestSourceEndsTheStreamWhereverItSits)
{
    if (!ProgramOnPath("ffmpeg") || !ProgramOnPath("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* what;
        int rate;
        std::vector<size_t> lengths;  // Lf, Rf, Ls, Rs, C, LFE
    };
    const Case cases[] = {
        {"a shorter LFE", 48000, {96000, 96000, 96000, 96000, 96000, 90000}},
        {"a longer Left Surround", 48000, {96000, 96000, 150000, 96000, 96000, 96000}},
        {"the longest first", 48000, {100000, 96000, 96000, 96000, 96000, 96000}},
        {"the longest last", 48000, {96000, 96000, 96000, 96000, 96000, 100000}},
        {"DTS CD with a shorter LFE", 44100, {88200, 88200, 88200, 88200, 88200, 80000}},
        {"DTS CD with a longer Center", 44100, {88200, 88200, 88200, 88200, 97000, 88200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const int frame = c.rate == 44100 ? 1024 : 512;
        std::vector<std::string> args = {c.rate == 44100 ? "-b1411200" : "-b1536000", "-l3/2/.1", "-fm", "-oout.dts"};
        size_t longest = 0;
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            const std::string name = std::to_string(i) + ".wav";
            WritePcmWav(dir.file(name), c.rate, 16, 1, SineSamples(c.lengths[i], c.rate, 440.0, 0.3, 16));
            args.push_back(name);
            longest = std::max(longest, c.lengths[i]);
        }
        std::string err;
        ASSERT_EQ(RunEncoder(dir, args, &err), 0) << err;
        const DecodedStream d = DecodeWithFfmpeg(dir.file("out.dts"));
        ASSERT_TRUE(d.ok) << d.error;
        ASSERT_EQ(d.channels, 6);
        const size_t decoded = d.samples[0].size();
        EXPECT_GE(decoded, longest + 480) << "the end of the material is lost";
        EXPECT_LT(decoded, longest + 480 + static_cast<size_t>(frame));
    }
}

// The test set's folder is made when it does not exist.
TEST(CppencoderTest, MakeTestSetCreatesItsFolder)
{
    TempDir dir;
    const std::string folder = dir.file("new/sub folder");
    std::string err;
    ASSERT_EQ(RunProgram({MAKE_TEST_SET_PATH, folder, "0.1"}, nullptr, &err), 0) << err;
    EXPECT_GT(ReadFileBytes(folder + "/movie LFE.wav").size(), 44u);
}

}  // namespace

// The engine's argument grammar, its checks and messages, and the report.
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "tests/fakes/throwing_message_sink.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include "platform/paths.h"

namespace {

// The tests construct CEncoder from a command line and check how that ends: a finished engine, a
// message box, a thrown -1 or a thrown text. The fixture's Construct turns each of these into an
// Outcome, with the box seen as an exception that the message sink raises. Warnings gather in the
// global EngineMessage, which outlives an engine, so tests clear it where older text would disturb
// a check. Tests that read the report destroy the engine first. The last test installs no sink and
// watches the box end the process.
enum class Ending { Success, Box, ThrowMinusOne, ThrowText };

// Success is the default, so Construct replaces the whole value only in its catch blocks.
struct Outcome {
    Ending ending = Ending::Success;
    std::string message;  // the box's text, or EngineMessage after a throw or success
};

// The startup tables are loaded once for the suite, while every test gets its own fixture object
// and with it its own folder and wave files.
class EncoderConstructionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStartupTables(); }

    void SetUp() override
    {
        // EngineMessage is global, so without this a warning from an earlier test would appear in
        // the text of the next box.
        EngineMessage.clear();
        const auto tone = SineSamples(4800, 48000, 1000.0, 0.3, 16);
        for (const char* name : {"L", "R", "Ls", "Rs", "C", "LFE"})
            WritePcmWav(dir.file(std::string(name) + ".wav"), 48000, 16, 1, tone);
        // The one rate that differs from the other files: it serves the check for unequal rates
        // and the CD layout check.
        WritePcmWav(dir.file("cd.wav"), 44100, 16, 1, SineSamples(4410, 44100, 1000.0, 0.3, 16));
        WritePcmWav(dir.file("stereo.wav"), 48000, 16, 2, SineSamples(9600, 48000, 1000.0, 0.3, 16));
    }

    // The order is that of the command line, front pair, rear pair, then centre and LFE, so the
    // first five files are a 5.0 set and leave out only the LFE.
    std::vector<std::string> SixInputs() const
    {
        std::vector<std::string> v;
        for (const char* name : {"L", "R", "Ls", "Rs", "C", "LFE"})
            v.push_back(dir.file(std::string(name) + ".wav"));
        return v;
    }

    // Constructs an engine from the arguments (after the program name) and
    // reports how the construction ended.
    Outcome Construct(std::vector<std::string> args, std::unique_ptr<CEncoder>* keep = nullptr)
    {
        // The program name goes in before any pointer is taken, because inserting moves the
        // strings and would leave earlier pointers dangling.
        args.insert(args.begin(), "cppencoder");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // As in main's argv, a null pointer follows the last argument; argc is args.size() and
        // does not count it.
        argv.push_back(nullptr);
        // It has to live through the construction: with it a box arrives as EngineBoxShown,
        // without it a box ends the process, as the death test at the end shows.
        ThrowingMessageSink sink;
        Outcome outcome;
        try {
            // When the constructor throws, no object exists, so no destructor runs and the
            // caller's pointer stays as it was.
            auto encoder = std::make_unique<CEncoder>(static_cast<int>(args.size()), argv.data());
            outcome.message = EngineMessage.str();
            // Without a place to keep it, the engine is destroyed at the end of the try block,
            // while its argument strings are still in args.
            if (keep)
                *keep = std::move(encoder);
        } catch (const EngineBoxShown& box) {
            EXPECT_EQ(box.caption, "DTS Encoder Error");
            outcome = {Ending::Box, box.text};
        } catch (int value) {
            EXPECT_EQ(value, -1);
            outcome = {Ending::ThrowMinusOne, EngineMessage.str()};
        } catch (const char* text) {
            EXPECT_STREQ(text, "Encoder initialization failed.");
            outcome = {Ending::ThrowText, EngineMessage.str()};
        }
        // Moving the vector hands over its buffer, so the strings stay at the addresses argv gave
        // the engine, even short ones stored inside the string object. The next call replaces
        // them, so a kept engine should be gone before Construct runs again.
        storage_ = std::move(args);  // the engine keeps the argument strings
        return outcome;
    }

    TempDir dir;

private:
    std::vector<std::string> storage_;
};

TEST_F(EncoderConstructionTest, ChecksBeforeTheInputsAreOpened)
{
    struct Case {
        std::vector<std::string> args;
        Ending ending;
        std::string message;
    };
    // The files a and b are never created, so a message other than one about opening shows that
    // the check comes first. Two arguments bring the usage text; the other lines have three and
    // get further. -l1/1 is refused although no bit rate is given, -bx counts as no rate at all,
    // and 383999 is one below the lowest rate allowed.
    const std::vector<Case> cases = {
        {{"-b1536000", "-l3/2/.1"}, Ending::Box, "Usage: \n\ncppencoder -b -l [-f]"},
        {{"-z", "a", "b"}, Ending::Box, "Invalid -z flag specified.\n"},
        {{"-", "a", "b"}, Ending::Box, "Invalid - flag specified.\n"},
        {{"-l1/1", "a", "b"}, Ending::Box, "CEncoder::CEncoder():\n\tInvalid channel configuration.\n\n"},
        {{"-l3/3/.0", "a", "b"}, Ending::Box, "CEncoder::CEncoder():\n\tInvalid channel configuration (AMODE=11).\n"},
        {{"-bx", "-l3/2/.1", "a"}, Ending::Box, "CEncoder::CEncoder()\n\tBit rate not specified.\n\n"},
        {{"-b1536000", "a", "b"}, Ending::Box, "CEncoder::CEncoder()\n\tChannel configuration not specified.\n\n"},
        {{"-b383999", "-l2/0", "a"}, Ending::Box,
         "CEncoder::CEncoder()\n\tBit rate must be higher than 384000 bps for this release.\n\n"},
    };
    for (const Case& c : cases) {
        // Construct does not clear the messages, and a box shows all the text gathered so far.
        EngineMessage.clear();
        const Outcome o = Construct(c.args);
        EXPECT_EQ(o.ending, c.ending) << c.args[0];
        EXPECT_NE(o.message.find(c.message), std::string::npos) << o.message;
    }
}

TEST_F(EncoderConstructionTest, UsageTextIsComplete)
{
    const Outcome o = Construct({"-b1", "x"});
    ASSERT_EQ(o.ending, Ending::Box);
    // rfind with position 0 can match only at the start, so this tests a prefix; a result of 0
    // means the text begins this way.
    EXPECT_EQ(o.message.rfind("Usage: \n\ncppencoder -b -l [-f] [-o] [-c] [-d] [-m] [-t] [-x] [-a] [-h] [-s] [-r] "
                              "Front [Rear] [C/LFE]\nMadatory flags:\n",
                              0),
              0u);
    EXPECT_NE(o.message.find("   -p: Pad zeros to fill a frame if 1 and not if 0 (default=1)\n"), std::string::npos);
    EXPECT_NE(o.message.find("   C/LFE: Input wave file for center and subwoofer channels\n"), std::string::npos);
}

TEST_F(EncoderConstructionTest, OptionsAndLayouts)
{
    struct Case {
        std::vector<std::string> options;
        int amode, lff;
        char byteOrder;
        int streamMode;
    };
    // Option letters work in either case, and of two -f options the later wins: -fm -fI ends as
    // 'i'. The layout 3/2 is AMODE 9, with LFF 2 for .1 and 0 for .0. -p0 gives streamMode 1,
    // while -p1 gives the same 0 as leaving it out. -a2 leaves rearAttenuation at 0.
    const std::vector<Case> cases = {
        {{"-B1536000", "-l3/2/.1"}, 9, 2, 'i', 0},
        {{"-b1536000", "-L3/2/.0", "-fm", "-p0"}, 9, 0, 'm', 1},
        {{"-b1536000", "-l3/2/.1", "-p1", "-fi", "-c0", "-a2"}, 9, 2, 'i', 0},
        {{"-b1536000", "-l3/2/.1", "-fm", "-fI"}, 9, 2, 'i', 0},
    };
    for (const Case& c : cases) {
        auto args = c.options;
        // An explicit output keeps the stream in the test's folder; without -o it would get a
        // default name in the current directory.
        const std::string out = dir.file("out.dts");
        args.push_back("-o" + out);
        for (auto& in : SixInputs())
            args.push_back(in);
        std::unique_ptr<CEncoder> encoder;
        const Outcome o = Construct(args, &encoder);
        ASSERT_EQ(o.ending, Ending::Success) << o.message;
        EXPECT_EQ(encoder->AMODE, c.amode);
        EXPECT_EQ(encoder->LFF, c.lff);
        EXPECT_EQ(encoder->byteOrder, c.byteOrder);
        EXPECT_EQ(encoder->streamMode, c.streamMode);
        EXPECT_EQ(encoder->CPF, 0);
        EXPECT_EQ(encoder->rearAttenuation, 0);
    }
}

TEST_F(EncoderConstructionTest, DefaultOutputNames)
{
    TempDir cwd;
    // Kept for two uses: the tables are copied from here, and the test returns here at its end.
    const std::string here = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(cwd.path()));
    // The engine reads its run-time tables relative to the current directory.
    std::filesystem::copy(here + "/Tables", cwd.path() + "/Tables", std::filesystem::copy_options::recursive);
    auto inputs = SixInputs();
    {
        std::vector<std::string> args = {"-b1536000", "-l3/2/.1", "-fm", "-fI"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::unique_ptr<CEncoder> encoder;
        ASSERT_EQ(Construct(args, &encoder).ending, Ending::Success);
        // The later -fI sets the byte order back to 'i', yet the name stays DTS.raw, whereas a
        // command line without -f gives DTS.wav. The default name therefore does not follow from
        // the final byte order alone.
        EXPECT_EQ(outputPath, "DTS.raw");
        EXPECT_EQ(encoder->byteOrder, 'i');
    }
    {
        std::vector<std::string> args = {"-b1536000", "-l3/2/.1"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::unique_ptr<CEncoder> encoder;
        ASSERT_EQ(Construct(args, &encoder).ending, Ending::Success);
        EXPECT_EQ(outputPath, "DTS.wav");
        // Destroying the engine first makes sure that the report is complete when it is looked
        // for.
        encoder.reset();
        EXPECT_TRUE(FileExists("DTS.txt"));
    }
    // The current directory belongs to the whole process: later tests need it for the engine's
    // tables, and it must not stay in the temporary folder.
    ASSERT_TRUE(SetCurrentDirectory(here));
}

TEST_F(EncoderConstructionTest, InputChecks)
{
    const auto six = SixInputs();
    const std::string out = "-o" + dir.file("x.dts");
    {
        // Five mono inputs for 5.1: too few channels.
        std::vector<std::string> args = {"-b1536000", "-l3/2/.1", out};
        // 3/2/.1 takes 5 primary channels and the LFE, 6 in all, and the five mono files give 5.
        args.insert(args.end(), six.begin(), six.begin() + 5);
        const Outcome o = Construct(args);
        EXPECT_EQ(o.ending, Ending::ThrowText);
        EXPECT_NE(o.message.find("\tEncoder is configured to expect 6 channels (primary+LFE)\n"
                                 "\tBut input audio files provide 5 channels.\n"),
                  std::string::npos);
    }
    {
        // Six mono inputs for 5.0: one extra channel, a warning only.
        EngineMessage.clear();
        // The reverse case: 3/2/.0 takes 5 channels and six mono files give 6. The surplus leaves
        // a warning in EngineMessage and the construction succeeds.
        std::vector<std::string> args = {"-b1536000", "-l3/2/.0", out};
        args.insert(args.end(), six.begin(), six.end());
        std::unique_ptr<CEncoder> encoder;
        const Outcome o = Construct(args, &encoder);
        ASSERT_EQ(o.ending, Ending::Success);
        EXPECT_NE(o.message.find("\tThe extra channels will not be used --- this is a warning.\n"), std::string::npos);
        EXPECT_EQ(encoder->inputCount, 5);  // the sixth input is never read
    }
    {
        // Unequal rates.
        std::vector<std::string> args = {"-b1536000", "-l2/0", out, six[0], dir.file("cd.wav")};
        // The two files give the two channels that 2/0 needs, so only their rates, 48000 and
        // 44100, stand in the way.
        const Outcome o = Construct(args);
        EXPECT_EQ(o.ending, Ending::Box);
        EXPECT_NE(o.message.find("Sampling frequencies of the three input wave files are not equal\n"), std::string::npos);
    }
    {
        // A stereo input provides both front channels.
        std::vector<std::string> args = {"-b1536000", "-l2/0", out, dir.file("stereo.wav")};
        std::unique_ptr<CEncoder> encoder;
        const Outcome o = Construct(args, &encoder);
        ASSERT_EQ(o.ending, Ending::Success) << o.message;
        EXPECT_EQ(encoder->primaryChannels, 2);
    }
    {
        // A missing input file.
        std::vector<std::string> args = {"-b1536000", "-l2/0", out, dir.file("missing.wav")};
        const Outcome o = Construct(args);
        EXPECT_EQ(o.ending, Ending::Box);
        // The match is exact, so it also requires that text of the blocks above, such as the
        // extra-channel warning, has left EngineMessage by now.
        EXPECT_EQ(o.message, "Can not open file: " + dir.file("missing.wav") + " in CStereo.\n");
    }
}

TEST_F(EncoderConstructionTest, TruncatedAndDataLessWavesAreRefused)
{
    const std::string good = dir.file("L.wav");
    auto bytes = ReadFileBytes(good);
    // In a plain PCM wave file the RIFF header takes 12 bytes and the fmt chunk 24. A cut at 30
    // falls inside the fmt chunk; a cut at 36, used below, falls just before the data chunk.
    WriteFileBytes(dir.file("short.wav"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30));
    auto noData = std::vector<uint8_t>(bytes.begin(), bytes.begin() + 36);
    // A chunk named junk with a size of 0. It brings the file back to the usual 44 header bytes,
    // so it is not too short and only the data chunk is absent.
    for (uint8_t b : {'j', 'u', 'n', 'k', '\0', '\0', '\0', '\0'})
        noData.push_back(b);
    WriteFileBytes(dir.file("nodata.wav"), noData);
    struct Case {
        std::string file, message;
    };
    const Case cases[] = {{"short.wav", "Truncated WAV header in file: "}, {"nodata.wav", "No audio data found in file: "}};
    for (const Case& c : cases) {
        const Outcome o = Construct({"-b1536000", "-l2/0", "-o" + dir.file("x.dts"), dir.file(c.file)});
        EXPECT_EQ(o.ending, Ending::Box);
        EXPECT_EQ(o.message.rfind(c.message, 0), 0u) << o.message;
    }
}

TEST_F(EncoderConstructionTest, ReportNames)
{
    // Only a dot in the last path component starts an extension, so /my.dir/out gains .txt and
    // keeps its folder, and of several dots the last counts. x.txt would be its own report and
    // gets a second .txt; x.TXT already differs from x.txt by case.
    const std::pair<std::string, std::string> cases[] = {
        {"/out/movie.dts", "/out/movie.txt"}, {"DTS.raw", "DTS.txt"},          {"out", "out.txt"},
        {"/my.dir/a.dts", "/my.dir/a.txt"},   {"/my.dir/out", "/my.dir/out.txt"}, {"a.b.wav", "a.b.txt"},
        // The report never replaces the stream.
        {"x.txt", "x.txt.txt"},               {"/d/x.TXT", "/d/x.txt"},
    };
    for (const auto& [output, report] : cases)
        EXPECT_EQ(ReportPathFor(output), report) << output;
}

TEST_F(EncoderConstructionTest, ReportLines)
{
    auto args = std::vector<std::string>{"-b1536000", "-l3/2/.1", "-fm", "-a1", "-o" + dir.file("movie.dts")};
    for (auto& in : SixInputs())
        args.push_back(in);
    std::unique_ptr<CEncoder> encoder;
    ASSERT_EQ(Construct(args, &encoder).ending, Ending::Success);
    encoder.reset();
    // The whole file is compared, so an added, dropped or reordered line fails. -a1 shows as 3 dB,
    // and the padding line says Yes because -p was left out.
    const std::string expected = "DTS DVD:\n\n"
                                 "Core Bit Rate            = 1536000 bps\n"
                                 "Frame Size               = 512 samples\n"
                                 "Pad zeros at end of frame= Yes\n"
                                 "Channel Layout           = 3/2/.1\n"
                                 "Sampling Frequency       = 48000 Hz\n"
                                 "Bits Per Input Sample    = 16\n"
                                 "QMF Filter               = Nonperfect reconstruction\n"
                                 "Rear channel attenuation = 3 dB\n"
                                 "HDCD                     = No\n"
                                 "ES                       = No\n"
                                 "Compressed audio file    = " +
                                 dir.file("movie.dts") + "\n";
    EXPECT_EQ(ReadFileText(dir.file("movie.txt")), expected);
}

// What stands at a path, in enough detail to show any change: the kind, a
// link's target and what it leads to, a file's bytes, a folder's entries.
std::string Describe(const std::string& path)
{
    namespace fs = std::filesystem;
    // symlink_status does not follow a link. With status a link would be described as its target,
    // and a link to nothing as nothing at all.
    const fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
    case fs::file_type::not_found:
        return "nothing";
    case fs::file_type::symlink: {
        // The tests' links name absolute paths.
        const std::string target = fs::read_symlink(path).string();
        // The target is described too, so a write through the link shows even though the link
        // itself is unchanged.
        return "link to " + target + ": " + Describe(target);
    }
    case fs::file_type::directory: {
        std::string entries = "folder:";
        for (const auto& entry : fs::directory_iterator(path))
            entries += " " + entry.path().filename().string() + "=" + Describe(entry.path().string());
        return entries;
    }
    case fs::file_type::regular:
        return "file of " + std::to_string(fs::file_size(path)) + " bytes: " + ReadFileText(path);
    // Only the kind is given: opening a FIFO to read it would block until something opened it for
    // writing.
    case fs::file_type::fifo:
        return "fifo";
    default:
        return "other";
    }
}

// The report replaces only an earlier report; anything else at its path is
// kept as it was, and the encode goes on and writes its stream.
TEST_F(EncoderConstructionTest, TheReportReplacesOnlyAnEarlierReport)
{
    namespace fs = std::filesystem;
    const std::string output = dir.file("movie.dts"), report = dir.file("movie.txt"), notes = dir.file("notes.md");
    const std::vector<std::string> inputs = {dir.file("L.wav"), dir.file("R.wav")};
    // Constructs, encodes and destroys an engine for the output; the engine
    // it made tells whether the report was kept.
    auto encode = [&](std::vector<std::string> options, std::string* keptAt) {
        options.push_back("-o" + output);
        options.insert(options.end(), inputs.begin(), inputs.end());
        EngineMessage.clear();
        // Local to the lambda, so the engine is destroyed on return and the caller finds the
        // report and the stream finished.
        std::unique_ptr<CEncoder> encoder;
        const Outcome o = Construct(options, &encoder);
        // A failed ASSERT leaves only this lambda, not the test that called it.
        ASSERT_EQ(o.ending, Ending::Success) << o.message;
        EXPECT_EQ(o.message, "") << "the engine's messages say nothing of the report";
        if (keptAt)
            *keptAt = encoder->KeptReportPath();
        try {
            // Running out of input ends the encode with a thrown text, which is the expected end
            // here; any other text fails the test.
            encoder->DTSEncoder();
        } catch (const char* text) {
            EXPECT_STREQ(text, kEndOfInputText);
        }
    };
    const std::vector<std::string> options = {"-b1536000", "-l2/0", "-fm"};
    // The report as an encode without an earlier one writes it.
    encode(options, nullptr);
    // The reference for the cases below, whose final encode uses the same options and output and
    // so must write the same report.
    const std::string fresh = ReadFileText(report);
    ASSERT_EQ(fresh.rfind("DTS DVD:\n\nCore Bit Rate", 0), 0u) << fresh;

    auto text = [](const std::string& contents) {
        // The contents are captured by copy because the function runs later, when the string
        // passed in may be gone.
        return [contents](const std::string& path) { WriteFileText(path, contents); };
    };
    auto link = [&](const std::string& target) {
        return [target](const std::string& path) { fs::create_symlink(target, path); };
    };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // puts something at the report's path
        bool kept;
    };
    // A file counts as an earlier report only if a title, an empty line and the Core Bit Rate
    // label open it; the title may name another configuration. A link is kept even when it leads
    // to a real report.
    const Case cases[] = {
        {"a user's file", text("Shopping list\n"), true},
        {"an empty file", text(""), true},
        {"a report's title without what follows it", text("DTS DVD:\n\nNotes on the disc\n"), true},
        {"a report's title and label without the empty line", text("DTS CD:\nCore Bit Rate            = 1\n"), true},
        {"a folder",
         [](const std::string& path) {
             fs::create_directory(path);
             WriteFileText(path + "/inside", "kept");
         },
         true},
        {"a link to a user's file", link(notes), true},
        {"a link to an earlier report", link(dir.file("old.txt")), true},
        {"a link to nothing", link(dir.file("absent.txt")), true},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, true},
        // A longer report of an earlier encode: replaced, and nothing of it
        // is left past the end of the new one.
        {"an earlier report",
         [&](const std::string&) { encode({"-b1536000", "-l2/0", "-fm", "-t1", "-x1", "-a1"}, nullptr); }, false},
        {"an earlier report of another configuration",
         text("DTS special configuration:\n\nCore Bit Rate            = 384000 bps\n"), false},
        {"nothing", [](const std::string&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears a folder with its contents, but of a link it removes only the link and
        // leaves the target.
        fs::remove_all(report);
        // Both link targets are written anew for each case, so damage done through a link in one
        // case cannot carry over into the next.
        WriteFileText(notes, "my notes\n");
        WriteFileText(dir.file("old.txt"), fresh);
        // A stream left by the case before could otherwise satisfy the size checks below.
        fs::remove(output);
        c.make(report);
        const std::string before = Describe(report);
        std::string keptAt;
        {
            // Opening a FIFO for writing waits until a reader opens it, so an encode that tried
            // would hang. The watchdog has to stand before the encode starts, and for the other
            // cases it stays empty.
            std::optional<FifoWatchdog> watchdog;
            if (fs::is_fifo(report))
                watchdog.emplace(report, FifoEnd::Write);
            encode(options, &keptAt);
            EXPECT_FALSE(watchdog && watchdog->Stop()) << "the report waited for the FIFO's reader";
        }
        if (c.kept) {
            EXPECT_EQ(Describe(report), before);
            EXPECT_EQ(keptAt, report);
        } else {
            // Equality with the reference also shows that no tail of a longer earlier report is
            // left.
            EXPECT_EQ(ReadFileText(report), fresh);
            EXPECT_EQ(keptAt, "");
        }
        EXPECT_EQ(ReadFileText(notes), "my notes\n");
        EXPECT_EQ(ReadFileText(dir.file("old.txt")), fresh);
        // Writing through the link to nothing would have created this file.
        EXPECT_FALSE(fs::exists(dir.file("absent.txt")));
        const size_t streamBytes = ReadFileBytes(output).size();
        EXPECT_GT(streamBytes, 0u);
        // A frame of 512 samples at 48000 Hz and 1536000 bit/s takes 1536000 * 512 / 48000 = 16384
        // bits, or 2048 bytes.
        EXPECT_EQ(streamBytes % 2048, 0u) << "whole frames";
    }
}

TEST_F(EncoderConstructionTest, FailedConstructionClosesTheOutputAndWritesNoReport)
{
    // A CD layout check that throws after the writer was created.
    WritePcmWav(dir.file("cd2.wav"), 44100, 16, 1, SineSamples(4410, 44100, 1000.0, 0.3, 16));
    // Four mono files supply the four channels of 2/2 at one common rate, so the channel count and
    // rate checks pass and the CD layout check is what ends the construction.
    const Outcome o = Construct({"-b1411200", "-l2/2", "-o" + dir.file("cd.dts"), dir.file("cd.wav"), dir.file("cd2.wav"),
                                 dir.file("cd.wav"), dir.file("cd2.wav")});
    EXPECT_EQ(o.ending, Ending::ThrowMinusOne);
    EXPECT_NE(o.message.find("DTS CD allows 5.0 or 5.1 channel configuration only."), std::string::npos);
    EXPECT_FALSE(FileExists(dir.file("cd.txt")));
}

TEST_F(EncoderConstructionTest, WarningsOfEarlierEncodesPrecedeALaterBox)
{
    auto six = SixInputs();
    std::vector<std::string> args = {"-b1536000", "-l3/2/.0", "-o" + dir.file("x.dts")};
    args.insert(args.end(), six.begin(), six.end());
    // Success leaves the extra-channel warning in EngineMessage, and it is deliberately not
    // cleared here: the next box must show it ahead of its own text.
    ASSERT_EQ(Construct(args).ending, Ending::Success);
    const Outcome o = Construct({"-z", "a", "b"});
    ASSERT_EQ(o.ending, Ending::Box);
    const size_t warning = o.message.find("this is a warning");
    const size_t box = o.message.find("Invalid -z flag specified.");
    EXPECT_NE(warning, std::string::npos);
    EXPECT_GT(box, warning);
}

// No fixture and no sink, so the box takes its real course. The exit status keeps only the low
// eight bits, which turns -1 into 255.
TEST(EngineBoxDeathTest, BoxEndsTheProcessWithMinusOne)
{
    // The statement runs in a child process, so its changes to EngineMessage do not reach this
    // one. The text is a regular expression searched for in the child's stderr, hence the escaped
    // parentheses.
    EXPECT_EXIT(
        {
            EngineMessage.clear();
            EngineMessage << "CEncoder::CEncoder()\n\tBit rate not specified.\n";
            EngineBox();
        },
        ::testing::ExitedWithCode(255), "DTS Encoder Error: CEncoder::CEncoder\\(\\)\n\tBit rate not specified.");
}

}  // namespace

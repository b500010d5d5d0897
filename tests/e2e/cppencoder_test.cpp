// The command-line encoder's exit codes and messages.
#include "tests/test_support.h"

#include <gtest/gtest.h>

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
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {CPPENCODER_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(RunProgramIn(dir.path(), argv, nullptr, &err), c.exitCode) << c.args[0] << "\n" << err;
        if (c.stderrText.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(c.stderrText), std::string::npos) << err;
        }
    }
    // The stream of the first run: 0.1 s of 512-sample frames, padded.
    EXPECT_EQ(ReadFileBytes(dir.file("out.dts")).size() % 2048, 0u);
}

}  // namespace

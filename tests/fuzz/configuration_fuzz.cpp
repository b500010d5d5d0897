// libFuzzer target: the configuration file "EncDTS.cfg" on arbitrary bytes,
// read by an engine construction in the configuration-file mode, and the
// encode that follows a construction that succeeds. The engine's box throws
// here instead of ending the process; every way the engine may end (a box, a
// thrown -1 or text, the end of the inputs) is an acceptable outcome, a crash
// or a sanitizer report is not.
//
// The first byte chooses the input rate, the bit rate, the layout and the
// output form; the rest is the file.
#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "platform/paths.h"
#include "tests/fakes/throwing_message_sink.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRates[4] = {48000, 44100, 96000, 88200};
constexpr const char* kBitRates[4] = {"-b1536000", "-b768000", "-b1411200", "-b384000"};
constexpr const char* kLayouts[4] = {"-l3/2/.1", "-l2/0", "-l1/0", "-l3/2/.0"};
// Padded Intel (a WAV output), padded and compact Motorola, compact Intel.
const std::vector<std::vector<std::string>> kForms = {{}, {"-fm"}, {"-fm", "-p0"}, {"-p0"}};
// Short inputs: a frame or two, and the silence that ends the run.
constexpr int kInputSamples = 1200;

using fuzz::Check;

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A mono 16-bit WAV input of a few tones and a burst of noise.
void WriteInput(const std::string& path, int rate, int channel)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    PutLe(out, 36 + 2 * kInputSamples, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<uint8_t>(c));
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<uint32_t>(rate), 4);
    PutLe(out, static_cast<uint32_t>(2 * rate), 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    for (char c : std::string("data"))
        out.push_back(static_cast<uint8_t>(c));
    PutLe(out, 2 * kInputSamples, 4);
    uint32_t noise = 12345u + static_cast<uint32_t>(channel);
    for (int i = 0; i < kInputSamples; ++i) {
        noise = noise * 1103515245u + 12345u;
        const int period = 20 + 7 * channel;
        int v = (i % period < period / 2) ? 9000 : -9000;
        if (i > kInputSamples / 2)
            v = static_cast<int16_t>(noise >> 16);
        PutLe(out, static_cast<uint32_t>(v), 2);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    Check(std::fwrite(out.data(), 1, out.size(), f) == out.size());
    Check(std::fclose(f) == 0);
}

std::string InputName(int rate, int channel) { return "in" + std::to_string(rate) + "_" + std::to_string(channel) + ".wav"; }

// The fuzzer's own folder, with the coding tables and the inputs; it is the
// current directory during each run (the configuration file is written
// there), and the fuzzer's current directory in between, so that its
// relative corpus paths keep working.
std::string& WorkFolder()
{
    static std::string folder;
    return folder;
}

class InWorkFolder {
public:
    InWorkFolder() : here_(CurrentDirectory()) { Check(SetCurrentDirectory(WorkFolder())); }
    ~InWorkFolder() { Check(SetCurrentDirectory(here_)); }
    InWorkFolder(const InWorkFolder&) = delete;
    InWorkFolder& operator=(const InWorkFolder&) = delete;

private:
    std::string here_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WorkFolder() = fuzz::TemporaryFolder("/tmp/configuration-fuzz-XXXXXX");
    const std::string tables = std::string(ORMALIN_SOURCE_DIR) + "/Tables";
    Check(symlink(tables.c_str(), (WorkFolder() + "/Tables").c_str()) == 0);
    InWorkFolder here;
    for (int rate : kRates)
        for (int ch = 0; ch < 6; ++ch)
            WriteInput(InputName(rate, ch), rate, ch);
    LoadStartupTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    const int rate = kRates[choice & 3];
    InWorkFolder here;
    FILE* f = std::fopen("EncDTS.cfg", "wb");
    Check(f != nullptr);
    Check(std::fwrite(data + 1, 1, size - 1, f) == size - 1);
    Check(std::fclose(f) == 0);

    std::vector<std::string> args = {"cppencoder", kBitRates[(choice >> 2) & 3], kLayouts[(choice >> 4) & 3], "-y0",
                                     "-o/dev/null"};
    const auto& form = kForms[(choice >> 6) & 3];
    args.insert(args.end(), form.begin(), form.end());
    for (int ch = 0; ch < 6; ++ch)
        args.push_back(InputName(rate, ch));
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());

    EngineMessage.clear();
    ThrowingMessageSink sink;
    try {
        CEncoder encoder(static_cast<int>(argv.size()), argv.data());
        // The engine checked its configuration: it must encode every frame
        // of the inputs until they end.
        try {
            encoder.DTSEncoder();
        } catch (const char* text) {
            Check(std::string(text) == kEndOfInputText);
        } catch (const EngineBoxShown&) {
            // A frame the configuration cannot pay for ends the run with
            // the engine's box ("Bit rate too low" and its kind).
        }
    } catch (const EngineBoxShown&) {
    } catch (int value) {
        Check(value == -1);
    } catch (const char* text) {
        Check(std::string(text) == kInitFailedText);
    }
    return 0;
}

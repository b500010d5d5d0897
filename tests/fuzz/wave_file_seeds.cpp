// Writes the seed corpus of wave_file_fuzz: one small file of each kind the
// reader accepts, plus a few that it refuses.
#include "tests/audio/wave_images.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>
#include <utility>
#include <vector>

using namespace wave_images;

namespace {

Bytes Ramp(size_t bytes)
{
    Bytes out(bytes);
    // The cast keeps the low eight bits: 11, 48, 85 and so on, with i = 7 giving 270, stored as
    // 14. As 37 is odd, no value repeats within 256 bytes, so misplaced samples show.
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(i * 37 + 11);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const Bytes comm = Chunk("COMM", CommBody(1, 6, 16, Extended80(44100)), true);
    const Bytes ssnd = Chunk("SSND", SsndBody(Ramp(12)), true);
    const std::vector<std::pair<const char*, Bytes>> seeds = {
        {"pcm16-mono.wav", Wav(1, 1, 48000, 16, Ramp(64))},
        {"pcm24-stereo.wav", Wav(1, 2, 48000, 24, Ramp(96))},
        {"pcm32-stereo.wav", Wav(1, 2, 44100, 32, Ramp(64))},
        {"float-mono.wav", Wav(3, 1, 48000, 32, FloatSamples({0.0f, 0.5f, -1.0f, 1.5f}))},
        {"pcm8-mono.wav", Wav(1, 1, 48000, 8, Ramp(9))},  // refused: the reads deliver no 8-bit samples
        {"odd-chunks.wav", Riff({Chunk("LIST", Ramp(3)), Chunk("fmt ", FmtBody(1, 1, 48000, 16)), Chunk("junk", Ramp(1)),
                                 Chunk("data", Ramp(10))})},
        {"pcm16-mono.aiff", Aiff(1, 16, 44100, Ramp(12))},
        {"pcm24-stereo.aiff", Aiff(2, 24, 48000, Ramp(24))},
        {"ssnd-first.aiff", Form({ssnd, Chunk("NAME", Ramp(5), true), comm})},
        {"aifc.aiff", Form({comm, ssnd}, "AIFC")},
    };
    return fuzz::WriteSeeds(argc, argv, seeds);
}

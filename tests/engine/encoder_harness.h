// A small harness for tests that drive the engine frame by frame: an engine
// built from an argument vector (with short generated WAV inputs and, for the
// configuration-file mode, an "EncDTS.cfg" in a temporary current folder),
// a test signal that changes character every few frames, the per-frame input
// steps of the frame loop, and a reader of the word buffer's bits.
#pragma once

#include "engine/coding_tables.h"
#include "engine/encoder.h"
#include "engine/engine_globals.h"
#include "platform/paths.h"
#include "tests/fakes/throwing_message_sink.h"
#include "tests/test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace harness {

inline constexpr double kFullScale = 8388607.0;  // 24-bit

// The argument strings of an engine, which must outlive it.
struct Arguments {
    std::vector<std::string> strings;
    std::vector<char*> argv;
};

// Constructs an engine from "cppencoder", the options, "-o<output>" and the
// input names. Returns null with the box text or thrown value in *failure.
inline std::unique_ptr<CEncoder> Construct(Arguments& a, const std::vector<std::string>& options, const std::string& output,
                                           const std::vector<std::string>& inputs, std::string* failure = nullptr)
{
    EngineMessage.clear();
    a.strings = {"cppencoder"};
    a.strings.insert(a.strings.end(), options.begin(), options.end());
    a.strings.push_back("-o" + output);
    a.strings.insert(a.strings.end(), inputs.begin(), inputs.end());
    a.argv.clear();
    for (auto& s : a.strings)
        a.argv.push_back(s.data());
    std::string what;
    ThrowingMessageSink sink;
    try {
        return std::make_unique<CEncoder>(static_cast<int>(a.argv.size()), a.argv.data());
    } catch (const EngineBoxShown& box) {
        what = "box:" + box.text;
    } catch (int v) {
        what = "throw " + std::to_string(v) + ":" + EngineMessage.str();
    } catch (const char* t) {
        what = std::string("text:") + t;
    }
    if (failure)
        *failure = what;
    return nullptr;
}

// Makes a folder holding "EncDTS.cfg" and a copy of the tables the current
// directory while the object lives, as the configuration-file mode needs.
class ScopedConfiguration {
public:
    ScopedConfiguration(const std::string& folder, const std::string& configuration)
    {
        if (configuration.empty())
            return;
        here_ = CurrentDirectory();
        std::filesystem::copy(here_ + "/Tables", folder + "/Tables",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        WriteFileText(folder + "/EncDTS.cfg", configuration);
        SetCurrentDirectory(folder);
    }
    ~ScopedConfiguration()
    {
        if (!here_.empty())
            SetCurrentDirectory(here_);
    }
    ScopedConfiguration(const ScopedConfiguration&) = delete;
    ScopedConfiguration& operator=(const ScopedConfiguration&) = delete;

private:
    std::string here_;
};

// Configuration for 96 kHz input: 1024-sample core frames of 16-bit words,
// no VQ, every subband active, plain core codes; Huffman codes in the
// extension. SUMF comes from the test.
inline std::string Configuration96k(int SUMF)
{
    return "Frame size=1024\nWord size=16\nVQSB=32\nActive subbands=32\nJoint start=32\nSUMF=" + std::to_string(SUMF) +
           "\nSUMS=0\nASPF=1\nTransient subbands=32\nPrediction subbands=15\nABITS Huffman=0\nTMODE Huffman=0\n"
           "Scale Huffman=0\nHuffman ABITS limit=0\nPsycho=0\nFILTS=0\nHFLAG=1\nVERNUM=7\nCHIST=1\n"
           "Total bit rate=3072000\nExtension ABITS Huffman=1\nExtension TMODE Huffman=1\n"
           "Extension scale Huffman=1\nExtension Huffman limit=10\n";
}

// An engine with its inputs and output in a temporary folder.
class Engine {
public:
    // Builds the engine from the options, `inputs` mono 16-bit WAV inputs at
    // `rate`, and (when cfg is not empty) a configuration file. Returns false
    // with the box text or thrown value in `failure`.
    bool Build(const std::vector<std::string>& options, int rate, int inputs, const std::string& cfg = "")
    {
        std::vector<std::string> names;
        for (int i = 0; i < inputs; ++i) {
            names.push_back(dir.file("in" + std::to_string(i) + ".wav"));
            WritePcmWav(names.back(), rate, 16, 1, SineSamples(static_cast<size_t>(rate / 20), rate, 500.0 + 100 * i, 0.3, 16));
        }
        ScopedConfiguration configuration(dir.path(), cfg);
        // One engine at a time: the engine-wide tables are released by the
        // old engine's destruction.
        encoder.reset();
        failure.clear();
        encoder = Construct(args_, options, dir.file("out.dts"), names, &failure);
        return encoder != nullptr;
    }

    CEncoder& operator*() { return *encoder; }
    CEncoder* operator->() { return encoder.get(); }

    TempDir dir;
    std::unique_ptr<CEncoder> encoder;
    std::string failure;

private:
    Arguments args_;
};

// Frames of a stream made from `samples` samples per input (up to 48 kHz):
// the WAV input completes the last frame and flushes the filter bank's
// 480-sample delay with silence.
inline size_t StreamFrames(long samples, int frameSamples)
{
    return static_cast<size_t>((samples + 480 + frameSamples - 1) / frameSamples);
}

// A deterministic test signal: every 4096 input samples the character
// changes (silence, tone, noise burst, clicks, clipped full-scale sine, a
// quiet passage, a sweep, a mixture, a full-scale square, LSB noise); every
// third stretch all channels share the character, otherwise it is shifted
// per channel. Channel 5 is the LFE.
class TestSignal {
public:
    int32_t operator()(int ch, long n, int rate) const
    {
        const long stretch = n / 4096;
        const int kind = static_cast<int>((stretch + (stretch % 3 == 0 ? 0 : ch)) % 10);
        const double t = static_cast<double>(n) / rate;
        const double pi = std::acos(-1.0);
        double x = 0.0;
        switch (kind) {
        case 0:
            break;
        case 1:
            x = 0.3 * std::sin(2 * pi * (220.0 * (ch + 1) + 37.0 * static_cast<double>(stretch % 7)) * t);
            break;
        case 2:
            x = 0.5 * Noise(ch, n);
            break;
        case 3: {
            const long phase = n % 700;
            x = phase < 64 ? 0.9 * Noise(ch, n) * (1.0 - phase / 64.0) : 0.0;
            break;
        }
        case 4:
            x = std::clamp(1.5 * std::sin(2 * pi * 997.0 * (ch + 1) * t), -1.0, 1.0);
            break;
        case 5:
            x = 1e-4 * std::sin(2 * pi * 1500.0 * t) + 3e-6 * Noise(ch, n);
            break;
        case 6: {
            // A sweep from 100 Hz to a quarter of the rate over the stretch.
            const double local = static_cast<double>(n % 4096) / rate, span = 4096.0 / rate;
            x = 0.5 * std::sin(2 * pi * (100.0 * local + (rate / 4.0 - 100.0) * local * local / (2 * span)));
            break;
        }
        case 7:
            x = 0.2 * std::sin(2 * pi * 440.0 * t) + 0.2 * std::sin(2 * pi * 5123.0 * t) + 0.1 * Noise(ch, n);
            break;
        case 8:
            x = ((n / (rate / (200 * (ch + 1)))) & 1) ? 1.0 : -1.0;
            break;
        default:
            x = Noise(ch, n) / kFullScale;
        }
        if (ch == 5)
            x = 0.7 * std::sin(2 * pi * 60.0 * t) * (kind % 2 ? 1.0 : 0.01);
        return static_cast<int32_t>(std::lround(std::clamp(x, -1.0, 1.0) * kFullScale));
    }

private:
    // Uniform noise in [-1, 1) from a hash of the channel and position.
    static double Noise(int ch, long n)
    {
        uint64_t z = static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(ch + 1) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
    }
};

// Fills every channel's frame of PCM (and the LFE's) from the signal and
// prepares the channels' input as the frame loop does before EncodeCore.
inline void FeedFrame(CEncoder& e, const TestSignal& signal, long frame)
{
    const long first = frame * inputFrameSize;
    for (int ch = 0; ch < e.primaryChannels; ++ch)
        for (int i = 0; i < inputFrameSize; ++i)
            e.coders[static_cast<size_t>(ch)].pcm[static_cast<size_t>(i)] = signal(ch, first + i, samplingFrequency);
    if (e.LFF)
        for (int i = 0; i < inputFrameSize; ++i)
            e.lfeCoder->pcm[static_cast<size_t>(i)] = signal(5, first + i, samplingFrequency);
    if (e.rearAttenuation == 1)
        e.AttenuateRear();
    for (int ch = 0; ch < e.primaryChannels; ++ch) {
        ChannelCoder& coder = e.coders[static_cast<size_t>(ch)];
        if (samplingFrequency <= 48000) {
            coder.ConvertInput();
        } else {
            coder.DecimateInput();
            coder.DelayInput();
        }
    }
}

// The exact count of the current pass, as the allocation forms it.
inline int ExactCount(CEncoder& e)
{
    return e.HeaderBits() + (extensionPass ? 0 : e.TmodeCodeBits()) + e.ScaleCodeBits() + e.AbitsCodeBits() +
           e.SampleCodeBits();
}

// Puts the engine into the state the extension pass works in (as
// EncodeExtension does at its start) and restores the core state at the end
// of the scope. Used to recount an extension that has been written.
class ExtensionScope {
public:
    explicit ExtensionScope(CEncoder& e) : e_(e)
    {
        saved_[0] = abitsHuffmanSwitch;
        saved_[1] = tmodeHuffmanSwitch;
        saved_[2] = scaleHuffmanSwitch;
        saved_[3] = huffmanAbitsLimit;
        extensionPass = 96;
        firstSubband = extensionFirstSubband;
        subbandFrameSamples *= 2;
        subsubframeSamples = 16;
        e.blocksPerSubsubframe *= 2;
        abitsHuffmanSwitch = extensionAbitsHuffmanSwitch;
        tmodeHuffmanSwitch = extensionTmodeHuffmanSwitch;
        scaleHuffmanSwitch = extensionScaleHuffmanSwitch;
        huffmanAbitsLimit = extensionHuffmanAbitsLimit;
        for (int ch = 0; ch < e.primaryChannels; ++ch) {
            ChannelCoder& c = e.coders[static_cast<size_t>(ch)];
            core_[ch][0] = c.VQSUB;
            core_[ch][1] = c.SUBS;
            core_[ch][2] = c.JOINX;
            c.VQSUB = c.SUBS = c.extensionSUBS;
            c.JOINX = c.extensionJOINX;
        }
    }
    // Takes each channel's active subbands from the extension header that
    // starts at startBit (fewer than extensionSUBS when the allocation had
    // to drop the highest).
    void ReadActiveSubbands(const int32_t* words, int wordSize, long startBit);

    ~ExtensionScope()
    {
        extensionPass = 0;
        firstSubband = 0;
        subbandFrameSamples /= 2;
        subsubframeSamples = 8;
        e_.blocksPerSubsubframe /= 2;
        abitsHuffmanSwitch = saved_[0];
        tmodeHuffmanSwitch = saved_[1];
        scaleHuffmanSwitch = saved_[2];
        huffmanAbitsLimit = saved_[3];
        for (int ch = 0; ch < e_.primaryChannels; ++ch) {
            ChannelCoder& c = e_.coders[static_cast<size_t>(ch)];
            c.VQSUB = core_[ch][0];
            c.SUBS = core_[ch][1];
            c.JOINX = core_[ch][2];
        }
    }
    ExtensionScope(const ExtensionScope&) = delete;
    ExtensionScope& operator=(const ExtensionScope&) = delete;

private:
    CEncoder& e_;
    int saved_[4];
    int core_[5][3];
};

// Reads fields, most significant bit first, from stream words of wordSize
// bits (the low wordSize bits of each entry).
class BitReader {
public:
    BitReader(const int32_t* words, int wordSize, long startBit = 0) : words_(words), wordSize_(wordSize), pos_(startBit) {}

    uint32_t Get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const long w = pos_ / wordSize_;
            const int bit = wordSize_ - 1 - static_cast<int>(pos_ % wordSize_);
            v = (v << 1) | ((static_cast<uint32_t>(words_[w]) >> bit) & 1u);
            ++pos_;
        }
        return v;
    }
    // The low n bits as a two's-complement value.
    int32_t Signed(int n)
    {
        const uint32_t v = Get(n);
        return static_cast<int32_t>(v << (32 - n)) >> (32 - n);
    }
    // One code of book `book` of the set, by trying every code of the book
    // on the bits that follow.
    int Huffman(const HuffmanBookSet& set, int book)
    {
        const int32_t* lengths = set.base + book * 2 * set.levels;
        const int32_t* codes = lengths + set.levels;
        uint32_t code = 0;
        for (int length = 1; length <= 32; ++length) {
            code = (code << 1) | Get(1);
            for (int i = 0; i < set.levels; ++i)
                if (lengths[i] == length && static_cast<uint32_t>(codes[i]) == code)
                    return i;
        }
        return -1;
    }
    long Position() const { return pos_; }
    void Seek(long bit) { pos_ = bit; }

private:
    const int32_t* words_;
    int wordSize_;
    long pos_;
};

inline void ExtensionScope::ReadActiveSubbands(const int32_t* words, int wordSize, long startBit)
{
    BitReader in(words, wordSize, startBit + 32 + 4 + 4);
    for (int ch = 0; ch < e_.primaryChannels; ++ch) {
        ChannelCoder& c = e_.coders[static_cast<size_t>(ch)];
        c.VQSUB = c.SUBS = static_cast<int>(in.Get(5)) + 1;
    }
}

// The value a folded code index stands for: 0, 1, 2, 3, 4 ... become 0, +1,
// -1, +2, -2 ...
inline int Unfold(int index) { return index & 1 ? (index + 1) / 2 : -(index / 2); }

}  // namespace harness

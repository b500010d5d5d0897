// Builders of small WAV and AIFF file images in memory, for the reader's
// tests and the fuzzer's seed corpus.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace wave_images {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline void AppendId(Bytes& out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(id[i]));
}

inline void AppendLe16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void AppendLe32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void AppendBe16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

inline void AppendBe32(Bytes& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One chunk: id, size (the body's, unless declared says otherwise), body and
// the pad byte that an odd body takes.
inline Bytes Chunk(const char* id, const Bytes& body, bool bigEndian = false,
                   std::optional<uint32_t> declared = std::nullopt)
{
    Bytes out;
    AppendId(out, id);
    const uint32_t size = declared ? *declared : static_cast<uint32_t>(body.size());
    if (bigEndian)
        AppendBe32(out, size);
    else
        AppendLe32(out, size);
    Append(out, body);
    if (body.size() % 2)
        out.push_back(0);
    return out;
}

// The 16 bytes of a fmt chunk; the block alignment is that of packed
// samples unless one is given.
inline Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign = 0)
{
    Bytes out;
    if (blockAlign == 0)
        blockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    AppendLe16(out, tag);
    AppendLe16(out, channels);
    AppendLe32(out, rate);
    AppendLe32(out, rate * blockAlign);
    AppendLe16(out, blockAlign);
    AppendLe16(out, bits);
    return out;
}

// "RIFF" size "WAVE" followed by the chunks as given.
inline Bytes Riff(const std::vector<Bytes>& chunks, const char* formType = "WAVE")
{
    Bytes body;
    AppendId(body, formType);
    for (const auto& c : chunks)
        Append(body, c);
    Bytes out;
    AppendId(out, "RIFF");
    AppendLe32(out, static_cast<uint32_t>(body.size()));
    Append(out, body);
    return out;
}

// A plain WAV: "fmt " then "data".
inline Bytes Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples)
{
    return Riff({Chunk("fmt ", FmtBody(tag, channels, rate, bits)), Chunk("data", samples)});
}

// The 80-bit extended form of a value, as AIFF stores its sample rate.
inline Bytes Extended80(double value)
{
    Bytes out(10, 0);
    if (value == 0.0)
        return out;
    uint16_t sign = 0;
    if (value < 0) {
        sign = 0x8000;
        value = -value;
    }
    int exp = 0;
    const double fraction = std::frexp(value, &exp);  // value = fraction * 2^exp, fraction in [0.5, 1)
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    const uint16_t se = static_cast<uint16_t>(sign | (exp - 1 + 16383));
    out[0] = static_cast<uint8_t>(se >> 8);
    out[1] = static_cast<uint8_t>(se);
    for (int i = 0; i < 8; ++i)
        out[2 + i] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
    return out;
}

inline Bytes CommBody(int16_t channels, uint32_t frames, int16_t bits, const Bytes& rate80)
{
    Bytes out;
    AppendBe16(out, static_cast<uint16_t>(channels));
    AppendBe32(out, frames);
    AppendBe16(out, static_cast<uint16_t>(bits));
    Append(out, rate80);
    return out;
}

inline Bytes SsndBody(const Bytes& samples, uint32_t offset = 0)
{
    Bytes out;
    AppendBe32(out, offset);
    AppendBe32(out, 0);
    out.insert(out.end(), offset, 0xEE);  // alignment bytes before the samples
    Append(out, samples);
    return out;
}

// "FORM" size form type followed by the chunks (big-endian sizes) as given.
inline Bytes Form(const std::vector<Bytes>& chunks, const char* formType = "AIFF")
{
    Bytes body;
    AppendId(body, formType);
    for (const auto& c : chunks)
        Append(body, c);
    Bytes out;
    AppendId(out, "FORM");
    AppendBe32(out, static_cast<uint32_t>(body.size()));
    Append(out, body);
    return out;
}

// A plain AIFF: "COMM" then "SSND"; samples are big-endian already.
inline Bytes Aiff(int16_t channels, int16_t bits, double rate, const Bytes& samples)
{
    const uint32_t bytesPerSample = static_cast<uint32_t>((bits + 7) / 8);
    // A width of no bytes, or none at all, states no frames.
    const uint32_t frameBytes = bytesPerSample * static_cast<uint32_t>(channels);
    const uint32_t frames = frameBytes == 0 ? 0 : static_cast<uint32_t>(samples.size() / frameBytes);
    return Form({Chunk("COMM", CommBody(channels, frames, bits, Extended80(rate)), true),
                 Chunk("SSND", SsndBody(samples), true)});
}

inline Bytes Le16Samples(const std::vector<int16_t>& values)
{
    Bytes out;
    for (int16_t v : values)
        AppendLe16(out, static_cast<uint16_t>(v));
    return out;
}

inline Bytes FloatSamples(const std::vector<float>& values)
{
    Bytes out;
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        AppendLe32(out, bits);
    }
    return out;
}

// The fmt chunk of the extensible format: `bits` is the container's width,
// `validBits` the sample's; the sub-format is 1 (PCM) or 3 (float).
inline Bytes ExtensibleFmt(uint16_t subFormat, uint16_t channels, uint16_t bits, uint16_t validBits,
                           uint16_t blockAlign = 0)
{
    Bytes body = FmtBody(0xFFFE, channels, 48000, bits, blockAlign);
    AppendLe16(body, 22);
    AppendLe16(body, validBits);
    AppendLe32(body, channels == 1 ? 4 : 3);  // front centre, or front left and right
    AppendLe16(body, subFormat);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), tail, tail + 14);
    return Chunk("fmt ", body);
}

// A format and a block alignment: the readers read samples packed, so a
// block of channels times the container's bytes is read, and any other is
// refused. Every sample of the data is a quarter of full scale.
struct BlockAlignmentCase {
    std::string name;
    Bytes image;
    bool packed;  // the block is that of packed samples
    bool plain;   // format 1 or 3 of 16 to 32 bits, which the application's reader reads
    uint16_t channels;
};

inline std::vector<BlockAlignmentCase> BlockAlignmentCases()
{
    // Four frames of quarter-scale samples in containers of `bytes`.
    auto quarter = [](uint16_t channels, int bytes, bool isFloat) {
        Bytes one;
        if (isFloat && bytes == 4) {
            one = FloatSamples({0.25f});
        } else if (isFloat) {
            const double v = 0.25;
            uint64_t u;
            std::memcpy(&u, &v, 8);
            AppendLe32(one, static_cast<uint32_t>(u));
            AppendLe32(one, static_cast<uint32_t>(u >> 32));
        } else {
            one.assign(static_cast<size_t>(bytes - 1), 0);
            one.push_back(0x20);  // 0x2000..., a quarter of the signed range
        }
        Bytes out;
        for (int i = 0; i < 4 * channels; ++i)
            Append(out, one);
        return out;
    };
    auto plainWav = [&](uint16_t tag, uint16_t channels, uint16_t bits, uint16_t blockAlign) {
        return Riff({Chunk("fmt ", FmtBody(tag, channels, 48000, bits, blockAlign)),
                     Chunk("data", quarter(channels, (bits + 7) / 8, tag == 3))});
    };
    auto extensibleWav = [&](uint16_t subFormat, uint16_t channels, uint16_t bits, uint16_t validBits,
                             uint16_t blockAlign) {
        return Riff({ExtensibleFmt(subFormat, channels, bits, validBits, blockAlign),
                     Chunk("data", quarter(channels, (bits + 7) / 8, subFormat == 3))});
    };
    return {
        {"16-bit PCM, 2-byte blocks", plainWav(1, 1, 16, 2), true, true, 1},
        {"16-bit PCM, 1-byte blocks", plainWav(1, 1, 16, 1), false, true, 1},
        {"16-bit PCM, 4-byte blocks", plainWav(1, 1, 16, 4), false, true, 1},
        {"24-bit PCM, 4-byte blocks", plainWav(1, 1, 24, 4), false, true, 1},
        {"24-bit stereo PCM, 6-byte blocks", plainWav(1, 2, 24, 6), true, true, 2},
        {"24-bit stereo PCM, 8-byte blocks", plainWav(1, 2, 24, 8), false, true, 2},
        {"24-bit stereo PCM, 3-byte blocks", plainWav(1, 2, 24, 3), false, true, 2},
        {"32-bit float, 4-byte blocks", plainWav(3, 1, 32, 4), true, true, 1},
        {"32-bit float, 8-byte blocks", plainWav(3, 1, 32, 8), false, true, 1},
        {"32-bit float, 2-byte blocks", plainWav(3, 1, 32, 2), false, true, 1},
        {"32-bit float stereo, 16-byte blocks", plainWav(3, 2, 32, 16), false, true, 2},
        {"64-bit float, 8-byte blocks", plainWav(3, 1, 64, 8), true, false, 1},
        {"64-bit float, 16-byte blocks", plainWav(3, 1, 64, 16), false, false, 1},
        {"extensible 24-bit PCM, 3-byte blocks", extensibleWav(1, 1, 24, 24, 3), true, false, 1},
        {"extensible 24-bit PCM, 4-byte blocks", extensibleWav(1, 1, 24, 24, 4), false, false, 1},
        {"extensible 24 of 32 bits, 4-byte blocks", extensibleWav(1, 1, 32, 24, 4), true, false, 1},
        {"extensible 24 of 32 bits stereo, 8-byte blocks", extensibleWav(1, 2, 32, 24, 8), true, false, 2},
        {"extensible 24 of 32 bits, 8-byte blocks", extensibleWav(1, 1, 32, 24, 8), false, false, 1},
        {"extensible 32-bit float, 8-byte blocks", extensibleWav(3, 1, 32, 32, 8), false, false, 1},
    };
}

}  // namespace wave_images

#include "engine/wave_files.h"

#include "engine/engine_globals.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

EngineInputFactory& InputFactory()
{
    static EngineInputFactory factory;
    return factory;
}

void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads exactly n bytes; a short read means the header is truncated.
bool ReadExact(FILE* f, void* dst, size_t n) { return std::fread(dst, 1, n, f) == n; }

bool ReadLe16(FILE* f, uint16_t& v)
{
    uint8_t b[2];
    if (!ReadExact(f, b, 2))
        return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool ReadLe32(FILE* f, uint32_t& v)
{
    uint8_t b[4];
    if (!ReadExact(f, b, 4))
        return false;
    v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
        (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

}  // namespace

void SetEngineInputFactory(EngineInputFactory factory) { InputFactory() = std::move(factory); }

std::unique_ptr<CStereo> MakeEngineInput()
{
    if (InputFactory())
        return InputFactory()();
    return std::make_unique<CStereo>();
}

CStereo::~CStereo()
{
    if (file)
        std::fclose(file);
}

void CStereo::MakeBufferList(int count)
{
    buffers.assign(static_cast<size_t>(count > 0 ? count : 0), nullptr);
    buffersAdded = 0;
}

int CStereo::AddChannel(int32_t* buffer)
{
    if (buffersAdded < channels && buffersAdded < static_cast<int>(buffers.size())) {
        buffers[static_cast<size_t>(buffersAdded++)] = buffer;
        return 1;
    }
    return 0;
}

void CStereo::Create(const char* path, int rate, int channelCount, int bits)
{
    MakeBufferList(channelCount);
    sampleRate = rate;
    file = std::fopen(path, "w+b");
    if (!file) {
        EngineMessage.Format("ERROR: Can not open file %s in CStereo.\n", path);
        EngineBox();
    }
    channels = static_cast<uint16_t>(channelCount);
    bitsPerSample = static_cast<uint16_t>(bits);
}

void CStereo::CreateRaw(const char* path, int rate, int channelCount, int bits)
{
    Create(path, rate, channelCount, bits);
}

void CStereo::CreateWave(const char* path, int rate, int channelCount, int bits)
{
    Create(path, rate, channelCount, bits);
    dataSize = 0;
    formatTag = 1;
    fmtSize = 16;
    riffSize = 36;
    bytesPerSecond = static_cast<uint32_t>(rate * channelCount * bits / 8);
    blockAlign = static_cast<uint16_t>(channelCount * bits / 8);

    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    PutLe32(h + 4, riffSize);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    PutLe32(h + 16, fmtSize);
    PutLe16(h + 20, formatTag);
    PutLe16(h + 22, static_cast<uint32_t>(channelCount));
    PutLe32(h + 24, static_cast<uint32_t>(rate));
    PutLe32(h + 28, bytesPerSecond);
    PutLe16(h + 32, blockAlign);
    PutLe16(h + 34, static_cast<uint32_t>(bits));
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, dataSize);
    WriteBytes(h, sizeof h);
}

void CStereo::WriteBytes(const uint8_t* data, size_t bytes)
{
    if (std::fwrite(data, 1, bytes, file) != bytes) {
        EngineMessage.Format("ERROR: write fail in CSTereo.");
        EngineBox();
    }
}

void CStereo::FormatFrames(int count, bool bigEndian)
{
    const int sampleBytes = bitsPerSample / 8;
    const size_t bytes = static_cast<size_t>(channels) * static_cast<size_t>(sampleBytes) * static_cast<size_t>(count);
    byteBuffer_.resize(bytes);
    uint8_t* out = byteBuffer_.data();
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int32_t* src = c < static_cast<int>(buffers.size()) ? buffers[static_cast<size_t>(c)] : nullptr;
            const uint32_t v = src ? static_cast<uint32_t>(src[i]) : 0u;
            for (int b = 0; b < sampleBytes; ++b) {
                const int shift = bigEndian ? 8 * (sampleBytes - 1 - b) : 8 * b;
                *out++ = static_cast<uint8_t>(v >> shift);
            }
        }
    }
}

void CStereo::WriteIntel(int count)
{
    FormatFrames(count, false);
    WriteBytes(byteBuffer_.data(), byteBuffer_.size());
    dataSize += static_cast<uint32_t>(byteBuffer_.size());
    riffSize = dataSize + 36;
    // Patch the sizes so that the file is a complete WAV file after every
    // frame; a failed patch goes unreported, the next frame patches again.
    uint8_t le[4];
    if (std::fseek(file, 4, SEEK_SET) == 0) {
        PutLe32(le, riffSize);
        std::fwrite(le, 1, 4, file);
    }
    if (std::fseek(file, 40, SEEK_SET) == 0) {
        PutLe32(le, dataSize);
        std::fwrite(le, 1, 4, file);
    }
    std::fseek(file, 0, SEEK_END);
}

void CStereo::WriteMotorola(int count, int byteCount, int compact)
{
    FormatFrames(count, true);
    size_t bytes = byteBuffer_.size();
    if (compact && byteCount >= 0 && static_cast<size_t>(byteCount) < bytes)
        bytes = static_cast<size_t>(byteCount);
    WriteBytes(byteBuffer_.data(), bytes);
}

int CStereo::Open(const char* name)
{
    // Sources are only ever read: open read-only so that read-only files
    // work and no source can be changed.
    file = std::fopen(name, "rb");
    if (!file) {
        EngineMessage.Format("Can not open file: %s in CStereo.\n", name);
        EngineBox();
    }
    auto truncated = [&]() {
        EngineMessage.Format("Truncated WAV header in file: %s in CStereo.\n", name);
        EngineBox();
    };
    uint8_t tag[4];
    uint32_t formSize = 0;
    if (!ReadExact(file, tag, 4) || !ReadLe32(file, formSize) || !ReadExact(file, tag, 4) ||
        !ReadExact(file, tag, 4))
        truncated();
    if (!ReadLe32(file, fmtSize) || !ReadLe16(file, formatTag) || !ReadLe16(file, channels))
        truncated();
    uint32_t rate = 0;
    if (!ReadLe32(file, rate) || !ReadLe32(file, bytesPerSecond) || !ReadLe16(file, blockAlign) ||
        !ReadLe16(file, bitsPerSample))
        truncated();
    sampleRate = static_cast<int32_t>(rate);
    if (channels == 0 || bitsPerSample == 0 || bitsPerSample > 32) {
        EngineMessage.Format("Unsupported sample format in file: %s in CStereo.\n", name);
        EngineBox();
    }

    // Look for the four bytes "data"; a byte that breaks a partial match
    // restarts the match at the next byte.
    static const char kData[4] = {'d', 'a', 't', 'a'};
    int matched = 0;
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF) {
            EngineMessage.Format("No audio data found in file: %s in CStereo.\n", name);
            EngineBox();
        }
        matched = (c == kData[matched]) ? matched + 1 : 0;
        if (matched == 4)
            break;
    }
    if (!ReadLe32(file, dataSize))
        truncated();
    MakeBufferList(channels);
    return sampleRate;
}

void CStereo::Read(int count)
{
    // A sample takes whole bytes; its container's value is brought to
    // 24-bit scale (a 20-bit sample left-justified in three bytes is
    // already at that scale).
    const int sampleBytes = (bitsPerSample + 7) / 8;
    const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(sampleBytes);
    const size_t want = frameBytes * static_cast<size_t>(count);
    byteBuffer_.resize(want);
    if (std::fread(byteBuffer_.data(), 1, want, file) < want)
        throw kEndOfInputText;
    const double scale = std::ldexp(1.0, 24 - 8 * sampleBytes);
    const uint8_t* frame = byteBuffer_.data();
    for (int i = 0; i < count; ++i, frame += frameBytes) {
        for (int c = 0; c < buffersAdded; ++c) {
            const uint8_t* s = frame + static_cast<size_t>(c) * static_cast<size_t>(sampleBytes);
            uint32_t u = 0;
            for (int b = 0; b < sampleBytes; ++b)
                u |= static_cast<uint32_t>(s[b]) << (8 * b);
            int64_t v;
            if (sampleBytes == 1)
                v = static_cast<int64_t>(u) - 128;  // 8-bit WAV samples are unsigned
            else {
                const int unused = 32 - 8 * sampleBytes;
                v = static_cast<int32_t>(u << unused) >> unused;
            }
            buffers[static_cast<size_t>(c)][i] = static_cast<int32_t>(std::floor(static_cast<double>(v) * scale + 0.5));
        }
    }
}

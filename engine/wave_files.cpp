#include "engine/wave_files.h"

#include "engine/channel_coder.h"
#include "engine/engine_globals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t LoadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The sub-format of an extensible format: its first two bytes are a format
// tag, the other fourteen always these.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Samples of silence a WAV input delivers after its data, so that its last
// sample has passed the filter bank when the run ends: the analysis delays
// its input by 480 samples at the core rate. Above 48 kHz the core runs at
// half the input rate behind the band split's decimator (128 input samples),
// and the band above the core passes the band split's input delay first.
int FlushSamples(int rate)
{
    constexpr int kAnalysisDelay = 480;
    if (rate <= 48000)
        return kAnalysisDelay;
    return std::max(2 * kAnalysisDelay + (kDecimatorHistory + 1) / 2, kInputDelay + kAnalysisDelay);
}

// The WAV inputs read in the current run and the run's end. Inputs join at
// their first read, so an input that is never read (a channel the layout
// leaves out) never holds the run open. The end of the material is decided
// once per frame, at the frame's first read, from every input as the frame
// before left it: the run ends when all of them have delivered their samples
// and the silence after them. Judged at each input's own read instead, an
// input already through that is read after the longest ones would end the
// run in the very frame in which those finish, and that frame would be lost.
struct RunState {
    std::vector<const CStereo*> inputs;
    int64_t decidedFrame = 0;  // the last frame whose end has been decided
    bool ended = false;        // the material ended before that frame
};

RunState& Run()
{
    static RunState run;
    return run;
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
    if (registered_) {
        RunState& run = Run();
        run.inputs.erase(std::remove(run.inputs.begin(), run.inputs.end(), this), run.inputs.end());
        if (run.inputs.empty())
            run = RunState();  // the next run starts afresh
    }
    // An output still open here belongs to a run that failed; the success
    // path closes it with CloseOutput.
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
    // Opened for reading and writing and created as "w+b" would, but emptied
    // only when the first frame is written (StartOutput): a run that its
    // first frame still refuses leaves an existing file as it was.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    file = fd >= 0 ? ::fdopen(fd, "r+b") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        EngineMessage.Format("ERROR: Can not open file %s in CStereo.\n", path);
        EngineBox();
    }
    started_ = false;
    channels = static_cast<uint16_t>(channelCount);
    bitsPerSample = static_cast<uint16_t>(bits);
}

void CStereo::CreateRaw(const char* path, int rate, int channelCount, int bits)
{
    Create(path, rate, channelCount, bits);
    waveHeader_ = false;
}

void CStereo::CreateWave(const char* path, int rate, int channelCount, int bits)
{
    Create(path, rate, channelCount, bits);
    waveHeader_ = true;
    dataSize = 0;
    formatTag = 1;
    fmtSize = 16;
    riffSize = 36;
    bytesPerSecond = static_cast<uint32_t>(rate * channelCount * bits / 8);
    blockAlign = static_cast<uint16_t>(channelCount * bits / 8);

    // Written with the first frame.
    uint8_t* h = header_;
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
}

void CStereo::StartOutput()
{
    if (started_)
        return;
    started_ = true;
    // Only a regular file has contents to drop; a device such as /dev/null
    // takes the stream as it is.
    struct stat st {};
    const int fd = ::fileno(file);
    if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0))
        WriteFailed();
    if (!waveHeader_)
        return;
    WriteBytes(header_, sizeof header_);
    if (std::fflush(file) != 0)
        WriteFailed();
}

void CStereo::WriteFailed()
{
    EngineMessage.Format("ERROR: write fail in CSTereo.");
    EngineBox();
}

void CStereo::WriteBytes(const uint8_t* data, size_t bytes)
{
    if (std::fwrite(data, 1, bytes, file) != bytes)
        WriteFailed();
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

void CStereo::PatchWaveHeader()
{
    // The frame is handed to the system first, so the header never claims
    // data that did not reach the file.
    if (std::fflush(file) != 0)
        WriteFailed();
    if (!waveHeader_)
        return;
    riffSize = dataSize + 36;
    uint8_t le[4];
    PutLe32(le, riffSize);
    if (std::fseek(file, 4, SEEK_SET) != 0)
        WriteFailed();
    WriteBytes(le, 4);
    PutLe32(le, dataSize);
    if (std::fseek(file, 40, SEEK_SET) != 0)
        WriteFailed();
    WriteBytes(le, 4);
    if (std::fseek(file, 0, SEEK_END) != 0 || std::fflush(file) != 0)
        WriteFailed();
}

void CStereo::WriteIntel(int count)
{
    StartOutput();
    FormatFrames(count, false);
    WriteBytes(byteBuffer_.data(), byteBuffer_.size());
    dataSize += static_cast<uint32_t>(byteBuffer_.size());
    PatchWaveHeader();
}

void CStereo::WriteMotorola(int count, int byteCount, int compact)
{
    StartOutput();
    FormatFrames(count, true);
    size_t bytes = byteBuffer_.size();
    if (compact && byteCount >= 0 && static_cast<size_t>(byteCount) < bytes)
        bytes = static_cast<size_t>(byteCount);
    WriteBytes(byteBuffer_.data(), bytes);
    dataSize += static_cast<uint32_t>(bytes);
    PatchWaveHeader();
}

void CStereo::CloseOutput()
{
    if (!file)
        return;
    // A run that ends before its first frame leaves an empty stream.
    StartOutput();
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!flushed || !closed)
        WriteFailed();
}

int CStereo::Open(const char* name)
{
    // Sources are only ever read: the chunk reader opens them read-only, so
    // that read-only files work and no source can be changed.
    if (!source_.Open(name)) {
        EngineMessage.Format("Can not open file: %s in CStereo.\n", name);
        EngineBox();
    }
    sourceIdentity_ = source_.Identity();
    uint8_t riff[12];
    if (source_.Read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        EngineMessage.Format("Not a WAV file: %s in CStereo.\n", name);
        EngineBox();
    }
    // The chunks come in any order, with any others (LIST, bext, JUNK, id3)
    // before, between and after them; only "fmt " and "data" are read.
    ChunkInfo fmt, data;
    if (source_.Seek(12, SeekOrigin::Begin) != 12 || !source_.Descend(fmt, FourCC("fmt "))) {
        EngineMessage.Format("No format chunk found in file: %s in CStereo.\n", name);
        EngineBox();
    }
    ReadFormat(name, fmt);
    if (source_.Seek(12, SeekOrigin::Begin) != 12 || !source_.Descend(data, FourCC("data"))) {
        EngineMessage.Format("No audio data found in file: %s in CStereo.\n", name);
        EngineBox();
    }
    // Only the data chunk is audio, as far as the file holds it; a partial
    // sample frame at its end is not.
    dataSize = data.size;
    framesLeft_ = static_cast<int64_t>(data.bytesInFile) / (static_cast<int64_t>(channels) * sampleBytes_);
    silenceLeft_ = FlushSamples(sampleRate);
    MakeBufferList(channels);
    return sampleRate;
}

void CStereo::ReadFormat(const char* name, const ChunkInfo& fmt)
{
    uint8_t f[40] = {};
    const int64_t want = std::min<int64_t>(fmt.bytesInFile, 40);
    if (fmt.size < 16 || source_.Read(f, want) != want || want < 16) {
        EngineMessage.Format("Truncated WAV header in file: %s in CStereo.\n", name);
        EngineBox();
    }
    fmtSize = fmt.size;
    formatTag = LoadLe16(f);
    channels = LoadLe16(f + 2);
    sampleRate = static_cast<int32_t>(std::min<uint32_t>(LoadLe32(f + 4), INT32_MAX));
    bytesPerSecond = LoadLe32(f + 8);
    blockAlign = LoadLe16(f + 12);
    bitsPerSample = LoadLe16(f + 14);
    uint16_t tag = formatTag;
    // An extensible format names its coding in the sub-format.
    if (tag == kFormatExtensible && want >= 40 && std::memcmp(f + 26, kSubFormatTail, sizeof kSubFormatTail) == 0)
        tag = LoadLe16(f + 24);
    sampleBytes_ = (bitsPerSample + 7) / 8;
    if (tag == kFormatPcm && channels > 0 && bitsPerSample > 0 && bitsPerSample <= 32) {
        coding_ = SampleCoding::Integer;
    } else if (tag == kFormatFloat && channels > 0 && (bitsPerSample == 32 || bitsPerSample == 64)) {
        coding_ = SampleCoding::Float;
    } else {
        EngineMessage.Format("Unsupported sample format (format tag 0x%04X, %u bits, %u channels) in file: %s "
                             "in CStereo.\nThe engine reads integer PCM of up to 32 bits and 32- or 64-bit IEEE "
                             "float.\n",
                             static_cast<unsigned>(formatTag), static_cast<unsigned>(bitsPerSample),
                             static_cast<unsigned>(channels), name);
        EngineBox();
    }
    // The samples are read packed, one container of the sample's bytes
    // (for the extensible format the container's bits, whatever its valid
    // bits) after the other. A block of another length says the samples lie
    // elsewhere (24-bit samples in 4-byte blocks, where format 1 cannot say
    // where in the block they sit) or that the header is wrong; read as
    // packed samples, either would be noise.
    const uint32_t packed = static_cast<uint32_t>(channels) * static_cast<uint32_t>(sampleBytes_);
    if (blockAlign != packed) {
        const std::string why =
            formatTag == kFormatPcm && blockAlign > packed
                ? std::string("wider than the samples; the engine reads such samples only in the extensible format")
                : "where " + std::to_string(channels) + " channels of " + std::to_string(bitsPerSample) +
                      "-bit samples take " + std::to_string(packed) +
                      "; the engine reads only blocks of packed samples";
        EngineMessage.Format("Unsupported sample format (format tag 0x%04X, %u bits, %u channels) in file: %s "
                             "in CStereo.\nIts samples lie in blocks of %u bytes, %s.\n",
                             static_cast<unsigned>(formatTag), static_cast<unsigned>(bitsPerSample),
                             static_cast<unsigned>(channels), name, static_cast<unsigned>(blockAlign), why.c_str());
        EngineBox();
    }
}

bool CStereo::IsSameFile(const char* path) const
{
    return sourceIdentity_ && path && IdentityOf(path) == sourceIdentity_;
}

bool CStereo::Finished() const { return framesLeft_ == 0 && silenceLeft_ <= 0; }

void CStereo::Read(int count)
{
    RunState& run = Run();
    if (!registered_) {
        run.inputs.push_back(this);
        registered_ = true;
    }
    // The first read of a frame decides whether the frame is coded at all.
    if (++reads_ > run.decidedFrame) {
        run.decidedFrame = reads_;
        run.ended = std::all_of(run.inputs.begin(), run.inputs.end(),
                                [](const CStereo* input) { return input->Finished(); });
    }
    if (run.ended)
        throw kEndOfInputText;

    const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(sampleBytes_);
    int frames = static_cast<int>(std::min<int64_t>(std::max(count, 0), framesLeft_));
    byteBuffer_.resize(frameBytes * static_cast<size_t>(frames));
    const int64_t got = frames > 0 ? source_.Read(byteBuffer_.data(), static_cast<int64_t>(byteBuffer_.size())) : 0;
    if (got < static_cast<int64_t>(byteBuffer_.size())) {
        // The file ended early (it was cut while being read): what it held
        // is the whole of the data.
        frames = got > 0 ? static_cast<int>(got / static_cast<int64_t>(frameBytes)) : 0;
        framesLeft_ = frames;
    }
    framesLeft_ -= frames;
    DecodeFrames(byteBuffer_.data(), frames);
    // After the data: silence.
    for (int c = 0; c < buffersAdded; ++c)
        std::fill(buffers[static_cast<size_t>(c)] + frames, buffers[static_cast<size_t>(c)] + std::max(count, 0), 0);
    if (framesLeft_ == 0)
        silenceLeft_ -= std::max(count, 0) - frames;
}

void CStereo::DecodeFrames(const uint8_t* bytes, int frames)
{
    const int sampleBytes = sampleBytes_;
    const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(sampleBytes);
    const uint8_t* frame = bytes;
    if (coding_ == SampleCoding::Float) {
        // Full scale 1.0 is 2^23; louder samples are clipped and a NaN is
        // silence.
        constexpr double kScale = 8388608.0;
        for (int i = 0; i < frames; ++i, frame += frameBytes) {
            for (int c = 0; c < buffersAdded; ++c) {
                const uint8_t* s = frame + static_cast<size_t>(c) * static_cast<size_t>(sampleBytes);
                double x;
                if (sampleBytes == 4) {
                    float v;
                    std::memcpy(&v, s, 4);
                    x = v;
                } else {
                    std::memcpy(&x, s, 8);
                }
                double scaled = std::isnan(x) ? 0.0 : std::floor(x * kScale + 0.5);
                scaled = std::clamp(scaled, -8388608.0, 8388607.0);
                buffers[static_cast<size_t>(c)][i] = static_cast<int32_t>(scaled);
            }
        }
        return;
    }
    // An integer sample takes whole bytes; its container's value is brought
    // to 24-bit scale (a 20-bit sample left-justified in three bytes is
    // already at that scale).
    const double scale = std::ldexp(1.0, 24 - 8 * sampleBytes);
    for (int i = 0; i < frames; ++i, frame += frameBytes) {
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

#include "audio/wave_file.h"

#include "platform/message_box.h"
#include "platform/paths.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <type_traits>

namespace {

// The conversion buffers, one per source width, shared by every reader for
// the life of the process. Their sizes bound how much one refill reads.
alignas(8) uint8_t convertBuffer16[0x10000];
alignas(8) uint8_t convertBuffer24[0xC000];
alignas(8) uint8_t convertBuffer32[0x20000];
alignas(8) uint8_t convertBufferFloat[0x20000];

// filePos after a failed read or seek: equal to no real position, so the
// next read seeks again.
constexpr uint64_t kUnknownPos = UINT64_MAX;

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t LoadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t LoadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t LoadBe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[0]) << 24;
}

uint32_t BytesPerSampleOf(uint32_t bits) { return ((bits - 1u) >> 3) + 1u; }

// The reads deliver integer samples of 2, 3 or 4 bytes and float samples of
// 4 bytes; a file of any other width would load and then play and encode as
// silence, or be read at the wrong size.
bool ReadsDeliver(WaveDataFormat format, int32_t bits)
{
    if (bits <= 0)
        return false;
    const uint32_t bytes = BytesPerSampleOf(static_cast<uint32_t>(bits));
    return format == WaveDataFormat::IeeeFloat ? bytes == 4 : bytes >= 2 && bytes <= 4;
}

// A NaN carries no level; it plays and encodes as silence.
float LoadFloat(const uint8_t* p)
{
    float f = std::bit_cast<float>(LoadLe32(p));
    return std::isnan(f) ? 0.0f : f;
}

int16_t FloatTo16(float f)
{
    const double v = static_cast<double>(f) * 32768.0;
    if (v >= 32767.0)
        return INT16_MAX;
    if (v <= -32768.0)
        return INT16_MIN;
    return static_cast<int16_t>(v);
}

int32_t FloatTo32(float f)
{
    // In double: 2147483647 has no float of its own.
    const double v = static_cast<double>(f) * 2147483648.0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// One sample of each source width, little-endian in the buffer (AIFF data
// has been swapped by then), to each target width.
struct Int16Source {
    static constexpr uint32_t kBytes = 2;
    static int16_t Value(const uint8_t* p) { return static_cast<int16_t>(LoadLe16(p)); }
    static int16_t To16(const uint8_t* p) { return Value(p); }
    static int32_t To32(const uint8_t* p) { return static_cast<int32_t>(static_cast<uint32_t>(LoadLe16(p)) << 16); }
    static float ToFloat(const uint8_t* p) { return static_cast<float>(Value(p)) * 0x1p-15f; }
};

struct Int24Source {
    static constexpr uint32_t kBytes = 3;
    static int16_t To16(const uint8_t* p) { return static_cast<int16_t>(LoadLe16(p + 1)); }
    static int32_t To32(const uint8_t* p)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                    static_cast<uint32_t>(p[2]) << 24);
    }
    static float ToFloat(const uint8_t* p) { return static_cast<float>(static_cast<double>(To32(p)) * 0x1p-31); }
};

struct Int32Source {
    static constexpr uint32_t kBytes = 4;
    static int32_t Value(const uint8_t* p) { return static_cast<int32_t>(LoadLe32(p)); }
    static int16_t To16(const uint8_t* p) { return static_cast<int16_t>(Value(p) >> 16); }
    static int32_t To32(const uint8_t* p) { return Value(p); }
    static float ToFloat(const uint8_t* p) { return static_cast<float>(static_cast<double>(Value(p)) * 0x1p-31); }
};

struct FloatSource {
    static constexpr uint32_t kBytes = 4;
    static int16_t To16(const uint8_t* p) { return FloatTo16(LoadFloat(p)); }
    static int32_t To32(const uint8_t* p) { return FloatTo32(LoadFloat(p)); }
    static float ToFloat(const uint8_t* p) { return LoadFloat(p); }
};

// Converts the buffer's samples k, k + step, ... below n into dst from
// index written on, until count samples are written. Returns the index of
// the next sample to take, which may lie beyond n.
template <typename Source, typename Out, typename Fn>
uint64_t Gather(const uint8_t* buffer, uint64_t k, uint64_t n, uint64_t step, Out* dst,
                uint32_t& written, uint32_t count, Fn convert)
{
    for (; k < n && written < count; k += step)
        dst[written++] = convert(buffer + k * Source::kBytes);
    return k;
}

template <typename Source>
uint64_t GatherTo(int target, const uint8_t* buffer, uint64_t k, uint64_t n, uint64_t step,
                  void* dst, uint32_t& written, uint32_t count)
{
    switch (target) {
    case 0:
        return Gather<Source>(buffer, k, n, step, static_cast<int16_t*>(dst), written, count,
                              [](const uint8_t* p) { return Source::To16(p); });
    case 1:
        return Gather<Source>(buffer, k, n, step, static_cast<int32_t*>(dst), written, count,
                              [](const uint8_t* p) { return Source::To32(p); });
    default:
        return Gather<Source>(buffer, k, n, step, static_cast<float*>(dst), written, count,
                              [](const uint8_t* p) { return Source::ToFloat(p); });
    }
}

}  // namespace

double Extended80ToDouble(const uint8_t bytes[10])
{
    const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
    const uint32_t hi = LoadBe32(bytes + 2);
    const uint32_t lo = LoadBe32(bytes + 6);
    double value;
    if (exponent == 0 && hi == 0 && lo == 0)
        value = 0.0;
    else if (exponent == 0x7FFF)
        value = HUGE_VAL;
    else
        value = std::ldexp(static_cast<double>(hi), exponent - 16383 - 31) +
                std::ldexp(static_cast<double>(lo), exponent - 16383 - 63);
    return (bytes[0] & 0x80) ? -value : value;
}

CWaveFile::~CWaveFile() { CloseFile(); }

WaveOpenResult CWaveFile::Open(const std::string& filePath, bool bOutput, bool bRead)
{
    // Nothing of an earlier file may survive an open, whatever its result:
    // a stale format or length would let the player or the encoder read
    // data that is not there.
    Close();
    // No file can have such a name: it is refused before the file system is
    // asked, and not kept.
    if (NameTooLong(filePath))
        return WaveOpenResult::NotOpened;
    path = filePath;

    if (bRead) {
        if (!Reopen())
            return WaveOpenResult::NotOpened;
        if (!ParseWav(stream) && !ParseAiff(stream)) {
            Close();
            return WaveOpenResult::NotOpened;
        }
        loaded = 1;
        if (bOutput && channels != 2) {
            Close();
            return WaveOpenResult::OutputNotStereo;
        }
        if (!bOutput && channels != 1) {
            Close();
            return WaveOpenResult::SourceNotMono;
        }
        filePos = 0;  // the parsers leave the stream at byte 0
        return WaveOpenResult::Opened;
    }
    if (bOutput)
        return PrepareOutput();
    return WaveOpenResult::NotOpened;
}

WaveOpenResult CWaveFile::PrepareOutput()
{
    // The engine's open follows a symbolic link, also one to a file that does
    // not exist yet: the folder to have is that of the file it reaches.
    const std::string target = LinkTarget(path);
    // A chain of links that the open cannot follow makes no file, whatever
    // folder it points into.
    if (!path.empty() && target.empty())
        return WaveOpenResult::NotOpened;
    const std::string::size_type slash = target.rfind('/');
    // No separator: the current folder; a leading one only: the root.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash);
    if (!folder.empty() && !DirectoryExists(folder)) {
        const std::string question =
            "The directory " + ReadableName(folder) + " does not exist, would you like to create it?";
        if (ShowMessageBox(question, "Ormalin", MessageButtons::YesNo) != MessageAnswer::Yes)
            return WaveOpenResult::NotOpened;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || !DirectoryExists(folder)) {
            ShowMessageBox("Unable to create the directory.");
            return WaveOpenResult::NotOpened;
        }
    }
    // The engine creates the output only once the encode has begun, and a
    // file it then cannot write ends the whole program: a folder, a FIFO or a
    // device (whose writes would block the encode for ever), a read-only
    // file or a folder that takes no new file is refused here, while the
    // form can still say so. An empty path is the encode driver's to report.
    if (!path.empty() && !CanWriteFile(path))
        return WaveOpenResult::NotOpened;
    format = WaveDataFormat::PcmLittleEndian;
    dataBytes = 0;
    channels = 2;
    bytesPerSample = 2;
    bitsPerSample = 16;
    channel = 0;
    loaded = 1;
    return WaveOpenResult::Opened;
}

bool CWaveFile::IsSameFile(const std::string& otherPath) const
{
    if (!loaded)
        return false;
    // The open stream is the file being read, whatever became of its path.
    const std::optional<FileIdentity> own = stream.IsOpen() ? stream.Identity() : IdentityOf(path);
    return own && IdentityOf(otherPath) == own;
}

void CWaveFile::Close()
{
    path.clear();
    format = WaveDataFormat::PcmLittleEndian;
    dataOffset = 0;
    dataBytes = 0;
    sampleRate = 0;
    channels = 0;
    filePos = 0;
    bitsPerSample = 0;
    bytesPerSample = 0;
    loaded = 0;
    CloseFile();
}

bool CWaveFile::Reopen()
{
    CloseFile();
    filePos = 0;
    return stream.Open(path);
}

void CWaveFile::CloseFile() { stream.Close(); }

int CWaveFile::ParseWav(ChunkFile& file)
{
    auto fail = [&file] {
        file.Seek(0, SeekOrigin::Begin);
        return 0;
    };
    uint8_t magic[4];
    if (file.Seek(0, SeekOrigin::Begin) != 0 || file.Read(magic, 4) != 4 || std::memcmp(magic, "RIFF", 4) != 0)
        return fail();
    ChunkInfo riff;
    if (file.Seek(0, SeekOrigin::Begin) != 0 || !file.Descend(riff, FourCC("RIFF")))
        return fail();
    if (file.Seek(riff.dataOffset, SeekOrigin::Begin) != riff.dataOffset || file.Read(magic, 4) != 4 ||
        std::memcmp(magic, "WAVE", 4) != 0)
        return fail();

    ChunkInfo fmt;
    // The format fields take 16 bytes; a shorter chunk would have them read
    // from whatever follows it.
    if (!file.Descend(fmt, FourCC("fmt ")) || fmt.size < 16)
        return fail();
    uint8_t fields[16];
    if (file.Read(fields, 16) != 16)
        return fail();
    const uint16_t tag = LoadLe16(fields);
    const uint16_t fileChannels = LoadLe16(fields + 2);
    const uint32_t rate = LoadLe32(fields + 4);
    const uint16_t blockAlign = LoadLe16(fields + 12);
    const uint16_t bits = LoadLe16(fields + 14);
    WaveDataFormat dataFormat;
    if (tag == 1)
        dataFormat = WaveDataFormat::PcmLittleEndian;
    else if (tag == 3)
        dataFormat = WaveDataFormat::IeeeFloat;
    else
        return fail();
    if (!ReadsDeliver(dataFormat, bits))
        return fail();
    // Samples are read packed. A block of another length says they lie
    // elsewhere (24-bit samples in 4-byte blocks, where format 1 cannot say
    // where in the block they sit; a 32-bit float in 8 bytes) or that the
    // header is wrong; read as packed samples, either would be noise.
    if (blockAlign != static_cast<uint32_t>(fileChannels) * BytesPerSampleOf(bits))
        return fail();
    if (!file.Ascend(fmt))
        return fail();

    ChunkInfo data;
    if (!file.Descend(data, FourCC("data")) || data.dataOffset > static_cast<int64_t>(UINT32_MAX))
        return fail();

    format = dataFormat;
    bitsPerSample = bits;
    sampleRate = rate;
    channels = fileChannels;
    bytesPerSample = BytesPerSampleOf(bits);
    dataOffset = static_cast<uint32_t>(data.dataOffset);
    // A truncated file plays and encodes what it holds.
    dataBytes = data.bytesInFile;
    return file.Seek(0, SeekOrigin::Begin) == 0 ? 1 : 0;
}

int CWaveFile::ParseAiff(ChunkFile& file)
{
    auto fail = [&file] {
        file.Seek(0, SeekOrigin::Begin);
        return 0;
    };
    uint8_t form[12];
    if (file.Seek(0, SeekOrigin::Begin) != 0 || file.Read(form, 12) != 12 || std::memcmp(form, "FORM", 4) != 0 ||
        std::memcmp(form + 8, "AIFF", 4) != 0)
        return fail();

    ChunkInfo comm;
    // The common chunk's fields take 18 bytes.
    if (!file.Descend(comm, FourCC("COMM"), ChunkByteOrder::BigEndian) || comm.size < 18)
        return fail();
    uint8_t fields[18];
    if (file.Read(fields, 18) != 18)
        return fail();
    const int16_t fileChannels = static_cast<int16_t>(LoadBe16(fields));
    const int16_t bits = static_cast<int16_t>(LoadBe16(fields + 6));
    const double rate = Extended80ToDouble(fields + 8);
    // The sample size is signed; neither a negative one nor a width the
    // reads do not deliver is accepted.
    if (!ReadsDeliver(WaveDataFormat::PcmBigEndian, bits))
        return fail();
    // Only a rate that truncates to a uint32 of at least 1 Hz converts
    // soundly; anything else (NaN, infinity, zero, negative) is refused.
    if (!std::isfinite(rate) || rate < 1.0 || rate >= 4294967296.0)
        return fail();

    // The sound data chunk may come before or after the common chunk.
    ChunkInfo ssnd;
    if (file.Seek(12, SeekOrigin::Begin) != 12 || !file.Descend(ssnd, FourCC("SSND"), ChunkByteOrder::BigEndian) ||
        ssnd.size < 8)
        return fail();
    uint8_t header[8];
    if (file.Read(header, 8) != 8)
        return fail();
    const uint32_t offset = LoadBe32(header);  // block size (header + 4) not used
    // The offset skips alignment bytes inside the chunk; it cannot point
    // beyond it.
    if (offset > ssnd.size - 8)
        return fail();
    const int64_t start = ssnd.dataOffset + 8 + static_cast<int64_t>(offset);
    const int64_t fileSize = file.Size();
    if (start > static_cast<int64_t>(UINT32_MAX) || fileSize < 0)
        return fail();
    const int64_t held = std::clamp<int64_t>(fileSize - start, 0, ssnd.size - 8 - offset);

    format = WaveDataFormat::PcmBigEndian;
    channels = static_cast<uint32_t>(static_cast<int32_t>(fileChannels));
    bitsPerSample = static_cast<uint32_t>(static_cast<int32_t>(bits));
    bytesPerSample = BytesPerSampleOf(bitsPerSample);
    sampleRate = static_cast<uint32_t>(rate);
    dataOffset = static_cast<uint32_t>(start);
    dataBytes = static_cast<uint32_t>(held);
    return file.Seek(0, SeekOrigin::Begin) == 0 ? 1 : 0;
}

uint32_t CWaveFile::Frames() const
{
    // In 64 bits: a header's channel count and width may be anything.
    const uint64_t frameBytes = static_cast<uint64_t>(channels) * bytesPerSample;
    return frameBytes == 0 ? 0 : static_cast<uint32_t>(dataBytes / frameBytes);
}

template <typename Sample>
int32_t CWaveFile::Read(Sample* dst, uint32_t frame, uint32_t count, int32_t readChannel,
                        WaveDataFormat directFormat, ConvertTarget target)
{
    if (readChannel == -1)
        readChannel = channel;
    // A reader that holds no file has nothing to read, also when its path
    // names a file that could be opened now.
    if (!loaded)
        return -1;
    if (!stream.IsOpen() && !Reopen())
        return -1;
    // The result is a signed 32-bit count.
    count = std::min<uint32_t>(count, INT32_MAX);
    // Silence comes before the end test: a silent reader gives count zeros
    // even past the end of its data.
    if (!audible) {
        std::fill_n(dst, count, Sample{});
        return static_cast<int32_t>(count);
    }
    if (readChannel < 0 || static_cast<uint32_t>(readChannel) >= channels)
        return 0;
    const uint32_t frames = Frames();
    if (frame >= frames)
        return 0;
    count = std::min(count, frames - frame);

    // Within the data: the frame lies below Frames().
    const uint64_t pos = dataOffset + (static_cast<uint64_t>(frame) * channels + static_cast<uint32_t>(readChannel)) *
                                          bytesPerSample;
    if (pos != filePos) {
        if (stream.Seek(static_cast<int64_t>(pos), SeekOrigin::Begin) != static_cast<int64_t>(pos)) {
            filePos = kUnknownPos;
            return 0;
        }
        filePos = pos;
    }

    if (kLittleEndianHost && format == directFormat && bytesPerSample == sizeof(Sample) && channels == 1) {
        const int64_t got = stream.Read(dst, static_cast<int64_t>(count) * bytesPerSample);
        if (got < 0) {
            filePos = kUnknownPos;
            return 0;
        }
        filePos += static_cast<uint64_t>(got);
        const auto delivered = static_cast<int32_t>(got / bytesPerSample);
        if constexpr (std::is_same_v<Sample, float>) {
            for (int32_t i = 0; i < delivered; ++i)
                if (std::isnan(dst[i]))
                    dst[i] = 0.0f;
        }
        return delivered;
    }
    return Convert(dst, count, target);
}

int32_t CWaveFile::Read16(int16_t* dst, uint32_t frame, uint32_t count, int32_t readChannel)
{
    return Read(dst, frame, count, readChannel, WaveDataFormat::PcmLittleEndian, Target16);
}

int32_t CWaveFile::Read32(int32_t* dst, uint32_t frame, uint32_t count, int32_t readChannel)
{
    return Read(dst, frame, count, readChannel, WaveDataFormat::PcmLittleEndian, Target32);
}

int32_t CWaveFile::ReadFloat(float* dst, uint32_t frame, uint32_t count, int32_t readChannel)
{
    return Read(dst, frame, count, readChannel, WaveDataFormat::IeeeFloat, TargetFloat);
}

int32_t CWaveFile::Convert(void* dst, uint32_t count, ConvertTarget target)
{
    uint8_t* buffer = nullptr;
    size_t bufferBytes = 0;
    if (format == WaveDataFormat::IeeeFloat) {
        if (bytesPerSample != 4)
            return 0;
        buffer = convertBufferFloat;
        bufferBytes = sizeof convertBufferFloat;
    } else if (bytesPerSample == 2) {
        buffer = convertBuffer16;
        bufferBytes = sizeof convertBuffer16;
    } else if (bytesPerSample == 3) {
        buffer = convertBuffer24;
        bufferBytes = sizeof convertBuffer24;
    } else if (bytesPerSample == 4) {
        buffer = convertBuffer32;
        bufferBytes = sizeof convertBuffer32;
    } else {
        return 0;  // the parsers refuse every other width
    }
    const uint32_t width = bytesPerSample;
    const uint64_t bufferSamples = bufferBytes / width;
    const uint64_t step = channels;

    uint32_t written = 0;
    uint64_t skip = 0;  // samples of other channels still to step over
    while (written < count) {
        // The interleaved samples the rest of the request spans, at most a
        // buffer full; the buffer keeps nothing from one call to the next.
        const uint64_t want = std::min((count - written) * step + skip, bufferSamples);
        const int64_t got = stream.Read(buffer, static_cast<int64_t>(want * width));
        if (got < 0) {
            filePos = kUnknownPos;
            return static_cast<int32_t>(written);
        }
        filePos += static_cast<uint64_t>(got);
        const uint64_t n = static_cast<uint64_t>(got) / width;
        if (n == 0)
            return static_cast<int32_t>(written);
        if (format == WaveDataFormat::PcmBigEndian) {
            for (uint64_t k = 0; k < n; ++k) {
                uint8_t* sample = buffer + k * width;
                if (width == 2)
                    Swap16(sample);
                else if (width == 3)
                    Swap24(sample);
                else
                    Swap32(sample);
            }
        }
        uint64_t next;
        if (format == WaveDataFormat::IeeeFloat)
            next = GatherTo<FloatSource>(target, buffer, skip, n, step, dst, written, count);
        else if (width == 2)
            next = GatherTo<Int16Source>(target, buffer, skip, n, step, dst, written, count);
        else if (width == 3)
            next = GatherTo<Int24Source>(target, buffer, skip, n, step, dst, written, count);
        else
            next = GatherTo<Int32Source>(target, buffer, skip, n, step, dst, written, count);
        skip = next > n ? next - n : 0;
    }
    return static_cast<int32_t>(written);
}

void CWaveFile::Swap16(uint8_t* value) { std::swap(value[0], value[1]); }

void CWaveFile::Swap24(uint8_t* value) { std::swap(value[0], value[2]); }

void CWaveFile::Swap32(uint8_t* value)
{
    std::swap(value[0], value[3]);
    std::swap(value[1], value[2]);
}

void CWaveFile::SetMute(int32_t mute)
{
    muted = mute;
    savedAudible = audible;
    audible = mute == 0 ? 1 : 0;
}

void CWaveFile::SetSoloSilenced(int32_t silenced)
{
    soloSilenced = silenced;
    if (silenced == 1) {
        savedAudible = audible;
        audible = 0;
    } else if (silenced == 0 && muted == 0) {
        savedAudible = audible;
        audible = 1;
    }
}

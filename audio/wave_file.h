// One audio file of a project (a mono source or the destination): its
// format, the channel to read, and the channel's preview state.
#pragma once

#include "platform/chunk_file.h"

#include <cstdint>
#include <string>

// Index of one of a project's seven files, the order of every array of
// readers, of the player's routing and of the engine's inputs.
enum ChannelSlot : int32_t {
    SlotLeftFront = 0,
    SlotRightFront = 1,
    SlotLeftSurround = 2,
    SlotRightSurround = 3,
    SlotCenter = 4,
    SlotLfe = 5,
    SlotDestination = 6,
};
inline constexpr int kChannelSlotCount = 7;

enum class WaveDataFormat : int32_t {
    PcmLittleEndian = 0,  // WAV format tag 1
    PcmBigEndian = 1,     // AIFF
    IeeeFloat = 2,        // WAV format tag 3, 4-byte single precision
};

enum class WaveOpenResult : int32_t {
    Opened = 0,           // opened, or prepared as a new output
    NotOpened = 1,        // no such file, not a file we accept, folder not created, no mode
    SourceNotMono = 2,
    OutputNotStereo = 3,
};

// The standard conversion of an IEEE 754 80-bit extended value (10 bytes,
// big-endian, as AIFF stores its sample rate).
double Extended80ToDouble(const uint8_t bytes[10]);

// Reads WAV (integer PCM, IEEE float) and AIFF files and delivers any one
// channel, from any frame, as 16-bit, 32-bit or float samples.
//
// Not thread-safe: a reader's stream and file position and the conversion
// buffers that all readers share must never be used by two reads at once.
class CWaveFile {
public:
    CWaveFile() = default;
    virtual ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // A source: bOutput false, bRead true. The destination for preview:
    // true, true. The destination before an encode: true, false (checks the
    // folder of the file it reaches through any links, offers to create it,
    // and that the file can be opened as the engine opens it: an existing
    // regular file this process may read and write, or a new one its folder
    // lets it create; nothing is created, truncated or changed). Whatever
    // fails leaves the reader closed and not loaded.
    WaveOpenResult Open(const std::string& filePath, bool bOutput, bool bRead);
    void Close();

    // Up to count samples of one channel from frame on, into dst (room for
    // count samples). channel -1 takes the reader's channel. Returns the
    // samples written: count zeros when the reader is not audible, 0 at or
    // past the end of the data, -1 when there is no file to read.
    int32_t Read16(int16_t* dst, uint32_t frame, uint32_t count, int32_t readChannel = -1);
    int32_t Read32(int32_t* dst, uint32_t frame, uint32_t count, int32_t readChannel = -1);  // left-justified
    int32_t ReadFloat(float* dst, uint32_t frame, uint32_t count, int32_t readChannel = -1);  // full scale 1.0

    uint32_t DataBytes() const { return dataBytes; }
    uint32_t Frames() const;
    uint32_t BytesPerSample() const { return bytesPerSample; }
    uint32_t SampleRate() const { return sampleRate; }
    uint32_t Channels() const { return channels; }
    std::string GetPath() const { return path; }
    // True when this reader holds a file and it is the file that otherPath
    // names, under any spelling, through a symbolic or a hard link.
    bool IsSameFile(const std::string& otherPath) const;

    void SetMute(int32_t mute);
    int32_t IsMuted() const { return muted; }
    void SetSoloSilenced(int32_t silenced);

    // Reverse the byte order of one value in place.
    static void Swap16(uint8_t* value);
    static void Swap24(uint8_t* value);
    static void Swap32(uint8_t* value);

    WaveDataFormat format = WaveDataFormat::PcmLittleEndian;
    uint32_t dataOffset = 0;      // byte offset of the first sample in the file
    uint32_t dataBytes = 0;       // bytes of sample data the file holds
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;   // as the file header states it
    uint32_t bytesPerSample = 0;  // ((bitsPerSample - 1) >> 3) + 1, unsigned
    uint32_t channels = 0;
    int32_t channel = 0;          // the channel a read with channel -1 takes
    uint64_t filePos = 0;         // stream position as this reader last left it
    int32_t audible = 1;          // 0: reads deliver zeros
    int32_t savedAudible = 1;     // audible before its last change by mute or solo
    int32_t muted = 0;
    int32_t soloSilenced = 0;     // another channel's Solo silences this one
    int32_t loaded = 0;           // a file was parsed or an output prepared
    int32_t enabled = 0;          // written by the main form
    std::string path;

private:
    enum ConvertTarget { Target16 = 0, Target32 = 1, TargetFloat = 2 };

    template <typename Sample>
    int32_t Read(Sample* dst, uint32_t frame, uint32_t count, int32_t readChannel,
                 WaveDataFormat directFormat, ConvertTarget target);

    bool Reopen();
    void CloseFile();
    WaveOpenResult PrepareOutput();
    int ParseWav(ChunkFile& file);
    int ParseAiff(ChunkFile& file);
    int32_t Convert(void* dst, uint32_t count, ConvertTarget target);

    ChunkFile stream;
};

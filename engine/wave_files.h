// CStereo, the engine's wave-file class. As the output writer it creates a
// raw or WAV file and writes each frame's stream words as 16-bit values in
// either byte order; as the base of every engine input it defines the two
// operations through which the engine opens and reads its inputs, and
// implements them for WAV files (integer PCM and IEEE float).
#pragma once

#include "platform/chunk_file.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CStereo {
public:
    CStereo() = default;
    // Virtual because the engine owns its inputs through this base type.
    virtual ~CStereo();
    CStereo(const CStereo&) = delete;
    CStereo& operator=(const CStereo&) = delete;

    // Opens an input by name and returns its sample rate in Hz; sets
    // `channels` and `bitsPerSample` and makes room for `channels` buffers.
    virtual int Open(const char* name);
    // Puts the next count samples of each attached channel into its buffer
    // at 24-bit scale; throws at the end of the input.
    //
    // The WAV input completes its last frame with silence and goes on with
    // silence until the filter bank's delay has passed, so that every sample
    // of the file reaches the stream. The run ends (the text
    // kEndOfInputText is thrown) at the first read of the first frame that
    // begins after every WAV input read in the run has delivered all of its
    // samples and that silence, whatever the order in which the inputs are
    // read; shorter sources meanwhile deliver silence.
    virtual void Read(int count);

    // True when this input was opened from the file that path names (under
    // any spelling, through a link or a hard link).
    bool IsSameFile(const char* path) const;

    // Attaches the buffer as the next channel: 1, or 0 when all channels
    // already have one.
    int AddChannel(int32_t* buffer);

    // Open the output for the stream, creating it when it is missing. An
    // existing file keeps its contents until the first frame is written (or
    // the output is closed without one): only then is it emptied and, for
    // CreateWave, given its WAV header.
    void CreateRaw(const char* path, int rate, int channelCount, int bits);
    void CreateWave(const char* path, int rate, int channelCount, int bits);
    // Writes count sample frames, low byte first.
    void WriteIntel(int count);
    // Writes count sample frames, high byte first; compact writes only the
    // first byteCount bytes.
    void WriteMotorola(int count, int byteCount, int compact);
    // Both writes hand the frame to the system at once and then, in a WAV
    // output, patch the header's sizes, so that the file is complete after
    // every frame. Flushes and closes the output. Every write, seek, flush
    // and the close are checked: a failure is the engine's box
    // "ERROR: write fail in CSTereo.", never a cut file reported as done.
    void CloseOutput();

    int BitsPerSample() const { return bitsPerSample; }

    FILE* file = nullptr;
    uint16_t channels = 0;
    uint16_t blockAlign = 0;
    uint16_t formatTag = 0;
    uint16_t bitsPerSample = 0;
    uint32_t bytesPerSecond = 0;
    uint32_t riffSize = 0;
    uint32_t dataSize = 0;
    uint32_t fmtSize = 0;
    int32_t sampleRate = 0;
    int32_t buffersAdded = 0;
    std::vector<int32_t*> buffers;

protected:
    void MakeBufferList(int count);

private:
    // How the WAV input's samples are stored.
    enum class SampleCoding { Integer, Float };

    void Create(const char* path, int rate, int channelCount, int bits);
    void StartOutput();
    void FormatFrames(int count, bool bigEndian);
    void WriteBytes(const uint8_t* data, size_t bytes);
    void PatchWaveHeader();
    [[noreturn]] static void WriteFailed();
    void ReadFormat(const char* name, const ChunkInfo& fmt);
    void DecodeFrames(const uint8_t* bytes, int frames);
    bool Finished() const;

    std::vector<uint8_t> byteBuffer_;  // one frame's bytes, reused
    bool waveHeader_ = false;          // the output starts with a WAV header
    uint8_t header_[44] = {};          // that header as created
    bool started_ = true;              // the output was emptied for the stream

    // The WAV input.
    ChunkFile source_;
    SampleCoding coding_ = SampleCoding::Integer;
    int sampleBytes_ = 0;              // bytes of one sample's container
    int64_t framesLeft_ = 0;           // sample frames of the data not read yet
    int64_t silenceLeft_ = 0;          // samples of silence still due after the data
    bool registered_ = false;          // among the inputs that decide the end
    int64_t reads_ = 0;                // reads of this input, one per frame
    std::optional<FileIdentity> sourceIdentity_;  // the file opened, for IsSameFile
};

// How the engine makes its inputs. The host sets the factory: the command-line
// encoder uses plain CStereo WAV inputs, the application its channel readers.
using EngineInputFactory = std::function<std::unique_ptr<CStereo>()>;
void SetEngineInputFactory(EngineInputFactory factory);
std::unique_ptr<CStereo> MakeEngineInput();

// CStereo, the engine's wave-file class. As the output writer it creates a
// raw or WAV file and writes each frame's stream words as 16-bit values in
// either byte order; as the base of every engine input it defines the two
// operations through which the engine opens and reads its inputs, and
// implements them for PCM WAV files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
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
    virtual void Read(int count);

    // Attaches the buffer as the next channel: 1, or 0 when all channels
    // already have one.
    int AddChannel(int32_t* buffer);

    void CreateRaw(const char* path, int rate, int channelCount, int bits);
    void CreateWave(const char* path, int rate, int channelCount, int bits);
    // Writes count sample frames, low byte first, and keeps the WAV header's
    // sizes correct after every call.
    void WriteIntel(int count);
    // Writes count sample frames, high byte first; compact writes only the
    // first byteCount bytes.
    void WriteMotorola(int count, int byteCount, int compact);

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
    void Create(const char* path, int rate, int channelCount, int bits);
    void FormatFrames(int count, bool bigEndian);
    void WriteBytes(const uint8_t* data, size_t bytes);

    std::vector<uint8_t> byteBuffer_;  // one frame's bytes, reused
};

// How the engine makes its inputs. The host sets the factory: the command-line
// encoder uses plain CStereo WAV inputs, the application its channel readers.
using EngineInputFactory = std::function<std::unique_ptr<CStereo>()>;
void SetEngineInputFactory(EngineInputFactory factory);
std::unique_ptr<CStereo> MakeEngineInput();

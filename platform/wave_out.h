// Wave-out devices: stereo PCM playback through buffers that the caller
// queues and the device hands back, one done notification per buffer,
// delivered to a message-loop thread of the caller's.
//
// Every call returns a result code (WaveOutResult); 0 is success. A device is
// opened by its id, 0 to DeviceCount() - 1, in the order of DeviceCount's
// last listing. An open device plays only after Restart: buffers queued
// before it wait, so that several devices can be filled first and then
// started one after the other, together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class MessageLoopThread;

using WaveOutResult = int32_t;

inline constexpr WaveOutResult kWaveOutOk = 0;
inline constexpr WaveOutResult kWaveOutError = 1;           // unspecified failure
inline constexpr WaveOutResult kWaveOutBadDeviceId = 2;     // no device of that id
inline constexpr WaveOutResult kWaveOutAllocated = 4;       // the device is in use
inline constexpr WaveOutResult kWaveOutInvalidHandle = 5;
inline constexpr WaveOutResult kWaveOutNoMemory = 7;
inline constexpr WaveOutResult kWaveOutInvalidParameter = 11;
inline constexpr WaveOutResult kWaveOutBadFormat = 32;      // format refused by the device
inline constexpr WaveOutResult kWaveOutStillPlaying = 33;   // buffers are still queued
inline constexpr WaveOutResult kWaveOutUnprepared = 34;     // the buffer was not prepared

inline constexpr uint16_t kWaveFormatPcm = 0x0001;
// Pass-through of an encoded stream over S/PDIF: 16-bit stereo frames that
// carry the stream, played unchanged with the non-audio bit set.
inline constexpr uint16_t kWaveFormatSpdifPassThrough = 0x0092;

struct WaveFormat {
    uint16_t formatTag = kWaveFormatPcm;
    uint16_t channels = 2;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;  // blockAlign * samplesPerSecond
    uint16_t blockAlign = 0;             // bitsPerSample * channels / 8
    uint16_t bitsPerSample = 0;
};

// One buffer of interleaved frames. The caller owns the memory and the
// header; between Write and its done notification the device owns both.
struct WaveBuffer {
    uint8_t* data = nullptr;
    uint32_t length = 0;  // bytes, a whole number of frames
    uint64_t user = 0;    // the caller's word, returned with the notification
    uint32_t flags = 0;   // kWaveBuffer* below, kept by the device
    // Kept by the device while the buffer is queued, so that queueing needs
    // no memory of its own: the next buffer in the queue and the user word
    // as it was queued.
    WaveBuffer* next = nullptr;
    uint64_t queuedUser = 0;
};

inline constexpr uint32_t kWaveBufferDone = 0x01;      // handed back
inline constexpr uint32_t kWaveBufferPrepared = 0x02;
inline constexpr uint32_t kWaveBufferQueued = 0x10;

// An open device, as Open gives it; each backend derives its own.
struct WaveOutDevice {
    virtual ~WaveOutDevice() = default;
};
using WaveOutHandle = WaveOutDevice*;

// The notification that a buffer was handed back (played, or returned by
// Reset): ThreadMessage.id. first is the WaveOutHandle, second the
// WaveBuffer*, third the buffer's user word as it was when the buffer was
// queued, so that a notification still waiting in the queue when the buffer
// has been queued again is told apart from the new one.
inline constexpr uint32_t kWaveOutDoneMessage = 0x3BD;

class WaveOut {
public:
    virtual ~WaveOut() = default;

    // Lists the devices again and returns how many there are.
    virtual uint32_t DeviceCount() = 0;
    // The name of device id in the last listing: stable from run to run, the
    // value that settings store.
    virtual WaveOutResult DeviceName(uint32_t id, std::string& name) = 0;

    // Opens device id with a format; done notifications go to callbackThread.
    // kWaveOutAllocated when the device is in use, kWaveOutBadFormat when it
    // refuses the format (rate, width, channels, or pass-through).
    virtual WaveOutResult Open(WaveOutHandle& handle, uint32_t id, const WaveFormat& format,
                               MessageLoopThread& callbackThread) = 0;
    // Hands back every queued buffer (Reset first); kWaveOutStillPlaying
    // while buffers are queued.
    virtual WaveOutResult Close(WaveOutHandle handle) = 0;

    virtual WaveOutResult Prepare(WaveOutHandle handle, WaveBuffer& buffer) = 0;
    virtual WaveOutResult Unprepare(WaveOutHandle handle, WaveBuffer& buffer) = 0;
    // Queues a prepared buffer behind the others.
    virtual WaveOutResult Write(WaveOutHandle handle, WaveBuffer& buffer) = 0;

    // Pause holds the play where it is; Restart starts or resumes it.
    virtual WaveOutResult Pause(WaveOutHandle handle) = 0;
    virtual WaveOutResult Restart(WaveOutHandle handle) = 0;
    // Stops at once and hands every queued buffer back as done, in queue
    // order; the position returns to 0 and the device waits for Restart.
    virtual WaveOutResult Reset(WaveOutHandle handle) = 0;

    // Frames played since the open or the last Reset.
    virtual WaveOutResult Position(WaveOutHandle handle, uint32_t& frames) = 0;

    // Zero-filled memory for a device's buffers, or null when it cannot be
    // had.
    virtual std::unique_ptr<uint8_t[]> AllocateBuffers(size_t bytes);
};

// The wave-out devices of the machine, through ALSA (link platform_alsa).
// The devices are the PCMs ALSA's name hints list for playback, "default"
// first.
std::unique_ptr<WaveOut> CreateAlsaWaveOut();

// The preview player: plays the six sources through up to three stereo
// wave-out devices (one per channel pair, pairs merged onto one device when
// they share it), or the encoded destination on the Preview device; starts
// the devices together and reports the play position. Its callback thread
// refills each buffer a device hands back until the device has no data left.
//
// Every operation but the refill runs on the user-interface thread. One lock
// keeps the refill apart from everything that resets, rebuilds or prefills
// the devices; each play (and each reconfiguration) has a number of its own,
// carried by every buffer it queues, so that a notification left over from an
// earlier play or from deleted devices changes nothing.
#pragma once

#include "audio/playback_device.h"
#include "audio/wave_file.h"
#include "platform/message_thread.h"
#include "platform/profile.h"
#include "platform/wave_out.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CWavePlayer;

// The message-loop thread that receives the devices' buffer-done
// notifications and hands them to the player's refill.
class CWaveCallbackThread : public MessageLoopThread {
public:
    explicit CWaveCallbackThread(CWavePlayer& player) : player_(player) {}
    ~CWaveCallbackThread() override { Stop(); }

protected:
    bool InitInstance() override { return true; }
    bool PreTranslateMessage(const ThreadMessage& message) override;

private:
    CWavePlayer& player_;
};

class CWavePlayer {
public:
    // Device slots: 0 Lf/Rf, 1 Ls/Rs, 2 Center/LFE, 3 Preview.
    static constexpr int kSlotCount = 4;
    static constexpr int kBuffersPerDevice = 4;
    static constexpr uint32_t kBufferFrames = 4096;
    // The name of the settings "DEVICE1" to "DEVICE4" that means no device.
    static constexpr const char* kNoDevice = "None";

    // Starts the callback thread (when it cannot start, every Play fails).
    // The profile keeps "DEVICE1" to "DEVICE4" and "BITLENGTH" (section
    // "OPTIONS").
    CWavePlayer(WaveOut& waveOut, Profile& profile);
    // Ends the callback thread, closes every device and stores "BITLENGTH".
    ~CWavePlayer();
    CWavePlayer(const CWavePlayer&) = delete;
    CWavePlayer& operator=(const CWavePlayer&) = delete;

    // Reads the device names and the playback width from the profile; does
    // not reconfigure.
    void LoadConfig();
    // Rebuilds the devices from the names and the preview mode and opens
    // them; 1 when configured, 0 when not (the reasons have been shown).
    int32_t Configure();

    int32_t HasPreviewDevice() const;
    int32_t HasSourceDevice() const;

    // Plays the readers (the main form's seven, in ChannelSlot order) from
    // startSeconds: the sources, or in preview mode the destination. 1 when
    // the devices were started, 0 when they could not be configured or the
    // callback thread does not run (the reason has been shown).
    int32_t Play(CWaveFile* const readers[kChannelSlotCount], uint32_t startSeconds);
    int32_t Play(const std::array<CWaveFile*, kChannelSlotCount>& readers, uint32_t startSeconds)
    {
        return Play(readers.data(), startSeconds);
    }
    // Stops every device at once; what is still queued is not heard.
    void Stop();

    // Frames from the start of the material to what has been played.
    uint32_t ElapsedSamples();
    // 1 when no open device has data left to mix (up to four buffers before
    // the sound ends).
    int32_t AllFinished();

    // Switches between the sources (0) and the destination (1), and
    // reconfigures.
    void SetPreview(int32_t flag);
    int32_t IsPreview() const { return previewMode; }

    // 0 not configured; 1 one device for all channels (or the Preview
    // device); 2 two devices; 3 one device per configured pair.
    int32_t Mode() const { return mode; }
    // Playback bits per sample of the source mode, 16 or 32.
    int32_t BitLength() const { return bitLength; }

    // Frames per second; the main form writes it whenever the chosen rate
    // changes.
    uint32_t sampleRate = 0;

private:
    friend class CWaveCallbackThread;

    // The lock as the user-interface thread takes it. The boxes reported
    // while it is held are shown once it is released: a modal box runs an
    // event loop, and neither the callback thread nor a handler that the
    // loop runs (a timer that stops the play) may wait for the lock
    // meanwhile.
    class UiLock {
    public:
        explicit UiLock(CWavePlayer& player);
        ~UiLock();
        UiLock(const UiLock&) = delete;
        UiLock& operator=(const UiLock&) = delete;

    private:
        CWavePlayer& player_;
        std::unique_lock<std::mutex> lock_;
    };
    // Under the UiLock: a message box, shown when the lock is released.
    void Report(std::string text);

    int32_t ConfigureLocked();
    void BuildDevices();
    PlaybackDevice& MakeDevice(int slot, int setting);
    int32_t OpenAll(bool& formatRefused);
    int32_t PrepareBuffers(int slot, uint32_t bytes, uint32_t deviceId);
    void CloseDevices();
    void CloseAll();
    void BindSources(CWaveFile* const readers[kChannelSlotCount]);
    // Calls control on every open device; a failure shows failure (a pattern
    // of the slot and the result).
    void ControlAll(WaveOutResult (WaveOut::*control)(WaveOutHandle), const char* failure);
    void PauseAll();
    void WriteAll();
    void RestartAll();
    bool NeedsConfigure() const;
    // 16 in preview mode (the destination plays at 16 bits whatever its
    // width), else bitLength.
    uint32_t PlaybackBits() const { return previewMode ? 16u : static_cast<uint32_t>(bitLength); }
    int32_t MixBuffer(PlaybackDevice& device, WaveBuffer& buffer);
    // The refill, on the callback thread; false for messages it leaves.
    bool Refill(const ThreadMessage& message);

    WaveOut& waveOut_;
    Profile& profile_;

    WaveOutHandle waveOuts[kSlotCount] = {};
    uint32_t bufferBytes = 0;
    std::unique_ptr<uint8_t[]> blocks[kSlotCount];
    WaveBuffer headers[kSlotCount][kBuffersPerDevice] = {};
    std::unique_ptr<PlaybackDevice> devices[kSlotCount];
    int deviceSettings[kSlotCount] = {};  // the setting each slot's device was built from
    int32_t mode = 0;
    int32_t bitLength = 16;
    WaveFormat waveFormat;
    uint32_t elapsedBase = 0;
    uint32_t lastElapsed = 0;  // ElapsedSamples' last good answer
    std::string deviceNames[kSlotCount] = {kNoDevice, kNoDevice, kNoDevice, kNoDevice};
    int32_t previewMode = 0;
    uint64_t playNumber = 0;

    std::mutex lock_;
    std::vector<std::string> pendingBoxes_;
    CWaveCallbackThread callbackThread;
};

// The application's player: set once the application has created it, cleared
// before the application destroys it; null outside that time.
extern CWavePlayer* theWavePlayer;

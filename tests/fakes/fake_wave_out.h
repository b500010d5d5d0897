// A wave-out backend for tests: a list of named devices whose queued buffers
// complete only when the test says so, and which keeps what each open device
// played, every call it received, and the results it was told to give.
#pragma once

#include "platform/message_thread.h"
#include "platform/wave_out.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeWaveOut : public WaveOut {
public:
    struct DeviceSpec {
        std::string name;
        WaveOutResult capsResult = kWaveOutOk;  // DeviceName's answer
        WaveOutResult openResult = kWaveOutOk;  // given by every open, when not 0
        bool supports32 = true;                 // 32-bit PCM accepted
        bool passThrough = false;               // the S/PDIF tag accepted
    };

    // One open of a device; kept after it is closed.
    struct Device : WaveOutDevice {
        std::string name;
        uint32_t id = 0;
        WaveFormat format;
        bool closed = false;
        bool playing = false;
        std::deque<WaveBuffer*> queue;
        std::deque<uint64_t> queuedUsers;
        std::vector<uint8_t> played;  // bytes of every completed buffer, in order
        uint32_t position = 0;         // frames completed since the open or last reset
        std::vector<std::string> calls;  // "pause", "write", "restart", "reset", "close"
        WaveOutResult pauseResult = kWaveOutOk;
        WaveOutResult restartResult = kWaveOutOk;
        WaveOutResult resetResult = kWaveOutOk;
        WaveOutResult positionResult = kWaveOutOk;
        WaveOutResult writeResult = kWaveOutOk;  // given by every write, when not 0
    };

    explicit FakeWaveOut(std::vector<DeviceSpec> specs = {});

    // Changes what the fake offers (between opens).
    void SetDevices(std::vector<DeviceSpec> specs);
    bool failAllocation = false;

    uint32_t DeviceCount() override;
    WaveOutResult DeviceName(uint32_t id, std::string& name) override;
    WaveOutResult Open(WaveOutHandle& handle, uint32_t id, const WaveFormat& format,
                       MessageLoopThread& callbackThread) override;
    WaveOutResult Close(WaveOutHandle handle) override;
    WaveOutResult Prepare(WaveOutHandle handle, WaveBuffer& buffer) override;
    WaveOutResult Unprepare(WaveOutHandle handle, WaveBuffer& buffer) override;
    WaveOutResult Write(WaveOutHandle handle, WaveBuffer& buffer) override;
    WaveOutResult Pause(WaveOutHandle handle) override;
    WaveOutResult Restart(WaveOutHandle handle) override;
    WaveOutResult Reset(WaveOutHandle handle) override;
    WaveOutResult Position(WaveOutHandle handle, uint32_t& frames) override;
    std::unique_ptr<uint8_t[]> AllocateBuffers(size_t bytes) override;

    // The open device of that name (the latest open), or null.
    Device* OpenDevice(const std::string& name);
    // Every open so far, in order, closed ones included.
    std::vector<Device*> Opens();
    // Every open attempt: name, format tag and bits, whatever its result.
    struct Attempt {
        std::string name;
        uint16_t formatTag;
        uint16_t bits;
        WaveOutResult result;
    };
    std::vector<Attempt> Attempts();

    // Completes up to count buffers at the front of the open device's queue:
    // their bytes join what it played and their notifications are posted.
    // Returns how many were completed.
    int Complete(const std::string& name, int count = 1);
    // Waits until the device's queue holds at least count buffers.
    bool WaitForQueued(const std::string& name, size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
    size_t Queued(const std::string& name);
    // Waits until every notification posted so far has been handled by the
    // threads the devices were opened with (while those threads exist).
    void WaitForCallbacks();
    // Every pause, write, restart, reset and close of every device, in call
    // order, as "name:call".
    std::vector<std::string> Log();

    // Runs fn with the fake's lock held, for tests that read a device.
    template <typename Fn>
    auto Inspect(Fn fn)
    {
        std::lock_guard lock(mutex_);
        return fn();
    }

private:
    Device* Find(WaveOutHandle handle);  // under the lock; null when closed or unknown
    Device* LatestOpen(const std::string& name);  // under the lock
    void HandBack(Device& device);       // under the lock
    void Record(Device& device, const char* call);  // under the lock
    // Pause, Restart, Reset: records the call, gives the scripted result or
    // applies the change.
    template <typename Fn>
    WaveOutResult Control(WaveOutHandle handle, const char* call, WaveOutResult Device::*result, Fn apply);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DeviceSpec> specs_;
    std::vector<std::unique_ptr<Device>> opens_;
    std::vector<Attempt> attempts_;
    std::vector<MessageLoopThread*> callbacks_;  // by open, parallel to opens_
    std::vector<std::string> log_;
};

/*
 * Simulates playback without a sound card or a clock. Write queues a prepared buffer on an open
 * device, and the buffer stays there until the test calls Complete or the player calls Reset; both
 * return it through HandBack, which posts the done message to the thread given to Open. Device
 * lists, queues and logs are shared between the test and the player's threads under one mutex,
 * which the private helpers expect to be held already. Closed devices stay in the list, so a test
 * can still examine what they played.
 */
#include "tests/fakes/fake_wave_out.h"

#include <algorithm>

FakeWaveOut::FakeWaveOut(std::vector<DeviceSpec> specs) : specs_(std::move(specs)) {}

// Devices already open keep their own copy of name and format, so they are unaffected; later ids
// index the new list.
void FakeWaveOut::SetDevices(std::vector<DeviceSpec> specs)
{
    std::lock_guard lock(mutex_);
    specs_ = std::move(specs);
}

uint32_t FakeWaveOut::DeviceCount()
{
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(specs_.size());
}

// On failure name is left as it was.
WaveOutResult FakeWaveOut::DeviceName(uint32_t id, std::string& name)
{
    std::lock_guard lock(mutex_);
    if (id >= specs_.size())
        return kWaveOutBadDeviceId;
    if (specs_[id].capsResult != kWaveOutOk)
        return specs_[id].capsResult;
    name = specs_[id].name;
    return kWaveOutOk;
}

WaveOutResult FakeWaveOut::Open(WaveOutHandle& handle, uint32_t id, const WaveFormat& format,
                                MessageLoopThread& callbackThread)
{
    std::lock_guard lock(mutex_);
    // Cleared first, so every failed open leaves the caller with a null handle.
    handle = nullptr;
    if (id >= specs_.size())
        return kWaveOutBadDeviceId;
    const DeviceSpec& spec = specs_[id];
    WaveOutResult result = spec.openResult;
    // A scripted failure takes precedence over the format checks. The bit depth rule covers
    // pass-through too: 16 bits pass, 32 need supports32, and 24 give kWaveOutBadFormat.
    if (result == kWaveOutOk) {
        const bool passThrough = format.formatTag == kWaveFormatSpdifPassThrough;
        if (passThrough && !spec.passThrough)
            result = kWaveOutBadFormat;
        else if (format.formatTag != kWaveFormatPcm && !passThrough)
            result = kWaveOutBadFormat;
        else if (format.bitsPerSample != 16 && !(format.bitsPerSample == 32 && spec.supports32))
            result = kWaveOutBadFormat;
    }
    // Recorded before the early return so that refused formats show up too; an id out of range has
    // already returned and is not recorded.
    attempts_.push_back({spec.name, format.formatTag, format.bitsPerSample, result});
    if (result != kWaveOutOk)
        return result;
    auto device = std::make_unique<Device>();
    device->name = spec.name;
    device->id = id;
    device->format = format;
    // The handle is the address of a heap object owned by opens_, so it stays valid when the
    // vector grows.
    handle = device.get();
    opens_.push_back(std::move(device));
    // Must be pushed together with opens_, because HandBack finds the thread by the device's index
    // there.
    callbacks_.push_back(&callbackThread);
    return kWaveOutOk;
}

void FakeWaveOut::Record(Device& device, const char* call)
{
    device.calls.push_back(call);
    log_.push_back(device.name + ":" + call);
}

// Compares addresses without dereferencing the handle, so a null, unknown or already closed one
// just yields null.
FakeWaveOut::Device* FakeWaveOut::Find(WaveOutHandle handle)
{
    for (auto& device : opens_)
        if (device.get() == handle && !device->closed)
            return device.get();
    return nullptr;
}

// The queue must not be empty. The user value is the one saved by Write, so the message carries it
// even if the buffer's field has changed since. The flags are updated before the post, so the
// handler sees the buffer as done and no longer queued.
void FakeWaveOut::HandBack(Device& device)
{
    WaveBuffer* buffer = device.queue.front();
    const uint64_t user = device.queuedUsers.front();
    device.queue.pop_front();
    device.queuedUsers.pop_front();
    buffer->flags = (buffer->flags & ~kWaveBufferQueued) | kWaveBufferDone;
    size_t index = 0;
    while (opens_[index].get() != &device)
        ++index;
    callbacks_[index]->Post({kWaveOutDoneMessage, reinterpret_cast<uintptr_t>(&device),
                             reinterpret_cast<uintptr_t>(buffer), user});
}

WaveOutResult FakeWaveOut::Close(WaveOutHandle handle)
{
    std::lock_guard lock(mutex_);
    Device* device = Find(handle);
    if (!device)
        return kWaveOutInvalidHandle;
    // A refused close is not logged and leaves the device open; Reset or Complete has to empty the
    // queue first.
    if (!device->queue.empty())
        return kWaveOutStillPlaying;
    Record(*device, "close");
    device->closed = true;
    return kWaveOutOk;
}

WaveOutResult FakeWaveOut::Prepare(WaveOutHandle handle, WaveBuffer& buffer)
{
    std::lock_guard lock(mutex_);
    if (!Find(handle))
        return kWaveOutInvalidHandle;
    buffer.flags |= kWaveBufferPrepared;
    return kWaveOutOk;
}

WaveOutResult FakeWaveOut::Unprepare(WaveOutHandle handle, WaveBuffer& buffer)
{
    std::lock_guard lock(mutex_);
    if (!Find(handle))
        return kWaveOutInvalidHandle;
    if (buffer.flags & kWaveBufferQueued)
        return kWaveOutStillPlaying;
    buffer.flags &= ~kWaveBufferPrepared;
    return kWaveOutOk;
}

// The call is logged before any check that can refuse it, so failed writes appear in the log too.
// The queue keeps a pointer to the buffer, which must therefore outlive its time in the queue.
WaveOutResult FakeWaveOut::Write(WaveOutHandle handle, WaveBuffer& buffer)
{
    std::lock_guard lock(mutex_);
    Device* device = Find(handle);
    if (!device)
        return kWaveOutInvalidHandle;
    Record(*device, "write");
    if (device->writeResult != kWaveOutOk)
        return device->writeResult;
    if (!(buffer.flags & kWaveBufferPrepared))
        return kWaveOutUnprepared;
    if (buffer.flags & kWaveBufferQueued)
        return kWaveOutStillPlaying;
    buffer.flags = (buffer.flags & ~kWaveBufferDone) | kWaveBufferQueued;
    device->queue.push_back(&buffer);
    device->queuedUsers.push_back(buffer.user);
    // Wakes WaitForQueued, whose condition depends on the queue size.
    changed_.notify_all();
    return kWaveOutOk;
}

// The member pointer selects which scripted result of the device applies. When that is a failure,
// the call is logged but apply does not run, so a failed reset keeps its queue and position.
template <typename Fn>
WaveOutResult FakeWaveOut::Control(WaveOutHandle handle, const char* call, WaveOutResult Device::*result, Fn apply)
{
    std::lock_guard lock(mutex_);
    Device* device = Find(handle);
    if (!device)
        return kWaveOutInvalidHandle;
    Record(*device, call);
    if (device->*result != kWaveOutOk)
        return device->*result;
    apply(*device);
    return kWaveOutOk;
}

WaveOutResult FakeWaveOut::Pause(WaveOutHandle handle)
{
    return Control(handle, "pause", &Device::pauseResult, [](Device& device) { device.playing = false; });
}

WaveOutResult FakeWaveOut::Restart(WaveOutHandle handle)
{
    return Control(handle, "restart", &Device::restartResult, [](Device& device) { device.playing = true; });
}

WaveOutResult FakeWaveOut::Reset(WaveOutHandle handle)
{
    // Buffers returned here add nothing to played or position: with three queued, three done
    // messages are posted in queue order and played is unchanged.
    return Control(handle, "reset", &Device::resetResult, [this](Device& device) {
        device.playing = false;
        device.position = 0;
        while (!device.queue.empty())
            HandBack(device);
    });
}

WaveOutResult FakeWaveOut::Position(WaveOutHandle handle, uint32_t& frames)
{
    std::lock_guard lock(mutex_);
    Device* device = Find(handle);
    if (!device)
        return kWaveOutInvalidHandle;
    if (device->positionResult != kWaveOutOk)
        return device->positionResult;
    frames = device->position;
    return kWaveOutOk;
}

std::unique_ptr<uint8_t[]> FakeWaveOut::AllocateBuffers(size_t bytes)
{
    if (failAllocation)
        return nullptr;
    return WaveOut::AllocateBuffers(bytes);
}

// Searches from the newest open backwards, so a reopened device is found instead of its closed
// predecessor.
FakeWaveOut::Device* FakeWaveOut::LatestOpen(const std::string& name)
{
    for (auto it = opens_.rbegin(); it != opens_.rend(); ++it)
        if ((*it)->name == name && !(*it)->closed)
            return it->get();
    return nullptr;
}

FakeWaveOut::Device* FakeWaveOut::OpenDevice(const std::string& name)
{
    std::lock_guard lock(mutex_);
    return LatestOpen(name);
}

std::vector<FakeWaveOut::Device*> FakeWaveOut::Opens()
{
    std::lock_guard lock(mutex_);
    std::vector<Device*> all;
    for (auto& device : opens_)
        all.push_back(device.get());
    return all;
}

std::vector<FakeWaveOut::Attempt> FakeWaveOut::Attempts()
{
    std::lock_guard lock(mutex_);
    return attempts_;
}

// Works whether or not the device is playing, and stops when the queue runs out: count 5 with two
// queued returns 2.
int FakeWaveOut::Complete(const std::string& name, int count)
{
    std::lock_guard lock(mutex_);
    Device* device = LatestOpen(name);
    if (!device)
        return 0;
    int completed = 0;
    for (; completed < count && !device->queue.empty(); ++completed) {
        const WaveBuffer* buffer = device->queue.front();
        // Copied before HandBack, since its message lets the owner refill the buffer. A 400-byte
        // buffer with blockAlign 4 advances position by 100 frames.
        device->played.insert(device->played.end(), buffer->data, buffer->data + buffer->length);
        device->position += buffer->length / device->format.blockAlign;
        HandBack(*device);
    }
    return completed;
}

bool FakeWaveOut::WaitForQueued(const std::string& name, size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The device is looked up again on each wake, so the wait may begin before it is opened. The
    // result is false if the timeout passes first.
    return changed_.wait_for(lock, timeout, [&] {
        Device* device = LatestOpen(name);
        return device && device->queue.size() >= count;
    });
}

size_t FakeWaveOut::Queued(const std::string& name)
{
    std::lock_guard lock(mutex_);
    Device* device = LatestOpen(name);
    return device ? device->queue.size() : 0;
}

void FakeWaveOut::WaitForCallbacks()
{
    // The list is copied so that the wait runs without the lock; a handler that calls back into
    // this object would otherwise block on it.
    std::vector<MessageLoopThread*> threads;
    {
        std::lock_guard lock(mutex_);
        threads = callbacks_;
    }
    // A thread appears once per open, and std::unique removes only neighbouring duplicates, so the
    // list is sorted first.
    std::sort(threads.begin(), threads.end());
    threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
    for (MessageLoopThread* thread : threads)
        thread->WaitUntilHandled();
}

std::vector<std::string> FakeWaveOut::Log()
{
    std::lock_guard lock(mutex_);
    return log_;
}

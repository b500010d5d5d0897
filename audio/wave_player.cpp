/*
 * Plays a project's source files, or its encoded destination, through up to four wave-out slots: 0
 * to 2 carry the sources and 3 the preview. Play picks the sample width, has ConfigureLocked
 * rebuild and reopen the devices when the format or a device name changed, binds the readers, and
 * mixes and queues the first buffers. From then on each finished buffer comes back as a message on
 * the callback thread, where Refill mixes the next frames into it and queues it again until its
 * device goes idle. Refill and the methods that open, start or stop playback share lock_, and
 * playNumber tells the current play's buffers from older ones.
 */
#include "audio/wave_player.h"

#include "platform/message_box.h"
#include "platform/wait_cursor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

CWavePlayer* theWavePlayer = nullptr;

namespace {

constexpr const char* kOptionsSection = "OPTIONS";
constexpr const char* kBitLengthKey = "BITLENGTH";
// Same index as deviceNames: 0 to 2 are the source devices, 3 is the preview device.
constexpr const char* kDeviceKeys[CWavePlayer::kSlotCount] = {"DEVICE1", "DEVICE2", "DEVICE3", "DEVICE4"};

// The arguments must match the pattern as for printf. Text beyond 511 characters is cut off.
std::string Format(const char* pattern, ...)
{
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// Which sides of a device each source feeds (ChannelSlot order, the six
// sources).
enum Side : uint8_t { Off = 0, Left = 1, Right = 2, Both = 3 };

struct DevicePlan {
    // Index into devices, waveOuts, headers and blocks. It can differ from setting: when two
    // settings share a device, the remaining one moves down to slot 1.
    int slot;
    int setting;  // index of the "DEVICE" setting whose device it is
    Side sides[6];
};

// The source groupings: which devices are built and what each carries.
struct Grouping {
    // Copied to the player's mode. It must not be 0, which ConfigureLocked and NeedsConfigure take
    // to mean that nothing is configured.
    int32_t mode;
    bool buildNone;  // also a device named "None" is built (it is never opened)
    int count;
    DevicePlan devices[3];
};

// All three settings name one device, so centre and LFE are mixed into both of its sides.
constexpr Grouping kAllOnOne = {1, true, 1, {{0, 0, {Left, Right, Left, Right, Both, Both}}}};
// Settings 1 and 2 agree. Centre and LFE have the third device to themselves, centre on its left
// side and LFE on its right.
constexpr Grouping kFrontsWithSurrounds = {
    2, true, 2, {{0, 0, {Left, Right, Left, Right, Off, Off}}, {1, 2, {Off, Off, Off, Off, Left, Right}}}};
// Settings 1 and 3 agree: centre and LFE are mixed into both sides of the fronts' device, and the
// surrounds keep their own.
constexpr Grouping kFrontsWithCenter = {
    2, true, 2, {{0, 0, {Left, Right, Off, Off, Both, Both}}, {1, 1, {Off, Off, Left, Right, Off, Off}}}};
// Settings 2 and 3 agree: centre and LFE are mixed into both sides of the surrounds' device.
constexpr Grouping kSurroundsWithCenter = {
    2, true, 2, {{0, 0, {Left, Right, Off, Off, Off, Off}}, {1, 1, {Off, Off, Left, Right, Both, Both}}}};
// No two settings share a real device, so each pair gets its own and no side carries more than one
// source.
constexpr Grouping kSeparate = {3, false, 3,
                                {{0, 0, {Left, Right, Off, Off, Off, Off}},
                                 {1, 1, {Off, Off, Left, Right, Off, Off}},
                                 {2, 2, {Off, Off, Off, Off, Left, Right}}}};

}  // namespace

// Runs on the callback thread. True means the message was a finished buffer and has been dealt
// with; other messages yield false.
bool CWaveCallbackThread::PreTranslateMessage(const ThreadMessage& message)
{
    return player_.Refill(message);
}

// The thread receives a reference to a player still under construction, so it is started in the
// body, when the members that Refill uses exist.
CWavePlayer::CWavePlayer(WaveOut& waveOut, Profile& profile)
    : waveOut_(waveOut), profile_(profile), callbackThread(*this)
{
    // A thread that cannot start is not reported here, before the
    // application runs: Play, which needs it, refuses with a message.
    callbackThread.Start();
}

CWavePlayer::~CWavePlayer()
{
    // Stopped before the lock is taken: Refill needs the same lock, so waiting for the thread
    // while holding it could block for ever.
    callbackThread.Stop();
    UiLock lock(*this);
    // Comes before the device objects are deleted, because closing a slot also clears the handle
    // its device object holds.
    CloseDevices();
    profile_.SetInt(kOptionsSection, kBitLengthKey, bitLength);
    for (auto& device : devices)
        device.reset();
}

// Only reads the settings and opens nothing. NeedsConfigure later compares these names with those
// the built devices carry.
void CWavePlayer::LoadConfig()
{
    for (int i = 0; i < kSlotCount; ++i)
        deviceNames[i] = profile_.GetString(kOptionsSection, kDeviceKeys[i], kNoDevice);
    // Play chooses 16 or 32 bits; any other stored width would only make the
    // devices refuse to open before the first play.
    const int32_t stored = profile_.GetInt(kOptionsSection, kBitLengthKey, 16);
    bitLength = stored == 32 ? 32 : 16;
}

int32_t CWavePlayer::HasPreviewDevice() const { return deviceNames[3] != kNoDevice; }

int32_t CWavePlayer::HasSourceDevice() const
{
    return deviceNames[0] != kNoDevice || deviceNames[1] != kNoDevice || deviceNames[2] != kNoDevice;
}

CWavePlayer::UiLock::UiLock(CWavePlayer& player) : player_(player), lock_(player.lock_) {}

// Takes the queued texts while still locked, then unlocks before showing them. A box waits for the
// user, and if the lock were held that long Refill could not run and the queued sound would run
// out.
CWavePlayer::UiLock::~UiLock()
{
    std::vector<std::string> boxes;
    boxes.swap(player_.pendingBoxes_);
    lock_.unlock();
    for (const std::string& text : boxes)
        ShowMessageBox(text);
}

// The caller must hold a UiLock: the text is queued under its lock and shown when it ends, in the
// order reported.
void CWavePlayer::Report(std::string text) { pendingBoxes_.push_back(std::move(text)); }

int32_t CWavePlayer::Configure()
{
    UiLock lock(*this);
    return ConfigureLocked();
}

// Stores exactly 0 or 1, since the value also goes to the mixer as its right-channel flag. If the
// devices cannot be opened, mode stays 0 and the next Play tries again.
void CWavePlayer::SetPreview(int32_t flag)
{
    previewMode = flag ? 1 : 0;
    Configure();
}

// The caller holds the lock. Returns 1 when every device that had to be opened is open, also when
// there was none: with all settings at "None", BuildDevices makes no device, OpenAll has nothing
// to refuse and mode is 3.
int32_t CWavePlayer::ConfigureLocked()
{
    WaitCursor wait;
    mode = 0;
    // Whatever the old devices still hand back belongs to no play.
    ++playNumber;
    CloseAll();
    BuildDevices();
    bool formatRefused = false;
    int32_t opened = OpenAll(formatRefused);
    if (!opened && formatRefused && PlaybackBits() == 32) {
        Report("Playback not supported for 32-bit samples. Attempting to open playback for 16-bit samples.");
        bitLength = 16;
        // Closes the handles but keeps the device objects and their routes, which the second pass
        // opens again with the narrower format.
        CloseDevices();
        opened = OpenAll(formatRefused);
    }
    if (!opened) {
        // Release what the failed pass opened; the next play tries again.
        CloseDevices();
        mode = 0;
    }
    return mode != 0;
}

// Replaces whatever the slot held. The setting index is remembered so that NeedsConfigure can tell
// when that setting names another device.
PlaybackDevice& CWavePlayer::MakeDevice(int slot, int setting)
{
    devices[slot] = std::make_unique<PlaybackDevice>(deviceNames[setting]);
    deviceSettings[slot] = setting;
    return *devices[slot];
}

// Creates device objects and their routes only; OpenAll opens them. The old devices must be gone
// by now, as slots the new layout does not use are left untouched.
void CWavePlayer::BuildDevices()
{
    if (previewMode) {
        // Set even when no preview device is chosen, so configuring then succeeds with nothing to
        // open.
        mode = 1;
        if (deviceNames[3] != kNoDevice) {
            PlaybackDevice& preview = MakeDevice(3, 3);
            // The one stereo file feeds both sides; MixBuffer has the right side read its channel
            // 1.
            preview.leftRoute[SlotDestination] = 1;
            preview.rightRoute[SlotDestination] = 1;
        }
        return;
    }
    // Names are compared exactly, so names differing in case are different
    // devices; the first grouping that fits wins.
    const std::string& d1 = deviceNames[0];
    const std::string& d2 = deviceNames[1];
    const std::string& d3 = deviceNames[2];
    const Grouping* grouping = &kSeparate;
    // Settings A, B, A give kFrontsWithCenter: slot 0 opens A for fronts, centre and LFE, slot 1
    // opens B for the surrounds. Settings A, A, "None" give kFrontsWithSurrounds, whose slot 1 is
    // built under the name "None" and stays closed.
    if (d1 == d2 && d2 == d3 && d1 != kNoDevice)
        grouping = &kAllOnOne;
    else if (d1 == d2 && d1 != kNoDevice)
        grouping = &kFrontsWithSurrounds;
    else if (d1 == d3 && d1 != kNoDevice)
        grouping = &kFrontsWithCenter;
    else if (d2 == d3 && d2 != kNoDevice)
        grouping = &kSurroundsWithCenter;
    mode = grouping->mode;
    for (int i = 0; i < grouping->count; ++i) {
        const DevicePlan& plan = grouping->devices[i];
        if (!grouping->buildNone && deviceNames[plan.setting] == kNoDevice)
            continue;
        PlaybackDevice& device = MakeDevice(plan.slot, plan.setting);
        for (int k = 0; k < 6; ++k) {
            // Left and Right are single bits and Both is their sum, 3, so a source marked Both
            // passes both tests.
            device.leftRoute[k] = (plan.sides[k] & Left) ? 1 : 0;
            device.rightRoute[k] = (plan.sides[k] & Right) ? 1 : 0;
        }
    }
}

// Stops at the first failure and returns 0 with earlier slots still open, so the caller must then
// run CloseDevices. formatRefused is set only when a device rejected the wave format, the one
// failure a narrower width may cure.
int32_t CWavePlayer::OpenAll(bool& formatRefused)
{
    formatRefused = false;
    const uint32_t bits = PlaybackBits();
    waveFormat = WaveFormat{};
    waveFormat.formatTag = kWaveFormatPcm;
    waveFormat.channels = 2;
    waveFormat.samplesPerSecond = sampleRate;
    waveFormat.bitsPerSample = static_cast<uint16_t>(bits);
    // Two samples a frame: 4 bytes at 16 bits, 8 bytes at 32 bits.
    waveFormat.blockAlign = static_cast<uint16_t>(bits * 2 / 8);
    waveFormat.averageBytesPerSecond = waveFormat.blockAlign * sampleRate;
    bufferBytes = ((bits - 1) / 8 + 1) * 2 * kBufferFrames;

    for (int slot = 0; slot < kSlotCount; ++slot) {
        PlaybackDevice* device = devices[slot].get();
        if (!device || device->name == kNoDevice)
            continue;
        const uint32_t count = waveOut_.DeviceCount();
        // An id equal to count means not found. The search ends at the first match, so of two
        // devices with the same name the lower id is used.
        uint32_t id = count;
        for (uint32_t candidate = 0; candidate < count && id == count; ++candidate) {
            std::string name;
            // A device whose name cannot be read is reported and passed over; the search goes on
            // with the next.
            if (WaveOutResult result = waveOut_.DeviceName(candidate, name); result != kWaveOutOk)
                Report(Format("Error getting waveout capabilities, id %d, result %d", candidate, result));
            else if (name == device->name)
                id = candidate;
        }
        if (id == count) {
            Report(Format("Error finding waveout device %s", ReadableName(device->name).c_str()));
            return 0;
        }

        // In preview mode only the Preview device plays, in source mode only
        // the pairs' devices.
        if ((slot == 3) != (previewMode != 0))
            continue;
        WaveOutHandle handle = nullptr;
        WaveOutResult result;
        if (previewMode) {
            // The same layout under the pass-through tag is tried first. If the device refuses it,
            // the frames go out as ordinary PCM, and only that second result counts.
            WaveFormat passThrough = waveFormat;
            passThrough.formatTag = kWaveFormatSpdifPassThrough;
            result = waveOut_.Open(handle, id, passThrough, callbackThread);
            if (result != kWaveOutOk)
                result = waveOut_.Open(handle, id, waveFormat, callbackThread);
        } else {
            result = waveOut_.Open(handle, id, waveFormat, callbackThread);
        }
        if (result != kWaveOutOk) {
            const std::string shown = ReadableName(device->name);
            const char* name = shown.c_str();
            if (result == kWaveOutBadFormat) {
                Report(Format("Wave format not supported by waveout device %s, id %d.", name, id));
                formatRefused = true;
            } else if (result == kWaveOutAllocated) {
                Report(Format("Device %s, %d currently in use.", name, id));
            } else if (result == kWaveOutNoMemory) {
                Report(Format("Error: Unable to allocate memory for device %s, id %d.", name, id));
            } else {
                Report(Format("Error opening waveout device %s, id %d, result %d", name, id, result));
            }
            waveOuts[slot] = nullptr;
            return 0;
        }
        waveOuts[slot] = handle;
        device->SetHandle(handle);
        if (!PrepareBuffers(slot, bufferBytes, id))
            return 0;
    }
    return 1;
}

// Allocates one block per slot and cuts it into equal buffers, buffer j starting at j * bytes. If
// a header cannot be prepared, the slot stays open with the earlier ones prepared, and
// CloseDevices undoes exactly those.
int32_t CWavePlayer::PrepareBuffers(int slot, uint32_t bytes, uint32_t deviceId)
{
    PlaybackDevice& device = *devices[slot];
    blocks[slot] = waveOut_.AllocateBuffers(static_cast<size_t>(kBuffersPerDevice) * bytes);
    if (!blocks[slot]) {
        // A device without its buffers cannot play: it is not left open.
        Report(Format("Error: Unable to allocate memory for device %s, id %d.", ReadableName(device.name).c_str(),
                      deviceId));
        waveOut_.Close(waveOuts[slot]);
        waveOuts[slot] = nullptr;
        device.SetHandle(nullptr);
        return 0;
    }
    for (int j = 0; j < kBuffersPerDevice; ++j) {
        WaveBuffer& header = headers[slot][j];
        header = WaveBuffer{};
        header.data = blocks[slot].get() + static_cast<size_t>(j) * bytes;
        header.length = bytes;
        header.user = playNumber;
        if (WaveOutResult result = waveOut_.Prepare(waveOuts[slot], header); result != kWaveOutOk) {
            Report(Format("Error preparing waveout header %d for id %d, result %d", j, slot, result));
            return 0;
        }
    }
    return 1;
}

// The order matters: the reset makes the device give up its queued buffers, only then can they be
// unprepared and the device closed, and the memory goes last because the driver may use it until
// then. The device objects stay.
void CWavePlayer::CloseDevices()
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (waveOuts[slot]) {
            waveOut_.Reset(waveOuts[slot]);
            // A slot whose preparation failed halfway has headers that were never prepared; the
            // flag skips them.
            for (WaveBuffer& header : headers[slot])
                if (header.flags & kWaveBufferPrepared)
                    waveOut_.Unprepare(waveOuts[slot], header);
            waveOut_.Close(waveOuts[slot]);
            waveOuts[slot] = nullptr;
            if (devices[slot])
                devices[slot]->SetHandle(nullptr);
        }
        for (WaveBuffer& header : headers[slot])
            header = WaveBuffer{};
        blocks[slot].reset();
    }
}

void CWavePlayer::CloseAll()
{
    CloseDevices();
    for (auto& device : devices)
        device.reset();
}

// Readers come in ChannelSlot order and may be null, unloaded or disabled, as AddSource leaves
// those out. The devices keep the pointers, so the readers must outlive the play that Refill feeds
// from them.
void CWavePlayer::BindSources(CWaveFile* const readers[kChannelSlotCount])
{
    for (auto& device : devices) {
        if (!device)
            continue;
        // Without this a second play would list each reader twice and double its level.
        device->ClearSources();
        for (int k = 0; k < kChannelSlotCount; ++k) {
            if (device->leftRoute[k])
                device->AddSource(0, readers[k]);
            if (device->rightRoute[k])
                device->AddSource(1, readers[k]);
        }
    }
}

// Compares what Play wants now with the format and names of the last configuration, so that
// repeated plays of like material reuse the open devices.
bool CWavePlayer::NeedsConfigure() const
{
    if (mode == 0 || sampleRate != waveFormat.samplesPerSecond || PlaybackBits() != waveFormat.bitsPerSample)
        return true;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (devices[slot] && devices[slot]->name != deviceNames[deviceSettings[slot]])
            return true;
    return false;
}

int32_t CWavePlayer::MixBuffer(PlaybackDevice& device, WaveBuffer& buffer)
{
    return PlaybackBits() == 16 ? device.Mix16(buffer.data, bufferBytes, previewMode)
                                : device.Mix32(buffer.data, bufferBytes, previewMode);
}

// Returns 0 when nothing was started. Once the devices are open it returns 1, and a failed pause,
// write or restart is only reported.
int32_t CWavePlayer::Play(CWaveFile* const readers[kChannelSlotCount], uint32_t startSeconds)
{
    UiLock lock(*this);

    // Without the callback thread no buffer would be refilled and the play
    // would hang after its first buffers: nothing is opened or started.
    if (!callbackThread.IsRunning()) {
        Report("Preview playback cannot start: the playback thread could not be started.");
        return 0;
    }

    // The widest sample of what is played: 16 bits up to two bytes (8-bit
    // sources too), 32 bits above.
    uint32_t bytes = 2;
    const int first = previewMode ? SlotDestination : SlotLeftFront;
    const int last = previewMode ? SlotDestination : SlotLfe;
    for (int k = first; k <= last; ++k)
        if (readers[k] && readers[k]->enabled && readers[k]->loaded)
            bytes = std::max(bytes, readers[k]->BytesPerSample());
    // One 24-bit source among 16-bit ones makes bytes 3, so the whole play runs at 32 bits.
    bitLength = bytes <= 2 ? 16 : 32;

    // Multiplied in 64 bits and then capped: 90000 seconds at 48000 Hz is 4320000000 frames, more
    // than 32 bits hold.
    const uint64_t start = static_cast<uint64_t>(sampleRate) * startSeconds;
    const uint32_t startFrame = static_cast<uint32_t>(std::min<uint64_t>(start, UINT32_MAX));

    // A new number before any device is reset: the buffers handed back by
    // the reset belong to the previous play.
    ++playNumber;
    if (NeedsConfigure() && !ConfigureLocked())
        return 0;

    BindSources(readers);
    // Takes back all buffers still queued, which are about to be overwritten, and sets the
    // device's position to 0, from which ElapsedSamples counts.
    for (WaveOutHandle handle : waveOuts)
        if (handle)
            waveOut_.Reset(handle);
    // Must follow BindSources: a device takes its length from the readers listed at this moment.
    for (auto& device : devices)
        if (device)
            device->Start(startFrame);
    elapsedBase = startFrame;
    lastElapsed = startFrame;

    for (int slot = 0; slot < kSlotCount; ++slot) {
        PlaybackDevice* device = devices[slot].get();
        if (!device || !blocks[slot] || !waveOuts[slot])
            continue;
        const bool routed = std::any_of(std::begin(device->leftRoute), std::end(device->leftRoute),
                                        [](int32_t r) { return r != 0; }) ||
                            std::any_of(std::begin(device->rightRoute), std::end(device->rightRoute),
                                        [](int32_t r) { return r != 0; });
        if (!routed)
            continue;
        // Begins from silence, so that nothing of an earlier play is heard where a mix writes
        // nothing.
        std::memset(blocks[slot].get(), 0, static_cast<size_t>(kBuffersPerDevice) * bufferBytes);
        for (int j = 0; j < kBuffersPerDevice; ++j) {
            WaveBuffer& header = headers[slot][j];
            header.data = blocks[slot].get() + static_cast<size_t>(j) * bufferBytes;
            header.length = bufferBytes;
            // Marks the buffer as part of this play; a prepared header may still carry the number
            // of an earlier one.
            header.user = playNumber;
            MixBuffer(*device, header);
        }
    }
    // Paused devices only collect buffers. Each gets its full queue before the first one starts,
    // which keeps the starts of the pairs close together.
    PauseAll();
    WriteAll();
    RestartAll();
    return 1;
}

// The failure pattern must take two integers, the slot and the result. A slot that fails does not
// keep the others from being handled.
void CWavePlayer::ControlAll(WaveOutResult (WaveOut::*control)(WaveOutHandle), const char* failure)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (waveOuts[slot])
            if (WaveOutResult result = (waveOut_.*control)(waveOuts[slot]); result != kWaveOutOk)
                Report(Format(failure, slot, result));
}

void CWavePlayer::PauseAll() { ControlAll(&WaveOut::Pause, "Error pausing waveout %d, result %d"); }

void CWavePlayer::WriteAll()
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!waveOuts[slot])
            continue;
        // In index order, the order in which Play mixed them: buffer 0 holds the earliest frames.
        for (int j = 0; j < kBuffersPerDevice; ++j)
            if (WaveOutResult result = waveOut_.Write(waveOuts[slot], headers[slot][j]); result != kWaveOutOk)
                Report(Format("Error writing buffer to waveout %d buffer %d, result %d", slot, j, result));
    }
}

void CWavePlayer::RestartAll() { ControlAll(&WaveOut::Restart, "Error restarting waveout %d, result %d"); }

// Leaves the devices open and playNumber unchanged, so the next play can start without reopening.
// Returned buffers still match the number, and it is the idle device that makes Refill drop them.
void CWavePlayer::Stop()
{
    UiLock lock(*this);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!waveOuts[slot] || !devices[slot])
            continue;
        // Idle first, so that the buffers the reset hands back are not
        // refilled.
        devices[slot]->Stop();
        waveOut_.Pause(waveOuts[slot]);
        if (WaveOutResult result = waveOut_.Reset(waveOuts[slot]); result != kWaveOutOk)
            Report("Error stopping play, res = " + std::to_string(result));
    }
}

uint32_t CWavePlayer::ElapsedSamples()
{
    // The open device with the longest material: it plays until the end of
    // the longest source, while a device of shorter sources stops earlier.
    int chosen = -1;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (waveOuts[slot] && devices[slot] && (chosen < 0 || devices[slot]->length > devices[chosen]->length))
            chosen = slot;
    if (chosen < 0)
        return 0;
    uint32_t played = 0;
    if (waveOut_.Position(waveOuts[chosen], played) != kWaveOutOk) {
        ShowMessageBox("Error getting elapsed play time .");
        return lastElapsed;
    }
    // The device counts from its last reset, so the start frame is added: a play begun at frame
    // 480000 with 24000 frames played gives 504000.
    lastElapsed = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(elapsedBase) + played, UINT32_MAX));
    return lastElapsed;
}

// Also 1 when no device is open. A device counts as finished once its data has been mixed to the
// end, so its last queued buffers may still be sounding.
int32_t CWavePlayer::AllFinished()
{
    // Only devices that play count: one that was built but not opened (a
    // "None" device in a shared grouping) never mixes and never ends.
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (waveOuts[slot] && devices[slot] && devices[slot]->IsActive())
            return 0;
    return 1;
}

// Runs on the callback thread and returns true for every finished-buffer message, refilled or not,
// and false for other messages.
bool CWavePlayer::Refill(const ThreadMessage& message)
{
    if (message.id != kWaveOutDoneMessage)
        return false;
    std::lock_guard lock(lock_);
    if (message.third != playNumber)
        return true;  // a buffer of an earlier play or of deleted devices
    // Used only to compare addresses with the player's own headers; a pointer that matches none of
    // them is never followed.
    const auto* buffer = reinterpret_cast<const WaveBuffer*>(message.second);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (WaveBuffer& header : headers[slot]) {
            if (&header != buffer)
                continue;
            PlaybackDevice* device = devices[slot].get();
            const auto handle = reinterpret_cast<WaveOutHandle>(message.first);
            // The slot may have been closed or reopened since the message was sent, so the handle
            // must still be the slot's current one.
            if (!device || !waveOuts[slot] || waveOuts[slot] != handle)
                return true;
            // An idle device's buffer is not queued again: its queue runs dry.
            if (device->IsActive()) {
                MixBuffer(*device, header);
                // A failure is posted, not shown here: this thread holds the lock, and no UiLock
                // is there to show a queued text afterwards.
                if (WaveOutResult result = waveOut_.Write(handle, header); result != kWaveOutOk)
                    PostMessageBox(Format("Error writing buffer to waveout buffer, result %d", result));
            }
            return true;
        }
    }
    return true;
}

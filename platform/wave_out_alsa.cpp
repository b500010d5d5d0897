// Wave-out devices on ALSA. Each open device has a writer thread that hands
// the queued buffers to ALSA while the device plays; a buffer is done (and its
// notification posted) once ALSA has taken all its frames. All ALSA calls on a
// device are made under the device's mutex, in non-blocking mode; the writer
// waits for room in poll() without it, and an eventfd wakes it when the
// queue or the state changes.
#include "platform/wave_out_alsa.h"

#include "platform/message_thread.h"

#include <alsa/asoundef.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

bool IsPassThroughPcm(const std::string& name)
{
    // "hdmi:CARD=PCH,DEV=0" gives "hdmi". Without a colon, find returns npos and the whole name is
    // compared.
    const std::string base = name.substr(0, name.find(':'));
    return base == "iec958" || base == "spdif" || base == "hdmi";
}

std::string PassThroughPcmName(const std::string& name, uint32_t rate)
{
    // A rate outside the three below is marked as not indicated, which leaves the receiver to find
    // it from the signal.
    unsigned rateCode = IEC958_AES3_CON_FS_NOTID;
    if (rate == 48000)
        rateCode = IEC958_AES3_CON_FS_48000;
    else if (rate == 44100)
        rateCode = IEC958_AES3_CON_FS_44100;
    else if (rate == 32000)
        rateCode = IEC958_AES3_CON_FS_32000;
    char status[80];
    // For 48000 Hz this gives "AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x02". The non-audio bit tells
    // the receiver to decode the frames rather than play them as samples.
    std::snprintf(status, sizeof status, "AES0=0x%02x,AES1=0x%02x,AES2=0x00,AES3=0x%02x",
                  IEC958_AES0_NONAUDIO | IEC958_AES0_CON_NOT_COPYRIGHT,
                  IEC958_AES1_CON_ORIGINAL | IEC958_AES1_CON_PCM_CODER, rateCode);
    // ALSA separates the name from its arguments with a colon and the arguments from each other
    // with commas, so "iec958" gets ":" and "iec958:CARD=PCH" gets ",".
    return name + (name.find(':') == std::string::npos ? ":" : ",") + status;
}

// settingFormat matters only for errors not listed here: -EINVAL means a refused format during
// negotiation but a general error elsewhere, while -EBUSY reads as in use in both cases.
WaveOutResult ResultOfAlsaError(int error, bool settingFormat)
{
    switch (error) {
    case -EBUSY:
    case -EAGAIN:
        return kWaveOutAllocated;
    case -ENOMEM:
        return kWaveOutNoMemory;
    case -ENOENT:
    case -ENODEV:
    case -ENXIO:
        return kWaveOutBadDeviceId;
    default:
        return settingFormat ? kWaveOutBadFormat : kWaveOutError;
    }
}

// The two lists are paired by index. A missing or empty kind counts as playback, because ALSA
// gives no direction for a device that does both. Duplicates are dropped and the order is kept:
// "hw:0", "default", "hw:0" gives "default", "hw:0".
std::vector<std::string> PlaybackDeviceList(const std::vector<std::string>& names,
                                            const std::vector<std::string>& ioKinds)
{
    std::vector<std::string> list{"default"};
    for (size_t i = 0; i < names.size(); ++i) {
        const bool playback = i >= ioKinds.size() || ioKinds[i].empty() || ioKinds[i] == "Output";
        if (playback && !names[i].empty() && std::find(list.begin(), list.end(), names[i]) == list.end())
            list.push_back(names[i]);
    }
    return list;
}

namespace {

// ALSA prints its own diagnostics to standard error; the player reports
// failures itself, by their result codes.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// About 200 ms of sound in ALSA's ring, taken 50 ms at a time: enough to ride
// over a late refill, little enough that Stop is heard at once.
constexpr unsigned kRingMicroseconds = 200000;
// Four periods fill the ring; at 48000 Hz that is 2400 frames a period and 9600 in all.
constexpr unsigned kPeriodMicroseconds = 50000;

// The buffers a device holds, in queue order, linked through the buffers
// themselves.
class BufferQueue {
public:
    bool empty() const { return front_ == nullptr; }
    WaveBuffer* front() const { return front_; }
    // A buffer has a single link, so it can be in one queue only, and once. Write's check of
    // kWaveBufferQueued keeps to that.
    void push_back(WaveBuffer* buffer)
    {
        buffer->next = nullptr;
        (back_ ? back_->next : front_) = buffer;
        back_ = buffer;
    }
    // The queue must not be empty, since the front buffer is read without a test.
    WaveBuffer* pop_front()
    {
        WaveBuffer* buffer = front_;
        front_ = buffer->next;
        // Without this, the next push_back would link its buffer behind one that the caller
        // already has back.
        if (!front_)
            back_ = nullptr;
        buffer->next = nullptr;
        return buffer;
    }

private:
    WaveBuffer* front_ = nullptr;
    WaveBuffer* back_ = nullptr;
};

// One open PCM and the writer thread that feeds it. Callers' threads change the queue and the
// state, and both they (through Restart) and the writer move frames with Pump, so the mutex guards
// all of that. The object owns pcm and wakeFd from construction on and closes both in its
// destructor.
class AlsaDevice : public WaveOutDevice {
public:
    AlsaDevice(snd_pcm_t* pcm, uint32_t frameBytes, bool canPause, int wakeFd,
               MessageLoopThread& callbackThread)
        : pcm_(pcm), frameBytes_(frameBytes), canPause_(canPause), wakeFd_(wakeFd),
          callbackThread_(callbackThread)
    {
    }

    ~AlsaDevice() override
    {
        {
            // The order matters: the flag is set first, the wake-up then gets the writer out of
            // poll to see it, and the join comes before the PCM and the eventfd are closed,
            // because the writer uses both. The thread is not joinable when StartWriter failed.
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        Wake();
        if (writer_.joinable())
            writer_.join();
        snd_pcm_close(pcm_);
        close(wakeFd_);
    }

    // Kept apart from the constructor so that the thread sees a complete object, and so that a
    // failed thread start leaves one that can be deleted normally.
    void StartWriter() { writer_ = std::thread(&AlsaDevice::WriterLoop, this); }

    WaveOutResult Prepare(WaveBuffer& buffer)
    {
        std::lock_guard lock(mutex_);
        // A queued buffer belongs to the device, so its preparation cannot change. Otherwise
        // preparing only sets the flag that Write asks for.
        if (buffer.flags & kWaveBufferQueued)
            return kWaveOutStillPlaying;
        buffer.flags |= kWaveBufferPrepared;
        return kWaveOutOk;
    }

    WaveOutResult Unprepare(WaveBuffer& buffer)
    {
        std::lock_guard lock(mutex_);
        if (buffer.flags & kWaveBufferQueued)
            return kWaveOutStillPlaying;
        buffer.flags &= ~kWaveBufferPrepared;
        return kWaveOutOk;
    }

    WaveOutResult Write(WaveBuffer& buffer)
    {
        {
            std::lock_guard lock(mutex_);
            if (!(buffer.flags & kWaveBufferPrepared))
                return kWaveOutUnprepared;
            if (buffer.flags & kWaveBufferQueued)
                return kWaveOutStillPlaying;
            // Frames must be whole: with 4-byte frames 4096 bytes pass and 4098 do not. A length
            // of 0 is accepted even with null data, and Pump hands such a buffer back without
            // passing it to ALSA.
            if ((buffer.data == nullptr && buffer.length != 0) || buffer.length % frameBytes_ != 0)
                return kWaveOutInvalidParameter;
            buffer.flags = (buffer.flags & ~kWaveBufferDone) | kWaveBufferQueued;
            buffer.queuedUser = buffer.user;
            queue_.push_back(&buffer);
        }
        // Done after the mutex is released, so that the writer does not wake just to wait for it.
        Wake();
        return kWaveOutOk;
    }

    WaveOutResult Pause()
    {
        std::lock_guard lock(mutex_);
        // This alone stops Pump from feeding ALSA. The queue and frontOffset_ stay as they are, so
        // Restart goes on with the next frame not yet handed over.
        playing_ = false;
        // A device that cannot pause plays out what ALSA holds (a fraction of
        // a second) and then waits.
        if (canPause_ && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_pause(pcm_, 1) < 0)
            return kWaveOutError;
        return kWaveOutOk;
    }

    WaveOutResult Restart()
    {
        {
            std::lock_guard lock(mutex_);
            playing_ = true;
            // When ALSA refuses to resume, the stream is prepared afresh, so that Pump can fill
            // and start it again.
            if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED && snd_pcm_pause(pcm_, 0) < 0)
                snd_pcm_prepare(pcm_);
            // Fill ALSA and start here, so that devices restarted one after
            // the other start within microseconds of each other.
            Pump();
        }
        // The writer may be asleep without a timeout after a pause; it has to take over the
        // refilling from here.
        Wake();
        return kWaveOutOk;
    }

    WaveOutResult Reset()
    {
        {
            std::lock_guard lock(mutex_);
            playing_ = false;
            // Dropping discards what ALSA still holds and stops the sound; preparing then makes
            // the stream ready for the next Restart. The counters go back to zero with it, as they
            // describe frames that ALSA no longer has.
            snd_pcm_drop(pcm_);
            snd_pcm_prepare(pcm_);
            heldSincePrepare_ = false;
            framesHanded_ = 0;
            frontOffset_ = 0;
            while (!queue_.empty())
                HandBackFront();
        }
        Wake();
        return kWaveOutOk;
    }

    // Frames played are those handed to ALSA less those it has yet to play: 9600 handed over with
    // a delay of 2400 gives 7200.
    WaveOutResult Position(uint32_t& frames)
    {
        std::lock_guard lock(mutex_);
        snd_pcm_sframes_t delay = 0;
        const snd_pcm_state_t state = snd_pcm_state(pcm_);
        // In these two states nothing is waiting to be played, so the delay stays 0.
        if (state != SND_PCM_STATE_XRUN && state != SND_PCM_STATE_SETUP) {
            const int error = snd_pcm_delay(pcm_, &delay);
            if (error == -EPIPE)
                delay = 0;  // ran dry: everything handed over has been played
            else if (error < 0)
                return kWaveOutError;
        }
        // ALSA can report a negative delay or one above the count; either would put the result
        // outside the frames handed over, or wrap the unsigned subtraction.
        delay = std::clamp<snd_pcm_sframes_t>(delay, 0, static_cast<snd_pcm_sframes_t>(framesHanded_));
        // The 64-bit count is cut to 32 bits, so the position wraps after 4294967296 frames,
        // nearly 25 hours at 48000 Hz.
        frames = static_cast<uint32_t>(framesHanded_ - static_cast<uint64_t>(delay));
        return kWaveOutOk;
    }

    bool HasQueuedBuffers()
    {
        std::lock_guard lock(mutex_);
        return !queue_.empty();
    }

private:
    void Wake()
    {
        // An eventfd adds up what is written, so several wake-ups before the writer's next read
        // count as one. The write can be refused when the counter is full, but the descriptor is
        // readable then anyway.
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
    }

    // Under the mutex.
    void HandBackFront()
    {
        WaveBuffer* done = queue_.pop_front();
        // The offset belonged to the buffer just removed; the next one starts at its first byte.
        frontOffset_ = 0;
        // The flags are settled before the notification is posted, because the receiver may look
        // at the buffer as soon as it arrives.
        done->flags = (done->flags & ~kWaveBufferQueued) | kWaveBufferDone;
        callbackThread_.Post({kWaveOutDoneMessage, reinterpret_cast<uintptr_t>(this),
                              reinterpret_cast<uintptr_t>(done), done->queuedUser});
    }

    // Under the mutex: hands queued frames to ALSA while it takes them, and
    // starts the stream once it holds data. Returns false when ALSA had no
    // room or no recovery helped.
    bool Pump()
    {
        if (!playing_)
            return true;
        // Each failed call is recovered from at most a few times per pass, so
        // a broken device cannot keep the writer spinning.
        int recoveries = 0;
        bool room = true;
        while (!queue_.empty()) {
            const snd_pcm_state_t state = snd_pcm_state(pcm_);
            // ALSA takes no frames in these states until the stream is prepared. After an underrun
            // this, with the start at the end, is what gets the sound going again.
            if (state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_SUSPENDED || state == SND_PCM_STATE_SETUP) {
                if (++recoveries > 3 || snd_pcm_prepare(pcm_) < 0)
                    return false;
                continue;
            }
            WaveBuffer* front = queue_.front();
            // With 4-byte frames, a buffer of 19200 bytes and an offset of 4800 has 3600 frames
            // left.
            const uint32_t framesLeft = (front->length - frontOffset_) / frameBytes_;
            // Reached on the turn after a buffer's last frames were taken, and at once for an
            // empty buffer.
            if (framesLeft == 0) {
                HandBackFront();
                continue;
            }
            const snd_pcm_sframes_t written =
                snd_pcm_writei(pcm_, front->data + frontOffset_, framesLeft);
            // The ring is full. The rest of the buffer stays at the front, and frontOffset_ tells
            // the next pass where to go on.
            if (written == -EAGAIN || written == 0) {
                room = false;
                break;
            }
            if (written < 0) {
                // snd_pcm_recover handles underrun, suspend and interruption, and returns other
                // errors unchanged, which ends the pass.
                if (++recoveries > 3 || snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0)
                    return false;
                continue;
            }
            // Uses the state read before the write. A start on an empty ring fails, so the flag
            // records that there are frames to start with, and it lasts across passes.
            if (state == SND_PCM_STATE_PREPARED)
                heldSincePrepare_ = true;
            // ALSA may take fewer frames than offered: 1200 of 3600 moves the offset by 4800 bytes
            // and the count by 1200.
            frontOffset_ += static_cast<uint32_t>(written) * frameBytes_;
            framesHanded_ += static_cast<uint64_t>(written);
        }
        // Comes after the loop so that the ring is as full as it can be when the sound begins. If
        // the start fails, the flag stays set and the next pass tries again.
        if (heldSincePrepare_ && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && snd_pcm_start(pcm_) == 0)
            heldSincePrepare_ = false;
        return room;
    }

    // Each turn pumps, decides what to wait for, sleeps in poll and clears the wake-up. The mutex
    // is held for all but the sleep, so closing_ and the queue are read consistently.
    void WriterLoop()
    {
        std::unique_lock lock(mutex_);
        while (!closing_) {
            const bool room = Pump();
            const bool waitForAlsa = playing_ && !queue_.empty();
            // The first entry is the eventfd; the other seven are room for ALSA's descriptors.
            pollfd fds[8];
            int count = 1;
            fds[0] = {wakeFd_, POLLIN, 0};
            // When paused or out of buffers there is nothing to time, so only Wake ends the sleep.
            int timeout = -1;
            if (waitForAlsa) {
                const int alsaCount = snd_pcm_poll_descriptors(pcm_, fds + 1, 7);
                const bool running = snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING;
                // ALSA's descriptors are watched only while a full ring is draining. Those of a
                // stopped stream could report ready at once, again and again, and keep the thread
                // spinning, so it gets a short timed wait instead.
                if (alsaCount > 0 && running && !room)
                    count += alsaCount;
                // Not running or no descriptors: look again shortly.
                timeout = running && alsaCount > 0 ? 500 : 20;
            }
            // Write, Pause and the others can run from here on. A Wake that comes before poll is
            // not lost, because the eventfd stays readable until it is read.
            lock.unlock();
            poll(fds, static_cast<nfds_t>(count), timeout);
            if (fds[0].revents & POLLIN) {
                uint64_t value;
                // Reading sets the counter back to zero; without it every later poll would return
                // at once.
                [[maybe_unused]] ssize_t got = read(wakeFd_, &value, sizeof value);
            }
            lock.lock();
            if (count > 1) {
                unsigned short revents = 0;
                // ALSA plugins may need to see the poll results to clear their own events. The
                // translated result is not used, since the next Pump finds out by writing whether
                // there is room.
                snd_pcm_poll_descriptors_revents(pcm_, fds + 1, static_cast<unsigned>(count - 1), &revents);
            }
        }
    }

    snd_pcm_t* const pcm_;
    const uint32_t frameBytes_;
    const bool canPause_;
    const int wakeFd_;
    MessageLoopThread& callbackThread_;

    // Guards the members from here to closing_, the calls on pcm_, and the flags and links of the
    // buffers handed in.
    std::mutex mutex_;
    BufferQueue queue_;
    uint32_t frontOffset_ = 0;   // bytes of the front buffer already handed to ALSA
    uint64_t framesHanded_ = 0;  // since the open or the last reset
    bool heldSincePrepare_ = false;  // ALSA holds frames of a stream not started yet
    bool playing_ = false;
    bool closing_ = false;
    std::thread writer_;
};

// Owns the open devices and turns handles into them. mutex_ covers the device list and the set of
// open devices; per-device calls release it before the device does its work, so one device does
// not hold up another. A caller must therefore not close a handle while another call on it is
// still running.
class AlsaWaveOut : public WaveOut {
public:
    // The handler is set for the whole process, not for this object.
    AlsaWaveOut() { snd_lib_error_set_handler(QuietAlsaErrors); }

    ~AlsaWaveOut() override
    {
        std::lock_guard lock(mutex_);
        // Deleting a device joins its writer thread, so none is left running when this ends.
        for (AlsaDevice* device : open_)
            delete device;
    }

    uint32_t DeviceCount() override
    {
        std::vector<std::string> names, ioKinds;
        void** hints = nullptr;
        // Card -1 asks for all cards. On failure both lists stay empty and the result is "default"
        // alone, a count of 1.
        if (snd_device_name_hint(-1, "pcm", &hints) == 0) {
            for (void** hint = hints; *hint; ++hint) {
                char* name = snd_device_name_get_hint(*hint, "NAME");
                char* io = snd_device_name_get_hint(*hint, "IOID");
                // A missing hint is stored as an empty string, which keeps both lists the same
                // length and their indexes in step.
                names.push_back(name ? name : "");
                ioKinds.push_back(io ? io : "");
                free(name);
                free(io);
            }
            snd_device_name_free_hint(hints);
        }
        std::lock_guard lock(mutex_);
        // Ids are positions in this list, so an id from an earlier listing may stand for another
        // device now.
        devices_ = PlaybackDeviceList(names, ioKinds);
        return static_cast<uint32_t>(devices_.size());
    }

    WaveOutResult DeviceName(uint32_t id, std::string& name) override
    {
        std::lock_guard lock(mutex_);
        if (id >= devices_.size())
            return kWaveOutBadDeviceId;
        name = devices_[id];
        return kWaveOutOk;
    }

    WaveOutResult Open(WaveOutHandle& handle, uint32_t id, const WaveFormat& format,
                       MessageLoopThread& callbackThread) override
    {
        // The handle is set only at the very end, so it is null after every failure. PCM, eventfd,
        // device and thread are acquired in that order, and each failing step releases what came
        // before it.
        handle = nullptr;
        std::string name;
        // The name is copied under the lock, so a new listing during the open does not affect it.
        if (WaveOutResult result = DeviceName(id, name); result != kWaveOutOk)
            return result;
        const bool passThrough = format.formatTag == kWaveFormatSpdifPassThrough;
        if (format.formatTag != kWaveFormatPcm && !passThrough)
            return kWaveOutBadFormat;
        if (format.channels < 1 || format.channels > 2 || format.samplesPerSecond == 0)
            return kWaveOutBadFormat;
        snd_pcm_format_t sampleFormat;
        if (format.bitsPerSample == 16)
            sampleFormat = SND_PCM_FORMAT_S16_LE;
        else if (format.bitsPerSample == 32 && !passThrough)
            sampleFormat = SND_PCM_FORMAT_S32_LE;
        else
            return kWaveOutBadFormat;
        if (passThrough) {
            // Anything but a digital output would play the stream as noise;
            // the caller falls back to PCM.
            if (!IsPassThroughPcm(name))
                return kWaveOutBadFormat;
            name = PassThroughPcmName(name, format.samplesPerSecond);
        }

        snd_pcm_t* pcm = nullptr;
        // In non-blocking mode a device in use fails at once with -EBUSY, which becomes
        // kWaveOutAllocated, instead of waiting until it is free.
        if (int error = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); error < 0)
            return ResultOfAlsaError(error, false);
        bool canPause = false;
        if (WaveOutResult result = Configure(pcm, format, sampleFormat, canPause); result != kWaveOutOk) {
            snd_pcm_close(pcm);
            return result;
        }
        const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0) {
            snd_pcm_close(pcm);
            return kWaveOutNoMemory;
        }
        // 16-bit stereo gives 4 bytes, 32-bit stereo 8 and 16-bit mono 2.
        const uint32_t frameBytes = format.channels * format.bitsPerSample / 8u;
        auto* device = new (std::nothrow) AlsaDevice(pcm, frameBytes, canPause, wakeFd, callbackThread);
        if (!device) {
            snd_pcm_close(pcm);
            close(wakeFd);
            return kWaveOutNoMemory;
        }
        try {
            device->StartWriter();
        } catch (const std::system_error&) {
            // The device already owns the PCM and the eventfd, so deleting it closes them; closing
            // them here as well would do it twice.
            delete device;
            return kWaveOutNoMemory;
        }
        std::lock_guard lock(mutex_);
        open_.insert(device);
        handle = device;
        return kWaveOutOk;
    }

    WaveOutResult Close(WaveOutHandle handle) override
    {
        AlsaDevice* device = Find(handle);
        if (!device)
            return kWaveOutInvalidHandle;
        if (device->HasQueuedBuffers())
            return kWaveOutStillPlaying;
        {
            std::lock_guard lock(mutex_);
            // Taken out of the set before it is deleted, so that Find cannot return a device that
            // is being destroyed. The deletion runs outside the lock because it waits for the
            // writer thread.
            open_.erase(device);
        }
        delete device;
        return kWaveOutOk;
    }

    WaveOutResult Prepare(WaveOutHandle handle, WaveBuffer& buffer) override
    {
        AlsaDevice* device = Find(handle);
        return device ? device->Prepare(buffer) : kWaveOutInvalidHandle;
    }

    WaveOutResult Unprepare(WaveOutHandle handle, WaveBuffer& buffer) override
    {
        AlsaDevice* device = Find(handle);
        return device ? device->Unprepare(buffer) : kWaveOutInvalidHandle;
    }

    WaveOutResult Write(WaveOutHandle handle, WaveBuffer& buffer) override
    {
        AlsaDevice* device = Find(handle);
        return device ? device->Write(buffer) : kWaveOutInvalidHandle;
    }

    WaveOutResult Pause(WaveOutHandle handle) override
    {
        AlsaDevice* device = Find(handle);
        return device ? device->Pause() : kWaveOutInvalidHandle;
    }

    WaveOutResult Restart(WaveOutHandle handle) override
    {
        AlsaDevice* device = Find(handle);
        return device ? device->Restart() : kWaveOutInvalidHandle;
    }

    WaveOutResult Reset(WaveOutHandle handle) override
    {
        AlsaDevice* device = Find(handle);
        return device ? device->Reset() : kWaveOutInvalidHandle;
    }

    WaveOutResult Position(WaveOutHandle handle, uint32_t& frames) override
    {
        AlsaDevice* device = Find(handle);
        return device ? device->Position(frames) : kWaveOutInvalidHandle;
    }

private:
    // A handle is used only while it is open: a closed one is refused, not
    // followed.
    AlsaDevice* Find(WaveOutHandle handle)
    {
        std::lock_guard lock(mutex_);
        // Compares addresses without following the handle, so a stale one does no harm here. A
        // null handle matches nothing, as the set holds no null.
        for (AlsaDevice* device : open_)
            if (device == handle)
                return device;
        return nullptr;
    }

    // Settles the hardware parameters, then the software ones. A failure leaves the PCM open for
    // Open to close.
    static WaveOutResult Configure(snd_pcm_t* pcm, const WaveFormat& format, snd_pcm_format_t sampleFormat,
                                   bool& canPause)
    {
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        int error = snd_pcm_hw_params_any(pcm, hw);
        if (error < 0)
            return ResultOfAlsaError(error, false);
        // Each call narrows the set of possible configurations, and the chain stops at the first
        // error. The last argument, 0, asks for the exact rate: a device that has only 48000 Hz
        // refuses 44100 rather than playing at the wrong speed.
        if ((error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
            (error = snd_pcm_hw_params_set_format(pcm, hw, sampleFormat)) < 0 ||
            (error = snd_pcm_hw_params_set_channels(pcm, hw, format.channels)) < 0 ||
            (error = snd_pcm_hw_params_set_rate(pcm, hw, format.samplesPerSecond, 0)) < 0)
            return ResultOfAlsaError(error, true);
        unsigned ring = kRingMicroseconds, period = kPeriodMicroseconds;
        // These two times are wishes: ALSA picks the nearest it can and writes it back, so their
        // results do not decide whether the open succeeds.
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &ring, nullptr);
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr);
        // Installing the parameters also prepares the stream, so the first Pump can write to it
        // straight away.
        if ((error = snd_pcm_hw_params(pcm, hw)) < 0)
            return ResultOfAlsaError(error, true);
        canPause = snd_pcm_hw_params_can_pause(hw) != 0;

        // The stream starts when the device is restarted, never by itself.
        snd_pcm_sw_params_t* sw;
        snd_pcm_sw_params_alloca(&sw);
        snd_pcm_uframes_t boundary = 0;
        if ((error = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
            (error = snd_pcm_sw_params_get_boundary(sw, &boundary)) < 0 ||
            (error = snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary)) < 0 ||
            (error = snd_pcm_sw_params(pcm, sw)) < 0)
            return ResultOfAlsaError(error, false);
        return kWaveOutOk;
    }

    std::mutex mutex_;
    std::vector<std::string> devices_;
    // Owned: a device enters once its writer runs, and is deleted by Close or by the destructor.
    std::set<AlsaDevice*> open_;
};

}  // namespace

std::unique_ptr<WaveOut> CreateAlsaWaveOut() { return std::make_unique<AlsaWaveOut>(); }

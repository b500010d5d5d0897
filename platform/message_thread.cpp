/*
 * Runs a worker thread that takes messages from a ring buffer, with one mutex guarding the queue,
 * the counters and the state flags. One condition variable signals start-up, new messages,
 * finished messages and the end, so each waiter tests its own predicate and wake-ups go to all.
 */
#include "platform/message_thread.h"

#include <system_error>

MessageLoopThread::~MessageLoopThread() { Stop(); }

std::atomic<bool> MessageLoopThread::refuseThreads_{false};

void MessageLoopThread::RefuseThreadsForTesting(bool refuse) { refuseThreads_ = refuse; }

bool MessageLoopThread::Start()
{
    std::unique_lock lock(mutex_);
    if (thread_.joinable())
        return false;
    // Set before the thread exists, so InitInstance can already post messages.
    running_ = true;
    quit_ = false;
    initDone_ = false;
    try {
        if (refuseThreads_)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        thread_ = std::thread(&MessageLoopThread::Run, this);
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    changed_.wait(lock, [&] { return initDone_; });
    if (running_)
        return true;
    // InitInstance failed: the thread ends without running the loop.
    std::thread ended = std::move(thread_);
    // Run takes the mutex again before it returns, so joining with it held would deadlock.
    lock.unlock();
    ended.join();
    return false;
}

bool MessageLoopThread::Post(const ThreadMessage& message)
{
    std::lock_guard lock(mutex_);
    if (!running_ || quit_)
        return false;
    // Growing unrolls the ring from its oldest message: with head_ 60 of 64, slots 60 to 63 move
    // to 0 to 3, slots 0 to 59 follow, and the new message goes to 64.
    if (count_ == ring_.size()) {
        std::vector<ThreadMessage> larger(2 * ring_.size());
        for (size_t i = 0; i < count_; ++i)
            larger[i] = ring_[(head_ + i) % ring_.size()];
        ring_.swap(larger);
        head_ = 0;
    }
    ring_[(head_ + count_) % ring_.size()] = message;
    ++count_;
    ++posted_;
    changed_.notify_all();
    return true;
}

void MessageLoopThread::Stop()
{
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            return;
        quit_ = true;
        changed_.notify_all();
    }
    thread_.join();
    std::lock_guard lock(mutex_);
    thread_ = std::thread();
}

void MessageLoopThread::WaitUntilHandled()
{
    std::unique_lock lock(mutex_);
    // Fixed at the call, so later posts do not prolong the wait.
    const uint64_t target = posted_;
    changed_.wait(lock, [&] { return finished_ >= target || !running_; });
}

bool MessageLoopThread::IsRunning() const
{
    std::lock_guard lock(mutex_);
    return running_ && !quit_;
}

void MessageLoopThread::Run()
{
    const bool initialised = InitInstance();
    std::unique_lock lock(mutex_);
    initDone_ = true;
    if (!initialised)
        running_ = false;
    changed_.notify_all();
    while (initialised) {
        changed_.wait(lock, [&] { return quit_ || count_ > 0; });
        if (quit_)
            break;
        const ThreadMessage message = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        // Handlers run unlocked so that they may call Post, which may replace the ring; hence the
        // copy of the message.
        lock.unlock();
        if (!PreTranslateMessage(message))
            HandleMessage(message);
        lock.lock();
        ++finished_;
        changed_.notify_all();
    }
    // Dropped messages count as finished, or finished_ would lag behind posted_ after a restart.
    finished_ += count_;
    count_ = 0;
    lock.unlock();
    if (initialised)
        ExitInstance();
    lock.lock();
    running_ = false;
    changed_.notify_all();
}

#include "platform/message_thread.h"

#include <system_error>

MessageLoopThread::~MessageLoopThread() { Stop(); }

bool MessageLoopThread::Start()
{
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        return false;
    running_ = true;
    quit_ = false;
    try {
        thread_ = std::thread(&MessageLoopThread::Run, this);
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    return true;
}

bool MessageLoopThread::Post(const ThreadMessage& message)
{
    std::lock_guard lock(mutex_);
    if (!running_ || quit_)
        return false;
    queue_.push_back(message);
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
    while (initialised) {
        changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (quit_)
            break;
        const ThreadMessage message = queue_.front();
        queue_.pop_front();
        lock.unlock();
        if (!PreTranslateMessage(message))
            HandleMessage(message);
        lock.lock();
        ++finished_;
        changed_.notify_all();
    }
    finished_ += queue_.size();
    queue_.clear();
    lock.unlock();
    if (initialised)
        ExitInstance();
    lock.lock();
    running_ = false;
    changed_.notify_all();
}

// A thread that runs a message loop: other threads post messages to it and
// it handles them one at a time, in the order they were posted. The wave-out
// layer delivers its buffer-done notifications to such a thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct ThreadMessage {
    uint32_t id = 0;
    uintptr_t first = 0;
    uintptr_t second = 0;
    uint64_t third = 0;
};

class MessageLoopThread {
public:
    MessageLoopThread() = default;
    // Ends the loop if it still runs. A derived class whose handlers use its
    // own members calls Stop in its destructor, before those members go.
    virtual ~MessageLoopThread();
    MessageLoopThread(const MessageLoopThread&) = delete;
    MessageLoopThread& operator=(const MessageLoopThread&) = delete;

    // Starts the thread, which runs InitInstance and then the loop, and
    // waits until InitInstance has returned; false when the thread cannot be
    // created, when InitInstance fails (the thread has then ended) or when
    // it was started before.
    bool Start();

    // Queues a message; false (the message is dropped) when the loop does not
    // run. Never waits for the message to be handled.
    bool Post(const ThreadMessage& message);

    // Ends the loop after the message being handled, drops the messages still
    // queued, runs ExitInstance on the thread and waits for the thread to end.
    // Does nothing when the loop does not run. Not from the loop's own thread.
    void Stop();

    // Waits until every message posted before the call has been handled or
    // dropped. Not from the loop's own thread, nor while holding a lock that
    // a handler takes.
    void WaitUntilHandled();

    bool IsRunning() const;

    // For tests: while set, every Start fails as when the system has no
    // thread to give (creating the thread throws).
    static void RefuseThreadsForTesting(bool refuse);

protected:
    // Run on the thread before the loop; false ends the thread at once.
    virtual bool InitInstance() { return true; }
    // Sees every message first; true when it handled the message.
    virtual bool PreTranslateMessage(const ThreadMessage& message) = 0;
    // The loop's own handling of a message that PreTranslateMessage left.
    virtual void HandleMessage(const ThreadMessage&) {}
    // Run on the thread after the loop.
    virtual void ExitInstance() {}

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // The queue, a ring that grows only when more messages wait than ever
    // before, so that posting in a steady flow allocates nothing.
    std::vector<ThreadMessage> ring_ = std::vector<ThreadMessage>(64);
    size_t head_ = 0;
    size_t count_ = 0;
    uint64_t posted_ = 0;   // messages accepted so far
    uint64_t finished_ = 0; // messages handled or dropped so far
    bool running_ = false;
    bool quit_ = false;
    bool initDone_ = false;  // InitInstance has returned
    std::thread thread_;

    static std::atomic<bool> refuseThreads_;
};

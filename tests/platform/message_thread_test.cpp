#include "platform/message_box.h"
#include "platform/message_thread.h"
#include "tests/fakes/refused_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Keeps the ids it handles; id 0 is left to HandleMessage, id 99 holds the
// loop until released.
class OrderThread : public MessageLoopThread {
public:
    ~OrderThread() override { Stop(); }

    std::vector<uint32_t> Handled()
    {
        std::lock_guard lock(mutex_);
        return handled_;
    }
    std::atomic<int> unhandled{0};
    std::atomic<bool> exited{false};
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};  // inside message 99

protected:
    bool PreTranslateMessage(const ThreadMessage& message) override
    {
        if (message.id == 0)
            return false;
        if (message.id == 99)
            holding = true;
        while (message.id == 99 && !release)
            std::this_thread::yield();
        std::lock_guard lock(mutex_);
        handled_.push_back(message.id);
        return true;
    }
    void HandleMessage(const ThreadMessage&) override { ++unhandled; }
    void ExitInstance() override { exited = true; }

private:
    std::mutex mutex_;
    std::vector<uint32_t> handled_;
};

TEST(MessageLoopThread, HandlesInOrderUntilStopped)
{
    OrderThread thread;
    EXPECT_FALSE(thread.Post({1}));
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start());
    // More than the queue first holds: it grows and keeps the order.
    for (uint32_t id = 1000; id < 1300; ++id)
        ASSERT_TRUE(thread.Post({id}));
    ASSERT_TRUE(thread.Post({0}));
    thread.WaitUntilHandled();
    const std::vector<uint32_t> handled = thread.Handled();
    ASSERT_EQ(handled.size(), 300u);
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(handled[i], 1000 + i);
    EXPECT_EQ(thread.unhandled, 1);

    // Stop ends after the message in hand and drops the rest.
    ASSERT_TRUE(thread.Post({99}));
    ASSERT_TRUE(thread.Post({100}));
    while (!thread.holding)
        std::this_thread::yield();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        thread.release = true;
    });
    thread.Stop();
    releaser.join();
    EXPECT_TRUE(thread.exited);
    EXPECT_EQ(thread.Handled().back(), 99u) << "100 was dropped";
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.Post({101}));
    thread.WaitUntilHandled();  // returns at once once the loop has ended
}

// A thread that cannot be created, and one whose InitInstance fails: Start
// says so and the loop does not run, so nothing posted to it is accepted.
// Once the cause is gone the same object starts.
class InitThread : public OrderThread {
public:
    std::atomic<bool> initFails{false};

protected:
    bool InitInstance() override { return !initFails; }
};

TEST(MessageLoopThread, AThreadThatCannotStartRunsNoLoop)
{
    struct Case {
        const char* what;
        bool refuseThreads;
        bool initFails;
    };
    for (const Case& c : {Case{"no thread to give", true, false}, Case{"InitInstance fails", false, true}}) {
        InitThread thread;
        thread.initFails = c.initFails;
        {
            std::unique_ptr<RefusedThreads> refused = c.refuseThreads ? std::make_unique<RefusedThreads>() : nullptr;
            EXPECT_FALSE(thread.Start()) << c.what;
        }
        EXPECT_FALSE(thread.IsRunning()) << c.what;
        EXPECT_FALSE(thread.Post({1})) << c.what;
        thread.WaitUntilHandled();  // returns at once: there is no loop

        thread.initFails = false;
        ASSERT_TRUE(thread.Start()) << c.what;
        EXPECT_TRUE(thread.IsRunning()) << c.what;
        ASSERT_TRUE(thread.Post({2})) << c.what;
        thread.WaitUntilHandled();
        EXPECT_EQ(thread.Handled(), std::vector<uint32_t>{2}) << c.what;
    }
}

class ShowOnly : public MessageBoxService {
public:
    MessageAnswer Show(const std::string& text, const std::string& caption, MessageButtons,
                       MessageIcon) override
    {
        shown.push_back(caption + ": " + text);
        return MessageAnswer::Ok;
    }
    std::vector<std::string> shown;
};

// A service without a Post of its own shows posted boxes; without a service
// a posted box goes to standard error.
TEST(PostMessageBox, FallsBackToShowThenToStandardError)
{
    ShowOnly service;
    SetMessageBoxService(&service);
    PostMessageBox("Error writing buffer to waveout buffer, result 5");
    SetMessageBoxService(nullptr);
    EXPECT_EQ(service.shown, std::vector<std::string>{"Ormalin DVD-DTS: Error writing buffer to waveout buffer, result 5"});

    testing::internal::CaptureStderr();
    PostMessageBox("text", "caption");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
}

}  // namespace

// While it lives, no MessageLoopThread can start, as when the system has no
// thread to give.
#pragma once

#include "platform/message_thread.h"

class RefusedThreads {
public:
    RefusedThreads() { MessageLoopThread::RefuseThreadsForTesting(true); }
    ~RefusedThreads() { MessageLoopThread::RefuseThreadsForTesting(false); }
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;
};

// A busy-cursor service that counts what it is asked to show: how many busy
// spells began and how deep they nest now.
#pragma once

#include "platform/wait_cursor.h"

#include <atomic>

class RecordingWaitCursor : public WaitCursorService {
public:
    RecordingWaitCursor() { SetWaitCursorService(this); }
    ~RecordingWaitCursor() override { SetWaitCursorService(nullptr); }

    void Begin() override
    {
        ++begun;
        ++depth;
    }
    void End() override { --depth; }

    std::atomic<int> begun{0};
    std::atomic<int> depth{0};  // > 0 while the busy cursor shows
};

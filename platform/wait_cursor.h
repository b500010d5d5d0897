// The busy cursor shown while a slow operation runs on the user-interface
// thread (opening wave-out devices, for one). The application installs a
// service that shows it; without one nothing is shown.
#pragma once

class WaitCursorService {
public:
    virtual ~WaitCursorService() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
};

void SetWaitCursorService(WaitCursorService* service);

// Shows the busy cursor for the object's lifetime. Nested objects nest.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    WaitCursorService* service_;
};

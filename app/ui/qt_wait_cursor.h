// The busy cursor of the application: Qt's override cursor, shown while a
// slow operation (opening the preview devices) runs on the user-interface
// thread.
#pragma once

#include "platform/wait_cursor.h"

class QtWaitCursorService : public WaitCursorService {
public:
    // Installs itself; uninstalls itself when it goes.
    QtWaitCursorService();
    ~QtWaitCursorService() override;

    void Begin() override;
    void End() override;
};

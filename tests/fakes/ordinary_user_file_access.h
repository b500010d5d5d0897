// Root may open any file whatever its permission bits. Tests about
// permissions run the checks with the file-system rights of an ordinary
// user, as users run the program: the thread's file-system user becomes
// "nobody" for the object's lifetime. Without root nothing changes.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

class OrdinaryUserFileAccess {
public:
    OrdinaryUserFileAccess() : active_(::geteuid() == 0)
    {
        if (active_) {
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
        }
    }
    ~OrdinaryUserFileAccess()
    {
        if (active_) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    OrdinaryUserFileAccess(const OrdinaryUserFileAccess&) = delete;
    OrdinaryUserFileAccess& operator=(const OrdinaryUserFileAccess&) = delete;

private:
    static constexpr unsigned kNobody = 65534;
    bool active_;
};

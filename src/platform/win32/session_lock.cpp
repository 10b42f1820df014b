#include "platform/win32/session_lock.h"

namespace kwp::platform::win32 {

NamedMutexLock::NamedMutexLock(const std::string& name) {
    // The last error is read at once: no other call may come in between.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    const DWORD error = GetLastError();
    mutex_.Reset(mutex);
    // A mutex of that name that this user may not open was made by a copy
    // running elevated or at another integrity level: a copy all the same.
    // Any other failure lets this one run.
    alreadyExisted_ = error == ERROR_ALREADY_EXISTS || (!mutex && error == ERROR_ACCESS_DENIED);
}

}  // namespace kwp::platform::win32

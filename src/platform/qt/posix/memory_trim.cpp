/*
 * Folds repeated requests into one queued malloc_trim call, run when the event loop next turns.
 */
#include "memory_trim.h"

#include <malloc.h>

#include <QTimer>

namespace kwp::qt {

void ReturnFreeMemoryWhenIdle() {
    static bool asked = false;
    if (asked) return;
    asked = true;
    QTimer::singleShot(0, [] {
        asked = false;
        malloc_trim(0);
    });
}

}  // namespace kwp::qt

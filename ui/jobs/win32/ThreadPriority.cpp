// Windows thread priorities: "Lower" is below normal (-1), "Normal" is normal (0).
#include "ui/jobs/ThreadPriority.h"

#include <windows.h>

namespace ctflash {

void ApplyThreadPriority(JobPriority priority) {
    ::SetThreadPriority(::GetCurrentThread(), priority == JobPriority::Lower
                                                  ? THREAD_PRIORITY_BELOW_NORMAL
                                                  : THREAD_PRIORITY_NORMAL);
}

}  // namespace ctflash

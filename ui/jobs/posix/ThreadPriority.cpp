// Linux schedules threads by their own nice value; a new thread starts with its creator's.
// "Lower" is one nice step above that, "Normal" keeps it.
#include "ui/jobs/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace ctflash {

void ApplyThreadPriority(JobPriority priority) {
    if (priority == JobPriority::Normal) return;
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0 || nice >= 19) return;
    ::setpriority(PRIO_PROCESS, tid, nice + 1);
}

}  // namespace ctflash

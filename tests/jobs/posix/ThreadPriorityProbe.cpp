// Linux: a thread's own nice value, negated (a higher nice is a lower priority).
#include "tests/jobs/ThreadPriorityProbe.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ctflash::test {

int OwnSchedulingPriority() {
    return -::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

}  // namespace ctflash::test

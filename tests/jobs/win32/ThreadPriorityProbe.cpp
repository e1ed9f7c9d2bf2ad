// Windows: the thread priority the system holds for the calling thread (0 normal, -1 below).
#include "tests/jobs/ThreadPriorityProbe.h"

#include <windows.h>

namespace ctflash::test {

int OwnSchedulingPriority() { return ::GetThreadPriority(::GetCurrentThread()); }

}  // namespace ctflash::test

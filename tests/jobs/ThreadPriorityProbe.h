#pragma once
// The calling thread's scheduling priority as the system itself reports it, larger meaning
// scheduled more eagerly: the jobs' tests read it on the worker rather than trusting the
// job's own account. One file per system (posix/, win32/).

namespace ctflash::test {

int OwnSchedulingPriority();

}  // namespace ctflash::test

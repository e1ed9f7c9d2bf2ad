#pragma once
// The OS layer of the jobs: gives the calling thread a job's priority. One file per system
// (posix/, win32/). A priority the system refuses is left as it was: the job still runs.
#include "ui/jobs/JobPriority.h"

namespace ctflash {

void ApplyThreadPriority(JobPriority priority);

}  // namespace ctflash

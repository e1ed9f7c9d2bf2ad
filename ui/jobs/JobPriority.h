#pragma once
// How eagerly a job's worker is scheduled. The OS layer maps it (ThreadPriority.h).

namespace ctflash {

enum class JobPriority {
    Lower,   // one step below normal: the capture, which mostly waits on the line
    Normal,  // as the UI thread: the upload
};

}  // namespace ctflash

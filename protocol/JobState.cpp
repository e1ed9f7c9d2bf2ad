/*
 * Defines the process-wide job state: both flags start down, names empty, files closed, progress
 * zero.
 */
#include "protocol/JobState.h"

namespace ctflash {

std::atomic<bool> AbortFlag{false};
std::atomic<bool> FlashTimeoutFlag{false};
std::string UploadFileName;
std::string CaptureFileName;
std::ifstream UploadFile;
std::ofstream CaptureFile;
std::string SyncText;
std::int32_t SyncProgress = 0;

}  // namespace ctflash

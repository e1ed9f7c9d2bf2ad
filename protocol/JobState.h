#pragma once
// State shared between the host (window or console) and the running exchange. Flags are
// written by the host's thread and read afresh by the worker at each test, hence atomic.
// The names and files are touched by one side at a time, ordered by the job's start,
// its hand-overs and its end.
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>

namespace ctflash {

extern std::atomic<bool> AbortFlag;
extern std::atomic<bool> FlashTimeoutFlag;

extern std::string UploadFileName;
extern std::string CaptureFileName;
extern std::ifstream UploadFile;   // opened by the upload, closed by its finish step
extern std::ofstream CaptureFile;  // opened by the capture, closed by its finish step

extern std::string SyncText;
extern std::int32_t SyncProgress;

inline constexpr int FlashTimeoutMs = 25000;

}  // namespace ctflash

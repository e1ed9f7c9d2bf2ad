#pragma once
#include <cstdint>
#include <string>

namespace ctflash {

// How an upload run ended. The window ignores it; the console turns it into its exit status.
enum class UploadEnd {
    Aborted,    // Abort seen while waiting for "C", before a block or in the flash watch
    Refused,    // a reply that is neither ACK nor NAK, or a block never acknowledged
    Completed,  // FlashDone arrived while monitoring
    TimedOut,   // the flash timer fired while monitoring
};

// Where a run was when it ended, so the console can tell a person what state the receiver is
// in (before EOT its flash is untouched).
enum class UploadStage {
    WaitingForRequest,  // before the receiver's "C"
    Blocks,             // sending blocks; no EOT went out
    FlashWatch,         // EOT sent: the receiver is writing its flash
};

struct UploadResult {
    UploadEnd end = UploadEnd::Aborted;
    UploadStage stage = UploadStage::WaitingForRequest;
    std::uint32_t blocks = 0;        // blocks the image takes
    std::uint32_t acknowledged = 0;  // blocks the receiver acknowledged
    std::uint32_t resent = 0;        // sendings of a block after its first
};

// Tries of one block (the first sending included) before the run gives up on it.
inline constexpr int MaxBlockAttempts = 10;

// Keeps only the bytes 0x20..0x7F of `line`, in order.
void StripNonPrintable(std::string& line);

}  // namespace ctflash

#pragma once
#include <string>

#include "protocol/ExchangeHost.h"

namespace ctflash {

// How an upload run ended. The window ignores it; the console turns it into its exit status.
enum class UploadEnd {
    Aborted,    // Abort while waiting for "C" (or before a resend)
    Refused,    // a reply that is neither ACK nor NAK, or a block never acknowledged
    Completed,  // FlashDone arrived while monitoring
    TimedOut,   // the flash timer fired while monitoring
};

// Tries of one block (the first sending included) before the run gives up on it.
inline constexpr int MaxBlockAttempts = 10;

// Body of the Writes job: sends the image named by UploadFileName. Runs on the worker.
// Errors (file, port) leave it as exceptions.
UploadEnd WritesExecute(ExchangeHost& host);

// Keeps only the bytes 0x20..0x7F of `line`, in order.
void StripNonPrintable(std::string& line);

}  // namespace ctflash

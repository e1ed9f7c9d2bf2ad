#pragma once
#include "protocol/ExchangeHost.h"

namespace ctflash {

// Body of the Writes job: sends the image named by UploadFileName. Runs on the worker.
// Errors (file, port) leave it as exceptions.
void WritesExecute(ExchangeHost& host);

// Keeps only the bytes 0x20..0x7F of `line`, in order.
void StripNonPrintable(std::string& line);

}  // namespace ctflash

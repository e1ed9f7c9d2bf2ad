#pragma once
#include "protocol/ExchangeHost.h"

namespace ctflash {

// Body of the Reads job: captures an image from another sender into CaptureFileName.
// Runs on the worker. Errors of the receive phase are logged and handled inside; errors
// of the finishing phase leave it.
void ReadsExecute(ExchangeHost& host);

}  // namespace ctflash

#pragma once
// SIGINT and SIGTERM are the console's Abort button: the handler only sets AbortFlag, and
// the exchange decides when it looks at it.
namespace ctflash {

void InstallAbortSignals();

}  // namespace ctflash

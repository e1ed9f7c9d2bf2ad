#pragma once
// SIGINT and SIGTERM are the console's Abort button: the handler only sets AbortFlag, and
// the exchange decides when it looks at it. The handler removes itself, so a second Ctrl-C
// ends the program at once (the upload does not look at Abort once its blocks flow).
namespace ctflash {

void InstallAbortSignals();

}  // namespace ctflash

#include "cli/ConsoleSetup.h"

namespace ctflash {

// The terminal and the pipes already take the bytes as they are.
void PrepareConsole() {}

}  // namespace ctflash

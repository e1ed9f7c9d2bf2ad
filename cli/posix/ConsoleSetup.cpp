#include "cli/ConsoleSetup.h"

namespace ctflash {

// The terminal and the pipes already take the bytes as they are.
struct ConsoleSetup::Saved {};

ConsoleSetup::ConsoleSetup() = default;

ConsoleSetup::~ConsoleSetup() = default;

}  // namespace ctflash

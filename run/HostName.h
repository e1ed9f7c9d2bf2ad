#pragma once
// This machine's name, as the journal records it (UTF-8). Empty when the system gives none.
#include <string>

namespace ctflash::run {

std::string HostName();

}  // namespace ctflash::run

#pragma once
// Getting a written file's data onto the disk before it takes another file's place.
#include <string>

namespace ctflash {

// Asks the system to write the file's data at `path` through to its storage. True when done.
// Any thread.
bool SyncFileToDisk(const std::string& path);

}  // namespace ctflash

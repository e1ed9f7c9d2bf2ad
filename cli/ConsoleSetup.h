#pragma once
// Makes the standard streams carry the same bytes on every system: the log lines are UTF-8
// with LF endings. Called once, before anything is written.
namespace ctflash {

void PrepareConsole();

}  // namespace ctflash

#pragma once
// What the application's error box shows, the same for every face.
#include <string>

namespace ctflash {

// The program file's name without its folder, cut at its first full stop, lower case but
// for its first letter: "/usr/bin/ctflash" gives "Ctflash", "C:\tools\CTFLASH.EXE" too.
std::string ApplicationTitle(const std::string& programPath);

// The message as the box shows it: CR LF as a line break ("\n"), and a full stop added
// when its last character comes after "." in character code order.
std::string ErrorBoxText(const std::string& message);

}  // namespace ctflash

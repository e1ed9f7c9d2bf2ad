#pragma once
// ctflash-cli: the two exchanges from a terminal or a script.
// Exit status: 0 the exchange completed, 1 it ended any other way, 2 usage error.
namespace ctflash {

inline constexpr int ExitCompleted = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

int RunCli(int argc, char** argv);

}  // namespace ctflash

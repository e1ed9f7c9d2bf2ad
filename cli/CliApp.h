#pragma once
// ctflash-cli: the two exchanges and the station from a terminal or a script. Its exit codes
// are the one table in run/RunSink.h.
namespace ctflash {

int RunCli(int argc, char** argv);

}  // namespace ctflash

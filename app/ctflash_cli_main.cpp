/*
 * Hands the command line to RunCli and returns its result as the exit status.
 */
#include "cli/CliApp.h"

int main(int argc, char** argv) { return ctflash::RunCli(argc, argv); }

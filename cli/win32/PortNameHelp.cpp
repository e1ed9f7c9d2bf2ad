/*
 * Supplies the Windows wording of the help on port names, as string literals callers do not free.
 */
#include "cli/PortNameHelp.h"

namespace ctflash {

const char* PortNameHelp() {
    return "NAME is a port as `ctflash-cli ports` lists it (COM5, COM12) or its device path\n"
           "(\\\\.\\COM5); the default is the first port listed.\n";
}

const char* ListedNameHelp() { return "COM5, COM12 ..."; }

}  // namespace ctflash

#include "cli/PortNameHelp.h"

namespace ctflash {

const char* PortNameHelp() {
    return "NAME is a port as `ctflash-cli ports` lists it (ttyUSB0 means /dev/ttyUSB0) or\n"
           "any device path (a pseudo-terminal too); the default is the first port listed.\n";
}

const char* ListedNameHelp() { return "the device without /dev/"; }

}  // namespace ctflash

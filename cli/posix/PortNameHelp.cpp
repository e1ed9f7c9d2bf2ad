/*
 * Supplies the POSIX wording of the help on port names as string literals, which last as long as
 * the program and are not the caller's to free.
 */
#include "cli/PortNameHelp.h"

namespace ctflash {

const char* PortNameHelp() {
    return "NAME is a port as `ctflash-cli ports` lists it (ttyUSB0 means /dev/ttyUSB0) or\n"
           "any device path (a pseudo-terminal too); the default is the first port listed.\n"
           "A serial server on the network is named rfc2217://HOST:PORT (a server that sets\n"
           "the line as asked, RFC 2217) or socket://HOST:PORT (a raw TCP port: the server's\n"
           "own line settings must be 115200 8N1).\n";
}

// A fragment without a line end, unlike the text above.
const char* ListedNameHelp() { return "the device without /dev/"; }

}  // namespace ctflash

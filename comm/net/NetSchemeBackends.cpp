// The backends beside the system's serial layer on this system: network serial ports.
#include "comm/PortBackends.h"
#include "comm/net/NetPortBackend.h"

namespace ctflash {

const std::vector<const PortBackend*>& SchemePortBackends() {
    static const net::NetPortBackend rfc2217(net::NetScheme::Rfc2217);
    static const net::NetPortBackend socket(net::NetScheme::Socket);
    static const std::vector<const PortBackend*> backends{&rfc2217, &socket};
    return backends;
}

}  // namespace ctflash

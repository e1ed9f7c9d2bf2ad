// A build without port backends beside the system's serial layer.
#include "comm/PortBackends.h"

namespace ctflash {

const std::vector<const PortBackend*>& SchemePortBackends() {
    static const std::vector<const PortBackend*> none;
    return none;
}

}  // namespace ctflash

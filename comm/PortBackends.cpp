/*
 * Picks the backend for a port name from its form: a name without "://" goes to the system's
 * backend, any other to the backend whose scheme matches exactly, case included.
 */
#include "comm/PortBackends.h"

#include <cerrno>

namespace ctflash {

std::string PortScheme(const std::string& name) {
    const auto at = name.find("://");
    return at == std::string::npos ? std::string() : name.substr(0, at);
}

const PortBackend* BackendFor(const std::string& name, PortOpenFailure& why) {
    const std::string scheme = PortScheme(name);
    // A name that begins with "://" has an empty scheme too and also ends here.
    if (scheme.empty()) return &SystemPortBackend();
    std::string known;
    for (const PortBackend* backend : SchemePortBackends()) {
        if (backend->Scheme() == scheme) return backend;
        known += (known.empty() ? "" : ", ") + backend->Scheme() + "://HOST:PORT";
    }
    why.err = EINVAL;
    why.step = "name";
    why.reason = known.empty() ? Message(TextId::OpenUnknownSchemeNone, {scheme})
                               : Message(TextId::OpenUnknownScheme, {scheme, known});
    return nullptr;
}

}  // namespace ctflash

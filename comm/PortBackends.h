#pragma once
// The backends this build knows, and the choice among them by the form of a port's name.
#include <string>
#include <vector>

#include "comm/PortBackend.h"

namespace ctflash {

// The system's own serial layer (POSIX termios, or the Windows communications API).
const PortBackend& SystemPortBackend();

// The backends that serve a scheme ("rfc2217://...", "socket://..."), in this build.
const std::vector<const PortBackend*>& SchemePortBackends();

// The scheme of `name` ("rfc2217" for "rfc2217://host:4000"); empty for a device name.
std::string PortScheme(const std::string& name);

// The backend for `name`: the one of its scheme, or the system's for a device name. Null when
// no backend serves the scheme; `why` then says so and lists the known schemes.
const PortBackend* BackendFor(const std::string& name, PortOpenFailure& why);

}  // namespace ctflash

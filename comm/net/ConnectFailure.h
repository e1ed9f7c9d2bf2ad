#pragma once
// Why a connection to a network serial port failed, in a person's words, with the nearest
// errno value (for the console's advice and the status tooltip).
#include <string>

#include "comm/PortStatus.h"
#include "comm/net/NetPortAddress.h"

namespace ctflash::net {

// `gensioErr` is what connecting gave (GE_TIMEDOUT when the time-out came first).
PortOpenFailure ConnectFailure(int gensioErr, const NetPortAddress& address);

// The server closed the connection right after taking it; `said` is what it sent first
// (ser2net says why on a raw port: "Port already in use", ...), possibly nothing. Busy, unless
// its words say otherwise.
PortOpenFailure RefusalFailure(const std::string& said);

}  // namespace ctflash::net

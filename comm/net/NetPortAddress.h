#pragma once
// A network serial port's name, "rfc2217://HOST:PORT" or "socket://HOST:PORT" (the form
// pyserial made familiar), taken apart, and the gensio connection that reaches it.
#include <cstdint>
#include <string>

#include "text/Message.h"

namespace ctflash::net {

enum class NetScheme {
    Rfc2217,  // telnet with the COM-PORT option: the server sets the line as asked
    Socket,   // raw TCP: the bytes as they are, the line as the server was set up
};

struct NetPortAddress {
    NetScheme scheme = NetScheme::Socket;
    std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = 0;

    // "HOST:PORT" as a person writes it ([::1]:4000 for IPv6).
    std::string Where() const;
    // The gensio string of the TCP connection to the server, "tcp(nodelay),HOST,PORT" (the
    // link puts telnet on top of it for RFC 2217).
    std::string GensioTarget() const;
};

// Takes `name` apart. False with `problem` saying what is wrong for a name that is not
// SCHEME://HOST:PORT with PORT 1..65535 (the scheme itself is known to the caller).
bool ParseNetPortName(const std::string& name, NetPortAddress& out, Message& problem);

}  // namespace ctflash::net

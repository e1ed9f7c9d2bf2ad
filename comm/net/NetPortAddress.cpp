/*
 * Splits a network port name at "://", accepts one of two schemes, separates host and port, and
 * builds display text and a gensio string back from the parts. Parsing writes into the caller's
 * address as it goes, so its fields count only after a true return. Both builders tell IPv6 by a
 * colon in the host, which is kept without brackets; only the display text puts them back.
 */
#include "comm/net/NetPortAddress.h"

namespace ctflash::net {

namespace {

// The length check keeps std::stoul from throwing on overflow: five digits give at most 99999,
// which the range check then refuses. "00080" passes as 80, but "000080" is too long.
bool ParsePortNumber(const std::string& text, std::uint16_t& out) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(text);
    if (value == 0 || value > 65535) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::string NetPortAddress::Where() const {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string NetPortAddress::GensioTarget() const {
    // No Nagle delay: every block waits for a one-byte answer, and every answer for the
    // block before it.
    const bool ipv6 = host.find(':') != std::string::npos;
    return "tcp(nodelay)," + std::string(ipv6 ? "ipv6," : "") + host + "," + std::to_string(port);
}

bool ParseNetPortName(const std::string& name, NetPortAddress& out, Message& problem) {
    const auto at = name.find("://");
    const std::string scheme = at == std::string::npos ? std::string() : name.substr(0, at);
    const std::string form = (scheme.empty() ? std::string("SCHEME") : scheme) + "://HOST:PORT";
    if (scheme == "rfc2217")
        out.scheme = NetScheme::Rfc2217;
    else if (scheme == "socket")
        out.scheme = NetScheme::Socket;
    else {
        problem = {TextId::NetNameNotNetwork, {form}};
        return false;
    }
    // A scheme matched, so "://" was found and `at` is a real position here.
    const std::string rest = name.substr(at + 3);
    std::string host, port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        // For "[::1]:4000" `close` is 4 and the colon must stand at 5; the host becomes "::1" and
        // the port "4000".
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            problem = {TextId::NetNameFormIpv6, {form}};
            return false;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        // First and last colon must be the same one, so an IPv6 address without brackets is
        // refused rather than split at a guess.
        if (colon == std::string::npos || rest.find(':') != colon) {
            problem = {TextId::NetNameForm, {form}};
            return false;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    // The host goes unquoted into the gensio string, where commas separate fields and parentheses
    // hold options.
    if (host.empty() || host.find_first_of(",/ ()") != std::string::npos) {
        problem = {TextId::NetNameFormHost, {form}};
        return false;
    }
    if (!ParsePortNumber(port, out.port)) {
        problem = {TextId::NetNamePortNumber, {form}};
        return false;
    }
    out.host = host;
    return true;
}

}  // namespace ctflash::net

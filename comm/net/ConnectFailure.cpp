/*
 * Turns a gensio connect error, or the last words of a server that hung up, into a failure record
 * with the step, an errno value and a message. The two entry points meet: a connection closed or
 * broken while opening is handled as a refusal without words. Server text is cleaned before it is
 * searched or shown.
 */
#include "comm/net/ConnectFailure.h"

#include <gensio/gensio.h>

#include <cerrno>

namespace ctflash::net {

namespace {

// The printable part of what a server said, on one line.
std::string Printable(const std::string& said) {
    std::string out;
    for (char c : said) {
        // The cast keeps bytes above 0x7F from turning negative where char is signed; they fail
        // the range test and are dropped, as tabs are. A run of line ends becomes one space:
        // "a\r\n\r\nb" gives "a b".
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F)
            out.push_back(c);
        else if ((c == '\r' || c == '\n') && !out.empty() && out.back() != ' ')
            out.push_back(' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Cut at 120 characters, so at most 123 come out with the dots.
    return out.size() > 120 ? out.substr(0, 120) + "..." : out;
}

}  // namespace

PortOpenFailure ConnectFailure(int gensioErr, const NetPortAddress& address) {
    PortOpenFailure why;
    why.step = "open";
    const std::string where = address.Where();
    switch (gensioErr) {
        case GE_CONNREFUSE:
            why.err = ECONNREFUSED;
            why.reason = {TextId::NetConnectionRefused, {where}};
            break;
        case GE_TIMEDOUT:
            why.err = ETIMEDOUT;
            why.reason = {TextId::NetNoAnswer, {where}};
            break;
        case GE_HOSTDOWN:
            why.err = EHOSTUNREACH;
            why.reason = {TextId::NetHostUnreachable, {where}};
            break;
        case GE_NOTFOUND:
        case GE_UNKNOWN_NAME_ERROR:
        case GE_NAME_ERROR:
        case GE_NAME_SERVER_FAILURE:
        case GE_NAME_INVALID:
        case GE_NAME_NET_NOT_UP:
            why.err = EHOSTUNREACH;
            // Only the host is named: the port plays no part in looking up a name.
            why.reason = {TextId::NetUnknownHost, {address.host}};
            break;
        case GE_REMCLOSE:
        case GE_COMMERR:
            return RefusalFailure({});
        default:
            why.err = EIO;
            why.reason = {TextId::NetCannotConnect, {where, gensio_err_to_str(gensioErr)}};
            break;
    }
    return why;
}

PortOpenFailure RefusalFailure(const std::string& said) {
    PortOpenFailure why;
    why.step = "open";
    const std::string words = Printable(said);
    // A server that sent nothing but control bytes counts as silent too, since Printable leaves
    // nothing of them.
    if (words.empty()) {
        // What ser2net does, saying nothing through telnet, when another client holds the
        // port or its device does not open.
        why.err = EBUSY;
        why.reason = TextId::NetBusyClosedAtOnce;
    } else if (words.find("in use") != std::string::npos) {
        // ser2net's own words ("Port already in use"), whatever language the user reads.
        why.err = EBUSY;
        why.reason = {TextId::NetBusySaid, {words}};
    } else {
        why.err = ECONNRESET;
        why.reason = {TextId::NetClosedSaid, {words}};
    }
    return why;
}

}  // namespace ctflash::net

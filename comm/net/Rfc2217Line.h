#pragma once
// The line settings of an RFC 2217 server, asked through the telnet COM-PORT option: the
// rate, 8 data bits, no parity and one stop bit, each confirmed by the server's answer; then
// DTR and RTS raised without waiting for an answer, as a server in front of a device
// without modem lines (ser2net before a pseudo-terminal) gives none, and that is no failure,
// as ENOTTY is none on a local pseudo-terminal.
#include <cstdint>
#include <string>

#include "comm/Deadline.h"
#include "comm/PortStatus.h"
#include "comm/net/GensioLink.h"

namespace ctflash::net {

class Rfc2217Line {
public:
    // Asks for the settings on `link` and waits for the answers until `limit`. False with
    // `why` filled when the server does not take the option, does not answer in time or
    // sets anything else. The answers are kept here, so this object must outlive the
    // link's connection (a late answer still reaches it).
    bool Set(GensioLink& link, std::uint32_t baud, const Deadline& limit, PortOpenFailure& why);

private:
    // Written by whichever thread handles the answer, under the link's lock.
    struct Answer {
        GensioLink* link = nullptr;
        bool came = false;
        int err = 0;
        unsigned value = 0;
    };
    static void Answered(sergensio* sio, int err, unsigned value, void* answer);

    Answer baud_, size_, parity_, stop_;
};

}  // namespace ctflash::net

#pragma once
// Plays another sender against the tool's capture: waits for "C", sends the image in
// 1024-byte blocks, resends on NAK, ends with EOT and follows the flash-progress codes up
// to the end byte. Fault options make the capture's error paths reachable.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/PtyEndpoint.h"
#include "sim/SimOptions.h"

namespace ctflash::sim {

class VirtualSender {
public:
    // Reads the image; throws std::runtime_error when it cannot.
    VirtualSender(PtyEndpoint& port, const SimOptions& options);

    // 0 when the end byte arrived, else 1.
    int run();

private:
    enum class Reply { Ack, Nak, Ended, None };

    int exchange();
    void sendBlock(std::size_t index, bool firstSending);
    // The answer to a block. Before block 1 is answered, a repeated "C" counts as a NAK:
    // the receiver did not get it and asks again, as XMODEM-CRC receivers do.
    Reply awaitReply(const std::string& what, bool firstBlock = false);
    int followFlash(std::optional<std::uint8_t> first);
    void send(const std::uint8_t* data, std::size_t count);

    PtyEndpoint& port_;
    const SimOptions& opt_;
    std::vector<std::uint8_t> image_;
};

}  // namespace ctflash::sim

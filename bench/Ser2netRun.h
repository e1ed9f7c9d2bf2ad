#pragma once
// One paced ctflash-cli write through a real ser2net on 127.0.0.1 (RFC 2217): the server's
// device is a pty whose other end a LineRelay joins to a ctflash-sim receiver, so the block
// phase is timed on the same kind of line as a direct upload's. ser2net serves it as README
// configures it (chardelay off), or with its defaults (chardelay on: it holds the device's
// bytes back for a moment to send more at once, the receiver's ACKs included).
#include <optional>
#include <string>

namespace ctflash::bench {

struct Ser2netFigures {
    std::optional<double> seconds;  // first byte of the first block to EOT
    bool intact = false;
    std::string problem;  // why there is no figure
};

Ser2netFigures RunThroughSer2net(const std::string& cli, const std::string& sim,
                                 const std::string& work, const std::string& image, int baud,
                                 int limitMs, bool chardelay);

}  // namespace ctflash::bench

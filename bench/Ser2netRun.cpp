/*
 * Times one upload that passes through a ser2net server: the tool writes to the server's port, the
 * server to a pseudo-terminal, and a relay carries the bytes on to a simulated receiver. Failures
 * once the relay is being set up are returned in the problem text; earlier ones are thrown.
 */
#include "bench/Ser2netRun.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "bench/BenchImage.h"
#include "bench/BenchPty.h"
#include "bench/Child.h"
#include "bench/LineRelay.h"
#include "tests/support/Ser2net.h"

namespace ctflash::bench {

Ser2netFigures RunThroughSer2net(const std::string& cli, const std::string& sim,
                                 const std::string& work, const std::string& image, int baud,
                                 int limitMs, bool chardelay) {
    Ser2netFigures fig;
    // Removed before the run, so that an old copy cannot be taken for the new one.
    const std::string out = work + "/through-ser2net.upd";
    ::unlink(out.c_str());
    BenchPty line;
    Child receiver({sim, "receiver", "--save", out, "--timeout", "60", "--baud",
                    std::to_string(baud)},
                   -1, -1, true);
    const int receiverFd = OpenRawTty(receiver.readLine(5000));
    // The tool, server and relay live inside this block and are destroyed in that order, also on
    // an exception. The relay's thread has thus ended before receiverFd is closed below.
    try {
        LineRelay relay(line.master(), receiverFd, false);
        test::Ser2net server({{true, line.slavePath(), "115200n81", chardelay}}, work);
        Child tool({cli, "write", "--port", server.Name(0), image}, -1, -1, true);
        // Its first line comes after its purge: from then on a "C" is no longer lost.
        if (tool.readLine(10000).empty()) fig.problem = "ctflash-cli did not start the upload";
        // Done even when no line came, so the tool can still run to its end or its limit.
        relay.release();
        const ChildEnd end = tool.wait(limitMs);
        receiver.wait(10000);
        fig.seconds = relay.blocksToEot();
        fig.intact = FileText(out) == FileText(image);
        // A failed exit replaces an earlier problem text, as it carries the status and the tool's
        // own output.
        if (end.status != 0)
            fig.problem = "ctflash-cli exit " + std::to_string(end.status) + ": " + tool.rest();
    } catch (const std::exception& e) {
        fig.problem = e.what();
    }
    ::close(receiverFd);
    return fig;
}

}  // namespace ctflash::bench

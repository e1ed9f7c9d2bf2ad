/*
 * Builds one chain per port: the slave the tool opens, its master, a relay, and the terminal of a
 * simulated receiver. One index ties the entries of all the vectors together. A single tool
 * process gets all the ports, each relay is released when its port first reports, and the saved
 * files are compared once the receivers have ended.
 */
#include "bench/ManyPortsRun.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>

#include "bench/BenchImage.h"
#include "bench/BenchPty.h"
#include "bench/LineRelay.h"
#include "comm/PortListing.h"

namespace ctflash::bench {

ManyPortsFigures RunManyPorts(const std::string& cli, const std::string& sim,
                              const std::string& work, const std::string& image, int ports,
                              int baud, int limitMs) {
    ManyPortsFigures fig;
    std::vector<std::unique_ptr<BenchPty>> lines;
    std::vector<std::unique_ptr<Child>> receivers;
    std::vector<int> receiverFds;
    std::vector<std::unique_ptr<LineRelay>> relays;
    std::vector<std::string> saved;
    std::vector<std::string> args{cli, "write"};
    for (int i = 0; i < ports; ++i) {
        // The path is cleared first, or a file from an earlier run could pass for this one's
        // result.
        saved.push_back(work + "/many-" + std::to_string(i) + ".upd");
        ::unlink(saved.back().c_str());
        lines.push_back(std::make_unique<BenchPty>());
        receivers.push_back(std::make_unique<Child>(
            std::vector<std::string>{sim, "receiver", "--save", saved.back(), "--timeout", "60",
                                     "--baud", std::to_string(baud)},
            -1, -1, true));
        // The receiver prints its terminal's path first, so reading it also waits until the
        // terminal exists. If nothing comes in 5 seconds the path is empty and OpenRawTty throws.
        receiverFds.push_back(OpenRawTty(receivers.back()->readLine(5000)));
        relays.push_back(std::make_unique<LineRelay>(lines.back()->master(), receiverFds.back(),
                                                     false));
        args.insert(args.end(), {"--port", lines.back()->slavePath()});
        fig.ports.push_back({ShortPortName(lines.back()->slavePath()), std::nullopt, false});
    }
    args.push_back(image);
    Child tool(args, -1, -1, true);
    // A port's first line comes after its purge: from then on its receiver's "C" may pass.
    int released = 0;
    // A port that stays silent does not hold up the run for ever. The limit is tested between
    // reads of up to a second, so the loop can last about 11 seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (released < ports && std::chrono::steady_clock::now() < end) {
        const std::string line = tool.readLine(1000);
        for (int i = 0; i < ports; ++i) {
            // Matches only at the start of the line, and the colon keeps a name from matching a
            // longer one: "pts/1: " does not fit "pts/12: ".
            if (line.rfind(fig.ports[i].name + ": ", 0) == 0) {
                relays[i]->release();
                ++released;
            }
        }
    }
    fig.tool = tool.wait(limitMs);
    // Lines the release loop took are no longer in here.
    fig.toolOutput = tool.rest();
    const std::string want = FileText(image);
    for (int i = 0; i < ports; ++i) {
        // The receiver must have ended before its file is compared, or the file might still be
        // incomplete.
        receivers[i]->wait(10000);
        fig.ports[i].seconds = relays[i]->blocksToEot();
        fig.ports[i].intact = FileText(saved[i]) == want;
    }
    // Joins the relay threads before their descriptors close; a closed number could be reused
    // while a thread still polls it. The masters close later, when lines goes out of scope.
    relays.clear();
    for (int fd : receiverFds) ::close(fd);
    return fig;
}

}  // namespace ctflash::bench

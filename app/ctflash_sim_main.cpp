// ctflash-sim: a virtual receiver and a virtual sender on a pseudo-terminal, and a maker of
// update images, so the tool can be tried and tested without hardware.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "sim/ImageMaker.h"
#include "sim/PtyEndpoint.h"
#include "sim/ReceiverLine.h"
#include "sim/SimDiag.h"
#include "sim/SimOptions.h"
#include "sim/SimStop.h"
#include "sim/VirtualSender.h"

namespace {

// Only raises a flag: a signal can interrupt the program at any point, so printing and cleaning up
// are left to code outside the handler.
void OnStopSignal(int) { ctflash::sim::StopRequested().store(true); }

int RunPeer(const ctflash::sim::SimOptions& opt) {
    using namespace ctflash::sim;
    PtyEndpoint port;
    port.setBaud(opt.baud);
    // Declared after the port it is given, so it is destroyed before the port.
    std::optional<VirtualSender> sender;
    if (opt.mode == SimMode::Sender) sender.emplace(port, opt);  // a bad image fails here
    if (!opt.link.empty()) port.makeLink(opt.link);
    std::printf("%s\n", port.slavePath().c_str());
    // Standard output to a pipe is buffered in blocks: without the flush, a program waiting to
    // read the path would get nothing while the peer runs.
    std::fflush(stdout);
    if (sender) return sender->run();
    ReceiverLine line(port, opt);
    return line.run();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ctflash::sim;
    std::string error;
    const auto opt = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!opt) {
        std::fprintf(stderr, "ctflash-sim: %s\n%s", error.c_str(), SimUsage().c_str());
        return 2;
    }
    if (opt->mode == SimMode::Help) {
        std::printf("%s\n%s", SimUsage().c_str(), SimHelp().c_str());
        return 0;
    }
    if (opt->mode == SimMode::Version) {
        std::printf("ctflash-sim %s\n", ctflash::ProjectVersion);
        return 0;
    }
    // The rest of the structure is zero, so SA_RESTART is not set: a blocking read or poll that a
    // signal interrupts fails with EINTR instead of carrying on.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    try {
        if (opt->mode == SimMode::MkImage) {
            WriteImage(opt->file, opt->size, opt->seed);
            return 0;
        }
        return RunPeer(*opt);
    } catch (const std::exception& e) {
        // Failures while making the image or running the peer end here with exit 1; a command line
        // that does not parse gives 2.
        Diag(e.what());
        return 1;
    }
}

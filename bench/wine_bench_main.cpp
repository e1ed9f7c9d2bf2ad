// ctflash-bench-wine: the console of the Windows build under Wine beside the console of the
// Linux build, on the same lines: captures from and uploads to ctflash-sim, paced at 115200
// baud (or --baud) and unpaced. Prints a table; judges nothing unless asked (--fail-over).
// Runs in a Wine session (tests/windows/wine-session.sh), where COM7 opens
// $CTFLASH_WINE_PORTS/com7; scripts/bench.sh --wine sets it up.
//
//   ctflash-bench-wine BUILD_DIR CLI_EXE [--quick] [--only N] [--baud B] [--fail-over RATIO]
//     N: one of the numbered sections. --baud: the paced sections' rate (default 115200).
//     --fail-over: exit 1 when a paced run's line time under Wine is more than RATIO times
//     the Linux one, or a run did not complete whole. scripts/test-windows.sh runs W1 so: a
//     capture under Wine must keep pace with the line.
//
// Every transfer runs through a LineRelay, as in ctflash-bench: "line" is the time from the
// first byte of the first block to EOT, "command" the whole run of the program (for a
// capture, the flash-progress play-back after EOT included; under Wine, its start too).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchImage.h"
#include "bench/BenchPty.h"
#include "bench/Child.h"
#include "bench/LineRelay.h"

namespace ctflash::bench {
namespace {

constexpr int RunLimitMs = 600000;
const char* const WinePort = "COM7";

struct Setup {
    std::string cli, sim, wineCli, work, links;
};

enum class Tool { Linux, Wine };
enum class Job { Capture, Upload };

struct Figures {
    std::optional<double> line;  // first block to EOT
    double command = 0;          // the tool's whole run
    ChildEnd end;
    bool intact = false;
    std::string said;  // what the tool printed after its first line
};

// The tool's side of the line: a pty whose slave the Linux tool opens by path, and the
// Windows tool as COM7 (its link re-pointed at the slave).
std::string PortFor(const Setup& s, Tool tool, const BenchPty& pty) {
    if (tool == Tool::Linux) return pty.slavePath();
    const std::string link = s.links + "/com7";
    ::unlink(link.c_str());
    if (::symlink(pty.slavePath().c_str(), link.c_str()) != 0) return {};
    return WinePort;
}

std::vector<std::string> ToolCommand(const Setup& s, Tool tool, std::vector<std::string> args) {
    std::vector<std::string> argv;
    if (tool == Tool::Wine)
        argv = {"wine", s.wineCli};
    else
        argv = {s.cli};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

Figures Run(const Setup& s, Tool tool, Job job, const std::string& image, int baud) {
    Figures fig;
    const std::string out = s.work + "/received.upd";
    ::unlink(out.c_str());
    ::unlink((out + ".part").c_str());

    BenchPty toolSide;
    const std::string port = PortFor(s, tool, toolSide);
    std::vector<std::string> simArgs;
    if (job == Job::Capture)
        simArgs = {s.sim, "sender", image, "--timeout", "60"};
    else
        simArgs = {s.sim, "receiver", "--save", out, "--timeout", "60"};
    if (baud) simArgs.insert(simArgs.end(), {"--baud", std::to_string(baud)});
    Child sim(simArgs, -1, -1, true);
    const int simFd = OpenRawTty(sim.readLine(5000));

    // Side A sends the blocks: the virtual sender for a capture, the tool for an upload.
    std::unique_ptr<LineRelay> relay;
    std::unique_ptr<Child> run;
    const auto start = std::chrono::steady_clock::now();
    if (job == Job::Capture) {
        relay = std::make_unique<LineRelay>(simFd, toolSide.master(), false);
        relay->release();
        run = std::make_unique<Child>(ToolCommand(s, tool, {"read", "--port", port, out}), -1, -1,
                                      true);
    } else {
        relay = std::make_unique<LineRelay>(toolSide.master(), simFd, false);
        run = std::make_unique<Child>(ToolCommand(s, tool, {"write", "--port", port, image}), -1,
                                      -1, true);
        // Its first line comes after its purge: from then on a "C" is no longer lost.
        run->readLine(30000);
        relay->release();
    }
    fig.end = run->wait(RunLimitMs);
    fig.command = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sim.wait(RunLimitMs);
    fig.said = run->rest();
    fig.line = relay->blocksToEot();
    relay.reset();
    ::close(simFd);
    fig.intact = FileText(out) == FileText(image);
    return fig;
}

void Row(const char* what, const Figures& f, std::optional<double> base) {
    if (f.end.status != 0)
        std::printf("  (%s: exit %d, it said: %s)\n", what, f.end.status, f.said.c_str());
    if (!f.line) {
        std::printf("  %-28s   no figure (the transfer did not complete)\n", what);
        return;
    }
    std::printf("  %-28s %8.2f s %9.2f s %8.2f s   %s", what, *f.line, f.command, f.end.cpuSeconds,
                f.intact ? "intact" : "NOT intact");
    if (base) std::printf("   line x%.2f of Linux", *f.line / *base);
    std::printf("\n");
}

// The run with the shortest line time: load on the machine only ever adds time.
void KeepFastest(std::optional<Figures>& best, Figures f) {
    if (!best || (f.line && (!best->line || *f.line < *best->line))) best = std::move(f);
}

// Whether Wine kept within `failOver` times the Linux line time (no limit: always).
bool Compare(const Setup& s, const std::string& title, Job job, const std::string& image, int baud,
             std::optional<double> lineLimit, int repeats, std::optional<double> failOver) {
    std::printf("%s%s\n", title.c_str(),
                repeats > 1 ? (", fastest of " + std::to_string(repeats) + " each").c_str() : "");
    std::printf("  %-28s %10s %11s %10s\n", "", "line", "command", "CPU");
    if (lineLimit) std::printf("  %-28s %8.2f s\n", "line limit (1029 B x 10 bit)", *lineLimit);
    std::optional<Figures> onLinux, underWine;
    for (int r = 0; r < repeats; ++r) {  // interleaved, so both meet the same load
        KeepFastest(onLinux, Run(s, Tool::Linux, job, image, baud));
        KeepFastest(underWine, Run(s, Tool::Wine, job, image, baud));
    }
    const char* verb = job == Job::Capture ? "read" : "write";
    Row((std::string("ctflash-cli ") + verb + " (Linux)").c_str(), *onLinux, std::nullopt);
    Row((std::string("ctflash-cli.exe ") + verb + " (Wine)").c_str(), *underWine, onLinux->line);
    if (onLinux->line && underWine->line)
        std::printf("  %-28s %+7.1f %% line, %+.1f %% command\n", "Wine beside Linux",
                    100.0 * (*underWine->line / *onLinux->line - 1.0),
                    100.0 * (underWine->command / onLinux->command - 1.0));
    std::printf("\n");
    if (!failOver) return true;
    const bool whole = onLinux->line && underWine->line && onLinux->intact && underWine->intact;
    const bool kept = whole && *underWine->line <= *failOver * *onLinux->line;
    if (whole)
        std::printf("  %s: Wine %.2f s, Linux %.2f s: x%.2f, the limit x%.2f\n\n",
                    kept ? "kept pace" : "FELL BEHIND", *underWine->line, *onLinux->line,
                    *underWine->line / *onLinux->line, *failOver);
    else
        std::printf("  FAILED: a run did not complete whole, no figure to compare\n\n");
    return kept;
}

int Main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: ctflash-bench-wine BUILD_DIR CLI_EXE [--quick] [--only N] "
                     "[--baud B] [--fail-over RATIO]\n");
        return 2;
    }
    const char* links = std::getenv("CTFLASH_WINE_PORTS");
    if (!links) {
        std::fprintf(stderr,
                     "ctflash-bench-wine: run it in a Wine session (scripts/bench.sh --wine)\n");
        return 2;
    }
    char* build = realpath(argv[1], nullptr);
    char* exe = realpath(argv[2], nullptr);
    if (!build || !exe) {
        std::fprintf(stderr, "ctflash-bench-wine: no %s\n", build ? argv[2] : argv[1]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool quick = false;
    int only = 0;
    std::optional<double> failOver;
    int baud = 115200;  // the paced sections' line
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") quick = true;
        if (a == "--only" && i + 1 < argc) only = std::atoi(argv[++i]);
        if (a == "--fail-over" && i + 1 < argc) failOver = std::atof(argv[++i]);
        if (a == "--baud" && i + 1 < argc) baud = std::atoi(argv[++i]);
    }
    const auto section = [only](int n) { return only == 0 || only == n; };
    std::string tmpl = std::string(build) + "/bench-wine-XXXXXX";
    if (!mkdtemp(tmpl.data())) return 1;
    Setup s{std::string(build) + "/ctflash-cli", std::string(build) + "/ctflash-sim", exe, tmpl,
            links};
    std::free(build);
    std::free(exe);

    const std::size_t paced = quick ? (64u << 10) : (256u << 10);
    const std::size_t unpaced = quick ? (512u << 10) : (2u << 20);
    const std::string pacedImage = MakeImage(s.sim, s.work, paced);
    const std::string unpacedImage = MakeImage(s.sim, s.work, unpaced);
    const double blocks = static_cast<double>((paced + 1023) / 1024);
    const double lineLimit = blocks * 1029.0 * 10.0 / baud;
    const std::string rate = std::to_string(baud);

    std::printf(
        "ctflash under Wine beside Linux (times: line = first block to EOT, command = the\n"
        "program's whole run, CPU = the program's own, wineserver apart)\n\n");
    const std::string pacedKiB = std::to_string(paced >> 10) + " KiB";
    const std::string unpacedKiB = std::to_string(unpaced >> 10) + " KiB";
    // The paced runs wait on the line, so a few of them cost little and show through the
    // load of a shared machine.
    const int repeats = quick ? 2 : 3;
    // Only the paced runs are judged: unpaced, Wine's figure is the cost of its calls.
    bool kept = true;
    if (section(1))
        kept &= Compare(s, "W1. Capture, " + pacedKiB + " from ctflash-sim sender --baud " + rate,
                        Job::Capture, pacedImage, baud, lineLimit, repeats, failOver);
    if (section(2))
        kept &= Compare(s, "W2. Upload, " + pacedKiB + " to ctflash-sim receiver --baud " + rate,
                        Job::Upload, pacedImage, baud, lineLimit, repeats, failOver);
    if (section(3))
        Compare(s, "W3. Capture, " + unpacedKiB + " from ctflash-sim sender, unpaced pty",
                Job::Capture, unpacedImage, 0, std::nullopt, 1, std::nullopt);
    if (section(4))
        Compare(s, "W4. Upload, " + unpacedKiB + " to ctflash-sim receiver, unpaced pty",
                Job::Upload, unpacedImage, 0, std::nullopt, 1, std::nullopt);

    ::unlink((s.links + "/com7").c_str());
    const std::string cleanup = "rm -rf '" + s.work + "'";
    const bool cleaned = std::system(cleanup.c_str()) == 0;
    return kept && cleaned ? 0 : 1;
}

}  // namespace
}  // namespace ctflash::bench

int main(int argc, char** argv) { return ctflash::bench::Main(argc, argv); }

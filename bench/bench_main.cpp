// ctflash-bench: throughput, line efficiency and cost of ctflash-cli beside lrzsz, on
// pseudo-terminals. Prints a table; judges nothing.
//
//   ctflash-bench BUILD_DIR [--quick] [--only N]   (N: one of the numbered sections)
//
// Section 5 prices a USB serial adapter's latency timer: the virtual receiver holds every
// answer back (--ack-delay) as the adapter would hold the received byte. Section 6 runs eight
// paced receivers at once from one ctflash-cli; section 7 puts a real ser2net on the line.
// Section 8 runs `ctflash-cli station`: 32 paced bays of three units each against a lone
// unit, its memory over two hundred units, and its CPU while eight bays wait for receivers.
// Section 9 feeds the window's Qt face the events of 32 busy bays (ctflash-bench-window).
// Section 10 runs the station window itself on 32 paced bays, then on 32 bays that wait
// (ctflash-bench-station-window).
// Section 11 times `ctflash-cli journal` over a journal of 100,000 records in each format
// (written by ctflash-bench-journal), its wall time and peak memory as /usr/bin/time -v says,
// and the start of a station on that journal with unit ids on (it reads the journal's index of
// passed units before its bays begin) and off: from its fork to its bay's first event.
//
// Every transfer runs through a LineRelay, so both programs of a comparison see the same
// path, and the time is taken on the line: from the first byte of the first block to EOT
// (for the receiving side that is when the last block was acknowledged, i.e. the image is
// complete; the capture's ~3.5 s flash-progress play-back comes after and is not counted).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchImage.h"
#include "bench/BenchPty.h"
#include "bench/Child.h"
#include "bench/LineRelay.h"
#include "bench/ManyPortsRun.h"
#include "bench/ProcFigures.h"
#include "bench/Ser2netRun.h"
#include "bench/StationRun.h"

namespace ctflash::bench {
namespace {

// Three minutes in milliseconds, given to each wait separately and not to a section as a whole.
constexpr int RunLimitMs = 180000;

// All absolute, since Main resolves the build folder first: the bench changes its working folder
// later, and relative paths would then point elsewhere.
struct Paths {
    std::string cli, sim, window, work;
};

// CliWrite opens a port by name; Sx talks over its stdin and stdout, so Run has to hand it an open
// terminal.
enum class Sender { CliWrite, Sx };
// Rx and CliRead are put on a pseudo-terminal that Run makes. Sim brings its own, and it is the
// one that can pace the line or delay its answers.
enum class Receiver { Rx, CliRead, Sim };

// `tool` describes ctflash-cli on whichever side it ran. For sx against rx, or sx against the
// simulator, `toolRan` stays false and `tool` says nothing.
struct RunFigures {
    std::optional<double> seconds;  // first block to EOT
    ChildEnd tool;                  // the ctflash-cli process, when it took part
    bool toolRan = false;
    bool intact = false;     // the receiving side holds the image byte for byte
    std::string toolOutput;  // what ctflash-cli printed after its first line
};

// Bytes go from the sender's pseudo-terminal through the relay to the receiver's and back. The
// relay supplies the time and the received file supplies `intact`, so the two are independent: a
// run can have a time with a damaged image, or an image without a time. A `baud` or `ackDelayMs`
// of 0 leaves that option out, and both matter for Sim alone.
RunFigures Run(const Paths& p, Sender sender, Receiver receiver, const std::string& image,
               int baud = 0, int ackDelayMs = 0) {
    RunFigures fig;
    // Every run receives into this same file. It is removed first, so that a transfer that
    // delivers nothing cannot pass with the image of the run before.
    const std::string out = p.work + "/received.upd";
    ::unlink(out.c_str());

    BenchPty senderSide;
    std::unique_ptr<BenchPty> receiverSide;
    std::unique_ptr<Child> sim;
    // The receiver's side of the relay: opened by Run for Sim, borrowed from `receiverSide`
    // otherwise.
    int bFd = -1;
    if (receiver == Receiver::Sim) {
        std::vector<std::string> args = {p.sim, "receiver", "--save", out, "--timeout", "30"};
        if (baud) args.insert(args.end(), {"--baud", std::to_string(baud)});
        if (ackDelayMs) args.insert(args.end(), {"--ack-delay", std::to_string(ackDelayMs)});
        sim = std::make_unique<Child>(args, -1, -1, true);
        // The simulator prints the path of its pseudo-terminal as its first line, so this read
        // also waits until the terminal exists.
        bFd = OpenRawTty(sim->readLine(5000));
    } else {
        receiverSide = std::make_unique<BenchPty>();
        bFd = receiverSide->master();
    }
    // The last argument asks the relay for the closing 0xA0 that ctflash-cli write expects after
    // EOT. It is set for rx, which does not send that byte, and left off for the simulator.
    LineRelay relay(senderSide.master(), bFd,
                    sender == Sender::CliWrite && receiver == Receiver::Rx);

    std::unique_ptr<Child> send;
    int senderSlave = -1;
    if (sender == Sender::CliWrite) {
        send = std::make_unique<Child>(
            std::vector<std::string>{p.cli, "write", "--port", senderSide.slavePath(), image}, -1,
            -1, true);
        // Its first line comes after its purge: from then on a "C" is no longer lost.
        send->readLine(5000);
    } else {
        // One slave descriptor serves as both stdin and stdout, which is how sx reaches its line.
        senderSlave = senderSide.openSlave();
        send = std::make_unique<Child>(std::vector<std::string>{"sx", "-k", image}, senderSlave,
                                       senderSlave, false);
        // Nothing sx prints is read here, so a fixed pause takes the place of the first line that
        // ctflash-cli gives.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Up to here the relay holds back what the receiver says. A "C" passed on before the sender
    // was ready would be lost, and the wait for the next one would add to the run.
    relay.release();

    std::unique_ptr<Child> recv;
    int receiverSlave = -1;
    if (receiver == Receiver::Rx) {
        receiverSlave = receiverSide->openSlave();
        // The relative name lands in the working folder, which Main has set to p.work, so it is
        // the same file as `out`.
        recv = std::make_unique<Child>(std::vector<std::string>{"rx", "-c", "received.upd"},
                                       receiverSlave, receiverSlave, false);
    } else if (receiver == Receiver::CliRead) {
        recv = std::make_unique<Child>(
            std::vector<std::string>{p.cli, "read", "--port", receiverSide->slavePath(), out}, -1,
            -1, true);
    }

    // The sender is waited for first, then whichever receiver there is; the file is compared after
    // both, when nothing writes to it any more.
    const ChildEnd sent = send->wait(RunLimitMs);
    ChildEnd got;
    if (recv) got = recv->wait(RunLimitMs);
    if (sim) sim->wait(RunLimitMs);
    // Picks the ctflash-cli process for the cost figures. If it stood on both sides, the sender's
    // would be kept.
    if (sender == Sender::CliWrite) {
        fig.tool = sent;
        fig.toolRan = true;
        fig.toolOutput = send->rest();
    } else if (receiver == Receiver::CliRead) {
        fig.tool = got;
        fig.toolRan = true;
        fig.toolOutput = recv->rest();
    }
    fig.seconds = relay.blocksToEot();
    fig.intact = FileText(out) == FileText(image);
    if (senderSlave >= 0) ::close(senderSlave);
    if (receiverSlave >= 0) ::close(receiverSlave);
    if (receiver == Receiver::Sim) ::close(bFd);
    return fig;
}

// A capture from the virtual sender straight on its pty (no relay): for memory figures.
ChildEnd Capture(const Paths& p, const std::string& image) {
    // The roles are the reverse of Run's: the simulator sends, prints its port as its first line,
    // and ctflash-cli read opens that port directly.
    Child sender({p.sim, "sender", image, "--timeout", "30"}, -1, -1, true);
    const std::string port = sender.readLine(5000);
    const std::string out = p.work + "/captured.upd";
    Child cli({p.cli, "read", "--port", port, out}, -1, -1, true);
    ChildEnd end = cli.wait(RunLimitMs);
    sender.wait(10000);
    // A damaged capture replaces the exit status, even a status of 0, so one field carries both
    // results to the table in section 4.
    if (FileText(out) != FileText(image)) end.status = -2;  // shown as "image NOT intact"
    return end;
}

// True only if the shell could be started and the command exited with 0.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// CPU share of one core that the window uses while an upload waits for "C": the window runs
// on a private Xvfb, xdotool types the pty into its port selector, presses Write and names
// the image in the file dialog. Afterwards a "C" must bring the first block, which proves
// the upload was waiting all along. Empty when that could not be set up.
std::optional<double> WindowWaitCpu(const Paths& p, const std::string& image) {
    if (access(p.window.c_str(), X_OK) != 0 || !Shell("command -v Xvfb xdotool >/dev/null"))
        return std::nullopt;
    // The process id spreads the display numbers over 90 to 189, so two benches at once seldom
    // collide: pid 12345 gives 90 + 45, display ":135".
    const std::string display = ":" + std::to_string(90 + getpid() % 100);
    Child xvfb({"Xvfb", display, "-screen", "0", "1024x768x24"}, -1, -1, false);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Set before the window starts, because both the window and the xdotool commands inherit it
    // from this process.
    setenv("DISPLAY", display.c_str(), 1);
    BenchPty port;
    Child window({p.window}, -1, -1, false);
    std::optional<double> share;
    // Shell text, not yet a window id: when it runs, it waits for a visible window of this process
    // and takes the first.
    const std::string w = "$(xdotool search --sync --onlyvisible --pid " +
                          std::to_string(window.pid()) + " | head -1)";
    // `timeout` bounds the waits of `--sync`, which would otherwise last forever if no window came
    // up. The single quotes leave `$(...)` and `$W` to the inner sh. The image path is typed
    // without a window id, so it goes to whatever has the focus, by then the file dialog.
    if (Shell("timeout 10 sh -c 'W=" + w +
              "; xdotool windowfocus --sync $W; xdotool key --window " +
              "$W ctrl+a; xdotool type --window $W --delay 5 " + port.slavePath() +
              "; xdotool key --window $W Return; sleep 0.5; xdotool key --window $W alt+w; sleep "
              "1.5; xdotool type --delay 5 " +
              image + "; xdotool key Return'")) {
        // Lets the dialog close and the upload settle into its wait, so that this work is not
        // charged to the sample.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        constexpr int SampleSeconds = 10;
        const double before = CpuTicks(window.pid());
        std::this_thread::sleep_for(std::chrono::seconds(SampleSeconds));
        const double after = CpuTicks(window.pid());
        const char c = 'C';
        // The "C" is sent after the second CPU reading, so the work of answering it stays out of
        // the figure.
        if (::write(port.master(), &c, 1) == 1) {
            std::uint8_t first = 0;
            // Reads byte by byte until 0x02, the start of a 1024-byte XMODEM block, and skips
            // anything before it. 300 turns of 10 ms give the window about 3 s to answer.
            for (int i = 0; i < 300 && first != 0x02; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (::read(port.master(), &first, 1) != 1) first = 0;
            }
            // All three must hold, or the share stays empty. At 100 ticks a second, 5 ticks over
            // the 10 s are 100 * 5 / 100 / 10 = 0.5 % of a core.
            if (first == 0x02 && before >= 0 && after >= 0)
                share = 100.0 * (after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                        SampleSeconds;
        }
    }
    // The window is ended before the display it draws on.
    window.wait(0);
    xvfb.wait(0);
    return share;
}

// Decimal, for the MB/s column, while the next one is binary, for image sizes: 4 << 20 bytes are
// 4.19 here and 4.00 there.
double Mb(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }
double MiB(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Prints one transfer as one row, or the reason why it has none.
void Row(const char* what, const RunFigures& f, std::size_t bytes) {
    // A failed exit is shown above the row and does not replace it, since the blocks may have
    // reached EOT before ctflash-cli failed.
    if (f.toolRan && f.tool.status != 0)
        std::printf("  (%s: ctflash-cli exit %d, it said: %s)\n", what, f.tool.status,
                    f.toolOutput.c_str());
    // Without this return the rate below would be computed from an empty time.
    if (!f.seconds) {
        std::printf("  %-34s   no figure (the transfer did not complete)%s\n", what,
                    f.intact ? "" : ", image NOT delivered");
        return;
    }
    // Throughput covers the block phase alone: 4,194,304 bytes in 2 s are 4.194 / 2 = 2.097 MB/s.
    std::printf("  %-34s %8.3f s %8.3f MB/s   %s\n", what, *f.seconds, Mb(bytes) / *f.seconds,
                f.intact ? "image intact" : "image NOT intact");
}

// The other program's time is on top, so larger is better for ctflash-cli: 3 s against 2 s gives
// 1.50. Nothing is printed when either time is missing.
void Ratio(const RunFigures& ours, const RunFigures& theirs) {
    if (ours.seconds && theirs.seconds)
        std::printf("  %-34s %8.2f   (lrzsz time / ctflash-cli time; >= 1.0 is as fast)\n", "ratio",
                    *theirs.seconds / *ours.seconds);
}

// The first field of /proc/loadavg, the one-minute average; -1 if the file cannot be opened or
// parsed.
double LoadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

// Sets up a private work folder, runs the chosen sections in order and removes the folder. Wrong
// arguments give 2, a folder that cannot be made or entered gives 1. The sections depend on the
// setup order: the build path is resolved before the working folder changes, and the images are
// made before the first transfer.
int Main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ctflash-bench BUILD_DIR [--quick]\n");
        return 2;
    }
    // Resolved to an absolute path while the caller's folder is still current. realpath allocates
    // the result, which is copied into `build` and then freed.
    char* resolved = realpath(argv[1], nullptr);
    if (!resolved) {
        std::fprintf(stderr, "ctflash-bench: no build folder %s\n", argv[1]);
        return 2;
    }
    // Line buffering shows each row as soon as it is complete, also when the output goes to a pipe
    // or file, which would otherwise be buffered in large blocks.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string build = resolved;
    std::free(resolved);
    bool quick = false;
    int only = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") quick = true;
        // The number is consumed together with its option. A word that is not a number becomes 0,
        // which means all sections; unknown arguments are ignored.
        if (a == "--only" && i + 1 < argc) only = std::atoi(argv[++i]);
    }
    auto section = [only](int n) { return only == 0 || only == n; };
    // The images live in the build folder, not in /tmp: the window's file dialog keeps
    // watching every folder it has shown, and a busy /tmp would be charged to its wait.
    std::string tmplText = build + "/bench-work-XXXXXX";
    // mkdtemp replaces the X's in place and needs a writable, zero-terminated buffer. `tmpl`
    // points into this vector.
    std::vector<char> tmplBuf(tmplText.begin(), tmplText.end());
    tmplBuf.push_back('\0');
    char* tmpl = tmplBuf.data();
    if (!mkdtemp(tmpl)) return 1;
    // Built after mkdtemp, so that `work` holds the final folder name and not the template.
    Paths p{build + "/ctflash-cli", build + "/ctflash-sim", build + "/ctflash", tmpl};
    // rx writes only below its working folder (it refuses absolute paths).
    if (chdir(tmpl) != 0) return 1;

    // The unpaced sections can afford megabytes; a paced line takes about 23 s for 256 KiB, hence
    // the much smaller second size.
    const std::size_t big = quick ? (1u << 20) : (4u << 20);
    const std::size_t lineSize = quick ? (64u << 10) : (256u << 10);
    const std::string bigImage = MakeImage(p.sim, p.work, big);
    const std::string lineImage = MakeImage(p.sim, p.work, lineSize);

    std::printf("ctflash benchmark (load average at start %.2f, %ld cores)\n", LoadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("times: first byte of the first block to EOT, taken on the line\n\n");

    // Declared outside its section because section 4 prices the CPU time of this very run.
    RunFigures w;
    // Choosing section 4 alone also runs and prints sections 1 and 2, which produce the figures it
    // needs.
    if (section(1) || section(4)) {
        std::printf("1. Sender, %.0f MiB image, unpaced pty\n", MiB(big));
        w = Run(p, Sender::CliWrite, Receiver::Rx, bigImage);
        // The same image, receiver and relay as the run before, so that the sender is the one
        // thing that differs.
        const RunFigures sxw = Run(p, Sender::Sx, Receiver::Rx, bigImage);
        Row("ctflash-cli write -> rx -c", w, big);
        Row("sx -k -> rx -c", sxw, big);
        Ratio(w, sxw);
        std::printf(
            "   (ctflash-cli write gets the end byte 0xA0 from the relay once rx has\n"
            "    answered EOT)\n\n");
    }
    // Kept for the "read" row of section 4, as `w` is for "write".
    RunFigures r;
    if (section(2) || section(4)) {
        std::printf("2. Receiving side, %.0f MiB image from sx -k, unpaced pty\n", MiB(big));
        r = Run(p, Sender::Sx, Receiver::CliRead, bigImage);
        // Here the sender stays the same and the receiving program changes, so the ratio compares
        // the two receivers.
        const RunFigures sxr = Run(p, Sender::Sx, Receiver::Rx, bigImage);
        Row("sx -k -> ctflash-cli read", r, big);
        Row("sx -k -> rx -c", sxr, big);
        Ratio(r, sxr);
        std::printf("   (the capture's flash-progress play-back after EOT is not counted)\n\n");
    }
    if (section(3)) {
        // Rounded up, since a partly filled last block still travels as a whole one: 262,144 bytes
        // are 256 blocks, and one byte more would make 257.
        const double blocks = static_cast<double>((lineSize + 1023) / 1024);
        // The least time the blocks need on the wire: 1024 data bytes plus 5 of framing, each byte
        // sent as 10 bits. For 256 blocks that is 256 * 1029 * 10 / 115200 = 22.867 s. The waits
        // for answers are not in it, so a real run stays below 100 %.
        const double lineLimit = blocks * 1029.0 * 10.0 / 115200.0;
        std::printf("3. Real line: ctflash-sim receiver --baud 115200, %.0f KiB (%0.f blocks)\n",
                    static_cast<double>(lineSize) / 1024.0, blocks);
        std::printf("  %-34s %8.3f s\n", "line limit (1029 B x 10 bit/115200)", lineLimit);
        const RunFigures lw = Run(p, Sender::CliWrite, Receiver::Sim, lineImage, 115200);
        const RunFigures ls = Run(p, Sender::Sx, Receiver::Sim, lineImage, 115200);
        for (auto [what, f] : {std::pair{"ctflash-cli write", &lw}, std::pair{"sx -k", &ls}}) {
            // Efficiency is the limit divided by the measured time: 24 s against a limit of 22.867
            // s gives 95.28 %.
            if (f->seconds)
                std::printf("  %-34s %8.3f s   efficiency %6.2f %%   %s\n", what, *f->seconds,
                            100.0 * lineLimit / *f->seconds,
                            f->intact ? "image intact" : "image NOT intact");
            else
                std::printf("  %-34s   no figure\n", what);
        }
        std::printf("\n");
    }
    if (section(4)) {
        std::printf("4. Cost of ctflash-cli (wait4 rusage)\n");
        // CPU time is divided by the image size, so that quick and full runs can be compared: 0.2
        // s for 4 MiB is 0.05 s/MiB.
        if (w.toolRan)
            std::printf("  %-34s %8.3f CPU s/MiB  (%.3f s for %.0f MiB)\n", "write",
                        w.tool.cpuSeconds / MiB(big), w.tool.cpuSeconds, MiB(big));
        if (r.toolRan)
            std::printf("  %-34s %8.3f CPU s/MiB  (%.3f s for %.0f MiB)\n", "read",
                        r.tool.cpuSeconds / MiB(big), r.tool.cpuSeconds, MiB(big));
        // Two captures of very different size: what their peak memory differs by is what grows
        // with the image, while the 12-byte one shows the fixed part.
        const std::size_t huge = quick ? (2u << 20) : (16u << 20);
        const std::string hugeImage = MakeImage(p.sim, p.work, huge);
        const std::string tinyImage = MakeImage(p.sim, p.work, 12);
        const ChildEnd capHuge = Capture(p, hugeImage);
        const ChildEnd capTiny = Capture(p, tinyImage);
        // A named string, because the loop below keeps a pointer to its characters.
        const std::string hugeLabel = "peak RSS, capture of " + std::to_string(huge >> 20) + " MiB";
        for (auto [what, end] : {std::pair{hugeLabel.c_str(), &capHuge},
                                 std::pair{"peak RSS, capture of 12 bytes", &capTiny}})
            std::printf("  %-34s %8ld KiB  %s (exit %d)\n", what, end->maxRssKiB,
                        end->status == -2 ? "image NOT intact" : "image intact", end->status);
        // Uses the small image, as no more than its first block is ever asked for.
        const std::optional<double> windowCpu = WindowWaitCpu(p, lineImage);
        if (windowCpu)
            std::printf("  %-34s %8.2f %% of a core (10 s sample, Xvfb)\n",
                        "window waiting for \"C\"", *windowCpu);
        else
            std::printf(
                "  window CPU while waiting for \"C\": not measured (no window build,\n"
                "  no Xvfb/xdotool, or the upload could not be started in it)\n");
    }
    if (section(5)) {
        // Stop-and-wait: every block waits for its ACK, so whatever holds the ACK back is
        // paid once a block, 1024 times a MiB. The runs are interleaved and the fastest of
        // each kept: load on the machine only ever adds time.
        constexpr int Delays[] = {0, 1, 16};
        // At least two runs of each delay, so that one disturbed run does not decide the figure.
        const int repeats = quick ? 2 : 3;
        const std::size_t size = 64u << 10;
        const std::string image = MakeImage(p.sim, p.work, size);
        std::printf(
            "\n5. USB latency timer: ctflash-sim receiver --baud 115200 --ack-delay MS, %.0f KiB,\n"
            "   fastest of %d runs each\n",
            static_cast<double>(size) / 1024.0, repeats);
        // Indexed like Delays. A delay whose runs all failed keeps an empty entry and is reported
        // as having no figure.
        std::optional<double> best[std::size(Delays)];
        // One `true` per delay. If Delays grows, this list must grow with it: an entry left out
        // would start as false and report a damaged image.
        bool intact[std::size(Delays)] = {true, true, true};
        // Every delay runs once per round, so a spell of load hits all of them and not just one.
        for (int r = 0; r < repeats; ++r) {
            for (std::size_t d = 0; d < std::size(Delays); ++d) {
                const RunFigures f =
                    Run(p, Sender::CliWrite, Receiver::Sim, image, 115200, Delays[d]);
                // One damaged image marks the delay for good, even if the damage was not in the
                // fastest run, whose time is shown.
                intact[d] = intact[d] && f.intact;
                if (f.seconds && (!best[d] || *f.seconds < *best[d])) best[d] = f.seconds;
            }
        }
        for (std::size_t d = 0; d < std::size(Delays); ++d) {
            const std::string what =
                "ctflash-cli write, ack delay " + std::to_string(Delays[d]) + " ms";
            if (!best[d]) {
                std::printf("  %-34s   no figure\n", what.c_str());
                continue;
            }
            // 64 KiB is a sixteenth of a MiB, so the time is multiplied by 16: 6 s become 96
            // s/MiB.
            const double perMiB = *best[d] / MiB(size);
            std::printf("  %-34s %8.3f s %8.2f s/MiB", what.c_str(), *best[d], perMiB);
            // The run without delay is the base, so it gets no difference itself. If the full 16
            // ms were paid on each of the 64 blocks, that would be 1.024 s here, shown as +16.38
            // s/MiB.
            if (d > 0 && best[0]) {
                const double base = *best[0] / MiB(size);
                std::printf("   +%.2f s/MiB (+%.1f %%)", perMiB - base,
                            100.0 * (perMiB - base) / base);
            }
            std::printf("   %s\n", intact[d] ? "image intact" : "image NOT intact");
        }
    }
    if (section(6)) {
        constexpr int Ports = 8;
        const std::size_t size = quick ? (128u << 10) : (1u << 20);
        const std::string image = MakeImage(p.sim, p.work, size);
        // The limit of one line, not of eight in a row: each port has its own line, so with ideal
        // overlap all of them finish in this time. For 1024 blocks it is 91.467 s.
        const double lineLimit = static_cast<double>((size + 1023) / 1024) * 1029.0 * 10.0 / 115200.0;
        std::printf("\n6. %d receivers at once: one ctflash-cli write with %d --port, each a\n"
                    "   ctflash-sim receiver --baud 115200, %.0f KiB each; block phase per port\n",
                    Ports, Ports, static_cast<double>(size) / 1024.0);
        std::printf("  %-34s %8.3f s\n", "line limit (1029 B x 10 bit/115200)", lineLimit);
        // The base for the "vs alone" column: the same image and pace with one port.
        const RunFigures alone = Run(p, Sender::CliWrite, Receiver::Sim, image, 115200);
        if (alone.seconds)
            std::printf("  %-34s %8.3f s   efficiency %6.2f %%   %s\n", "the same upload alone",
                        *alone.seconds, 100.0 * lineLimit / *alone.seconds,
                        alone.intact ? "image intact" : "image NOT intact");
        const ManyPortsFigures many =
            RunManyPorts(p.cli, p.sim, p.work, image, Ports, 115200, RunLimitMs);
        for (const PortLineFigures& port : many.ports) {
            const std::string what = "port " + port.name;
            // A port that failed does not hide the others; each gets its own row.
            if (!port.seconds) {
                std::printf("  %-34s   no figure%s\n", what.c_str(),
                            port.intact ? "" : ", image NOT delivered");
                continue;
            }
            std::printf("  %-34s %8.3f s   efficiency %6.2f %%", what.c_str(), *port.seconds,
                        100.0 * lineLimit / *port.seconds);
            // Positive means slower than alone: 92.5 s against 92.0 s is +0.54 %.
            if (alone.seconds)
                std::printf("   vs alone %+6.2f %%",
                            100.0 * (*port.seconds - *alone.seconds) / *alone.seconds);
            std::printf("   %s\n", port.intact ? "image intact" : "image NOT intact");
        }
        if (many.tool.status != 0)
            std::printf("  (ctflash-cli exit %d, it said: %s)\n", many.tool.status,
                        many.toolOutput.c_str());
        // The total over all ports, because the one process's CPU time also covers them all: 8 MiB
        // in a full run. The cost per MiB then compares directly with the lone upload's.
        const double mib = MiB(size) * Ports;
        std::printf("  %-34s %8.3f CPU s/MiB  (%.3f s for %.0f MiB)\n", "ctflash-cli, all ports",
                    many.tool.cpuSeconds / mib, many.tool.cpuSeconds, mib);
        if (alone.toolRan)
            std::printf("  %-34s %8.3f CPU s/MiB  (%.3f s for %.2f MiB)\n", "ctflash-cli, alone",
                        alone.tool.cpuSeconds / MiB(size), alone.tool.cpuSeconds, MiB(size));
        // Not divided by the number of ports: it is the peak of the whole process, to be held
        // against the lone upload's peak below.
        std::printf("  %-34s %8ld KiB\n", "peak RSS, all ports", many.tool.maxRssKiB);
        if (alone.toolRan)
            std::printf("  %-34s %8ld KiB\n", "peak RSS, alone", alone.tool.maxRssKiB);
    }
    if (section(7)) {
        const std::size_t size = quick ? (64u << 10) : (128u << 10);
        const std::string image = MakeImage(p.sim, p.work, size);
        const double blocks = static_cast<double>((size + 1023) / 1024);
        const double lineLimit = blocks * 1029.0 * 10.0 / 115200.0;
        std::printf("\n7. Through ser2net on 127.0.0.1 (rfc2217://), ctflash-sim receiver --baud\n"
                    "   115200, %.0f KiB, against the same upload on a direct pty\n",
                    static_cast<double>(size) / 1024.0);
        std::printf("  %-34s %8.3f s\n", "line limit (1029 B x 10 bit/115200)", lineLimit);
        // The base for both ser2net runs, with the same image and pace but no server in between.
        const RunFigures direct = Run(p, Sender::CliWrite, Receiver::Sim, image, 115200);
        // The final argument is chardelay: off in this run, on in the next.
        const Ser2netFigures net =
            RunThroughSer2net(p.cli, p.sim, p.work, image, 115200, RunLimitMs, false);
        const Ser2netFigures held =
            RunThroughSer2net(p.cli, p.sim, p.work, image, 115200, RunLimitMs, true);
        // Brings two kinds of result into one shape, so that the three rows print alike.
        const std::pair<const char*, std::pair<std::optional<double>, bool>> rows[] = {
            {"direct pty", {direct.seconds, direct.intact}},
            {"ser2net, chardelay: false", {net.seconds, net.intact}},
            {"ser2net, its defaults", {held.seconds, held.intact}}};
        for (const auto& [what, f] : rows) {
            if (!f.first) {
                std::printf("  %-34s   no figure\n", what);
                continue;
            }
            std::printf("  %-34s %8.3f s   efficiency %6.2f %%   %s\n", what, *f.first,
                        100.0 * lineLimit / *f.first, f.second ? "image intact" : "image NOT intact");
        }
        // The added time is spread over the blocks, since each one waits for its answer through
        // the server: 1.28 s more over 128 blocks is 10 ms a block. It is left out when either run
        // has no time.
        for (const auto& [what, f] : {std::pair<const char*, const Ser2netFigures*>{
                                          "ser2net (chardelay: false) adds", &net},
                                      {"ser2net (defaults) adds", &held}}) {
            if (direct.seconds && f->seconds)
                std::printf("  %-34s %+8.2f ms a block (%+.1f %%)\n", what,
                            1000.0 * (*f->seconds - *direct.seconds) / blocks,
                            100.0 * (*f->seconds - *direct.seconds) / *direct.seconds);
        }
        if (!held.problem.empty())
            std::printf("  (ser2net run, defaults: %s)\n", held.problem.c_str());
        if (!net.problem.empty()) std::printf("  (ser2net run: %s)\n", net.problem.c_str());
    }
    if (section(8)) {
        // The parts below each copy this and fill in their own image, which is empty here.
        const StationRunSetup station{p.cli, p.sim, p.work, {}, RunLimitMs};
        std::printf("\n8. ctflash-cli station against ctflash-sim receiver lines\n");

        constexpr int Bays = 32, Units = 3;
        StationRunSetup paced = station;
        // 32 blocks, or 2.858 s at full line speed. Each unit is short because every bay has to
        // take three of them.
        const std::size_t pacedSize = 32u << 10;
        paced.image = MakeImage(p.sim, p.work, pacedSize);
        std::printf(
            "  a) %d bays x %d units, receiver --baud 115200, %.0f KiB, against one bay with one\n"
            "     unit; block phase: first byte of a unit's first block to its EOT, on the line\n",
            Bays, Units, static_cast<double>(pacedSize) / 1024.0);
        // Runs by itself before the full station, so the base is not slowed by the other bays.
        const PacedStationFigures lone = RunPacedStation(paced, 1, 1, 115200);
        const PacedStationFigures many = RunPacedStation(paced, Bays, Units, 115200);
        for (const auto& [what, f] : {std::pair{"one bay", &lone}, std::pair{"all bays", &many}})
            if (!f->problem.empty()) std::printf("  (%s: %s)\n", what, f->problem.c_str());
        // Checks the outer and the inner list before the first phase is used as the divisor of
        // every ratio.
        if (lone.phases.empty() || lone.phases[0].empty()) {
            std::printf("  no figure: the lone upload did not reach EOT\n");
        } else {
            const double base = lone.phases[0][0];
            std::printf("  %-34s %8.3f s\n", "lone upload", base);
            std::vector<double> ratios;
            for (std::size_t b = 0; b < many.phases.size(); ++b) {
                std::printf("  bay %zu:", b + 1);
                for (double phase : many.phases[b]) {
                    // Relative to the lone upload: 2.95 s against 2.90 s is x1.017. Every bay's
                    // ratios go into one list for the summary.
                    ratios.push_back(phase / base);
                    std::printf("  %6.3f s (x%.3f)", phase, phase / base);
                }
                std::printf("\n");
            }
            // Sorted so that the minimum, median and maximum can be read off by position.
            std::sort(ratios.begin(), ratios.end());
            if (!ratios.empty()) {
                // An even count has no middle element, so the two around the middle are averaged:
                // with all 96 units, those at index 47 and 48.
                const double median = ratios.size() % 2
                                          ? ratios[ratios.size() / 2]
                                          : (ratios[ratios.size() / 2 - 1] +
                                             ratios[ratios.size() / 2]) / 2.0;
                // Counts both directions, 0.98 to 1.02, so a unit much faster than the lone upload
                // is outside as well.
                const auto inside =
                    std::count_if(ratios.begin(), ratios.end(),
                                  [](double r) { return std::fabs(r - 1.0) <= 0.02; });
                std::printf("  %-34s min %.3f  median %.3f  max %.3f\n", "unit / lone upload",
                            ratios.front(), median, ratios.back());
                std::printf("  %-34s %zd of %zu units (goal: all)\n", "within 2 % of it",
                            static_cast<std::ptrdiff_t>(inside), ratios.size());
            }
            // The ratios cover the units whose block phase was seen. This row shows how many of
            // the 96 that is, so a good median over a few units does not mislead.
            std::printf("  %-34s %zu of %d block phases, %d of %d images intact\n", "seen",
                        ratios.size(), Bays * Units, many.intactUnits, Bays * Units);
            std::printf("  %-34s %.2f s CPU, peak %ld KiB\n", "ctflash-cli station, all bays",
                        many.tool.cpuSeconds, many.tool.maxRssKiB);
        }

        // 4 bays of 50 units make 200. The first reading waits for 10 of them, so that what is set
        // up during the first units is not taken for growth.
        constexpr int MemoryBays = 4, PerBay = 50, Early = 10, SwapGapMs = 100;
        StationRunSetup unpaced = station;
        const std::size_t smallSize = 8u << 10;
        unpaced.image = MakeImage(p.sim, p.work, smallSize);
        std::printf(
            "\n  b) %d units on %d unpaced bays (receiver --units %d --swap-gap %d), %.0f KiB,\n"
            "     --rearm-gap 0.05, a journal; /proc/PID/status after unit %d and after the "
            "last\n",
            MemoryBays * PerBay, MemoryBays, PerBay, SwapGapMs,
            static_cast<double>(smallSize) / 1024.0, Early);
        // The re-arm gap is in seconds and the swap gap in milliseconds: 50 ms of quiet is enough,
        // within the 100 ms between two units.
        const StationMemoryFigures mem =
            RunStationMemory(unpaced, MemoryBays, PerBay, Early, SwapGapMs, "0.05");
        if (!mem.problem.empty()) std::printf("  (%s)\n", mem.problem.c_str());
        // -1 in the table stands for a reading that was not taken.
        auto kib = [](const std::optional<long>& v) { return v ? *v : -1L; };
        std::printf("  %-34s VmHWM %6ld KiB   VmRSS %6ld KiB\n",
                    ("after unit " + std::to_string(Early)).c_str(), kib(mem.hwmEarly),
                    kib(mem.rssEarly));
        // Labelled with the number of units that did end. If the run stopped short, this shows
        // that number beside -1 for the missing readings.
        std::printf("  %-34s VmHWM %6ld KiB   VmRSS %6ld KiB\n",
                    ("after unit " + std::to_string(mem.unitsEnded)).c_str(), kib(mem.hwmLast),
                    kib(mem.rssLast));
        // VmHWM is a peak, so its difference is not negative; VmRSS can also fall, hence the
        // signs. All four readings are needed.
        if (mem.hwmEarly && mem.hwmLast && mem.rssEarly && mem.rssLast)
            std::printf("  %-34s VmHWM %+6ld KiB   VmRSS %+6ld KiB   (goal: within 1 MB)\n",
                        "growth", *mem.hwmLast - *mem.hwmEarly, *mem.rssLast - *mem.rssEarly);
        std::printf("  %-34s %d of %d\n", "units passed", mem.unitsPassed, mem.unitsEnded);

        constexpr int IdleBays = 8, IdleSeconds = 10;
        StationRunSetup idle = station;
        // The station needs an image to start, but with no receiver none of it is sent, so the
        // small one is used again.
        idle.image = unpaced.image;
        std::printf("\n  c) %d bays waiting for receivers (pseudo-terminals that never send), "
                    "%d s\n",
                    IdleBays, IdleSeconds);
        const IdleStationFigures still = RunIdleStation(idle, IdleBays, IdleSeconds);
        if (!still.problem.empty()) std::printf("  (%s)\n", still.problem.c_str());
        // The two shares are tested separately, because either source may be unavailable without
        // the other.
        if (still.tickShare)
            std::printf("  %-34s %8.3f %% of a core (goal: under 0.2 %%)\n",
                        "CPU, utime+stime", *still.tickShare);
        if (still.schedShare)
            std::printf("  %-34s %8.3f %% of a core\n", "CPU, threads' schedstat",
                        *still.schedShare);
    }
    if (section(9)) {
        std::printf("\n9. the window's Qt face (offscreen) fed the events of busy bays\n");
        const std::string windowBench = build + "/ctflash-bench-window";
        if (access(windowBench.c_str(), X_OK) != 0) {
            std::printf("  no figure: %s is not built (no Qt)\n", windowBench.c_str());
        } else {
            // Whatever is still buffered must be out before the other program writes to the same
            // output, or the heading could appear after its figures.
            std::fflush(stdout);
            // The quotes keep a build path with spaces in one piece.
            const std::string run = "'" + windowBench + "' 32 3";
            if (std::system(run.c_str()) != 0) std::printf("  (it failed)\n");
        }
    }
    if (section(10)) {
        std::printf("\n10. the station window (offscreen) on 32 bays: busy, then idle; load average "
                    "now %.2f\n",
                    LoadAverage());
        const std::string stationWindowBench = build + "/ctflash-bench-station-window";
        if (access(stationWindowBench.c_str(), X_OK) != 0) {
            std::printf("  no figure: %s is not built (no Qt)\n", stationWindowBench.c_str());
        } else {
            std::fflush(stdout);
            // Unlike section 9's program, this one is also given the build and the work folder.
            const std::string run =
                "'" + stationWindowBench + "' '" + build + "' '" + p.work + "' 32 3 20";
            if (std::system(run.c_str()) != 0) std::printf("  (it failed)\n");
        }
    }
    if (section(11)) {
        const long records = quick ? 20000 : 100000;
        std::printf("\n11. a journal of %ld records (8 bays, 4 operators, one unit in 9 flashed twice,\n"
                    "    every other one with the station's image): `ctflash-cli journal` over it,\n"
                    "    figures to stdout, /usr/bin/time -v; a station of one bay starting on it, from\n"
                    "    its fork to its bay's first event (waiting for a receiver), 3 runs, with\n"
                    "    `--unit-ids ask` (the index of passed units read) and without; the index\n"
                    "    alone, read in one process as the station reads it (PassedUnitsOf)\n",
                    records);
        // One minute per start instead of the general three: a station that is not ready by then
        // has no useful figure.
        StationRunSetup station{p.cli, p.sim, p.work, MakeImage(p.sim, p.work, 8u << 10), 60000};
        for (const char* kind : {"csv", "jsonl"}) {
            const std::string journal = p.work + "/day." + kind;
            const std::string report = p.work + "/time.txt";
            // Leaves the loop over the formats altogether, since the tool would be missing for the
            // second one too. The full path avoids a `time` built into the shell, which has no
            // such report.
            if (access("/usr/bin/time", X_OK) != 0) {
                std::printf("  no figure: /usr/bin/time is not installed (apt install time)\n");
                break;
            }
            // Without a journal there is nothing to time in this format, but the other one is
            // still tried.
            if (!Shell("'" + build + "/ctflash-bench-journal' '" + journal + "' " +
                       std::to_string(records) + " '" + station.image + "'")) {
                std::printf("  %-34s no figure: the journal was not written\n", kind);
                continue;
            }
            struct stat st {};
            const long size = stat(journal.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
            for (const char* how : {"", " --json"}) {
                // The figures of the journal are thrown away, so no terminal slows the run. The
                // timing report goes to its own file through `-o`, and the exit status is that of
                // ctflash-cli.
                const bool ran = Shell("/usr/bin/time -v -o '" + report + "' '" + p.cli +
                                       "' journal" + how + " '" + journal + "' >/dev/null");
                const std::string t = FileText(report);
                // Returns the text between the key and the end of its line: "User time (seconds):
                // 0.42" gives "0.42". A missing key gives an empty string, and a last line without
                // a line break is taken to its end.
                const auto field = [&t](const std::string& key) {
                    const std::size_t at = t.find(key);
                    return at == std::string::npos ? std::string()
                                                   : t.substr(at + key.size(),
                                                              t.find('\n', at) - at - key.size());
                };
                // "m:ss.cc" (or "h:mm:ss" past an hour, far from anything here).
                const std::string wall = field("Elapsed (wall clock) time (h:mm:ss or m:ss): ");
                // Split at the last colon: "2:05.50" gives 5.5 + 60 * 2 = 125.5 s. With no colon
                // at all the time stays -1.
                const std::size_t colon = wall.rfind(':');
                double seconds = -1;
                if (colon != std::string::npos)
                    seconds = std::atof(wall.substr(colon + 1).c_str()) +
                              60.0 * std::atof(wall.substr(0, colon).c_str());
                // Whole decimal megabytes, rounded down: 12,900,000 bytes are shown as 12 MB.
                const std::string what = std::string(kind) + ", journal" + how + ", " +
                                         std::to_string(size / 1000000) + " MB";
                std::printf("  %-34s %8.2f s wall   %s s user   peak %s KiB   (goal: under 2 s)%s\n",
                            what.c_str(), seconds, field("User time (seconds): ").c_str(),
                            field("Maximum resident set size (kbytes): ").c_str(),
                            ran ? "" : "   (it failed)");
            }
            // Record 0 passed with the station's image: the station must know it.
            for (const bool ids : {true, false}) {
                std::vector<StationStartFigures> runs;
                // Without unit ids nothing is scanned, and the empty id makes RunStationStart skip
                // that step.
                for (int i = 0; i < 3; ++i)
                    runs.push_back(RunStationStart(station, journal, ids, ids ? "SN100000" : ""));
                std::string times, peaks, cpu;
                // Holds only if all three runs recognised the id. The runs without ids make it
                // false, but it is not printed for them.
                bool found = true;
                for (const StationStartFigures& r : runs) {
                    char b[64];
                    // Joins the runs into one cell, such as "0.120, 0.118, -1.000", where -1.000
                    // is a run that never became ready.
                    std::snprintf(b, sizeof b, "%s%.3f", times.empty() ? "" : ", ",
                                  r.readySeconds ? *r.readySeconds : -1.0);
                    times += b;
                    std::snprintf(b, sizeof b, "%s%ld", peaks.empty() ? "" : ", ", r.tool.maxRssKiB);
                    peaks += b;
                    std::snprintf(b, sizeof b, "%s%.2f", cpu.empty() ? "" : ", ", r.tool.cpuSeconds);
                    cpu += b;
                    found = found && r.passedFound;
                }
                const std::string what =
                    std::string(kind) + (ids ? ", station --unit-ids ask" : ", station, no ids");
                std::printf("  %-34s ready %s s   CPU %s s   peak %s KiB%s\n", what.c_str(),
                            times.c_str(), cpu.c_str(), peaks.c_str(),
                            ids ? "   (goal: under 1 s)" : "");
                if (ids)
                    std::printf("  %-34s %s\n", "", found ? "SN100000 said to have passed before, each run"
                                                          : "SN100000 NOT said to have passed before");
                for (const StationStartFigures& r : runs)
                    if (!r.problem.empty()) std::printf("  (%s)\n", r.problem.c_str());
            }
            // The index alone, in one process: what the ids add to the start.
            std::fflush(stdout);
            // Left without a line break, because the other program finishes the row. Line
            // buffering would keep such a partial line back, so the flush after it is needed.
            std::printf("  %-34s ", (std::string(kind) + ", the index alone").c_str());
            std::fflush(stdout);
            if (!Shell("'" + build + "/ctflash-bench-journal' --index '" + journal + "' '" +
                       station.image + "'"))
                std::printf("(it failed)\n");
        }
    }
    std::printf("\nload average at end %.2f\n", LoadAverage());
    std::string cleanup = "rm -rf '" + p.work + "'";
    // The status tells whether the work folder could be removed. Failed transfers and missed goals
    // do not change it; they are in the table alone.
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace ctflash::bench

int main(int argc, char** argv) { return ctflash::bench::Main(argc, argv); }

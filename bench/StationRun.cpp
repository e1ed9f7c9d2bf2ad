/*
 * Each of the four runs starts a `ctflash-cli station` process, follows its output up to the
 * moment to be measured, then collects its exit. The lines are set up first, because the station's
 * arguments name every port. The paced run puts a LineRelay between station and receiver to take
 * times on the line, the memory run gives the station the receivers' own ports, and the idle and
 * start runs leave the far ends silent. Problems are kept in order of discovery: a non-zero exit
 * is reported where nothing went wrong before it.
 */
#include "bench/StationRun.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "bench/BenchImage.h"
#include "bench/BenchPty.h"
#include "bench/LineRelay.h"
#include "bench/ProcFigures.h"

namespace ctflash::bench {

namespace {

using Clock = std::chrono::steady_clock;

// A station's swap of receivers as the bench plays it: the receiver line is quiet this long
// between two units, the station re-arms after a shorter quiet time, and both are longer than
// the receiver's second between two "C"s.
constexpr const char* PacedSwapGapMs = "3000";
// In seconds, where the swap gap above is in milliseconds: 1.5 s of quiet re-arms a bay halfway
// through the 3 s between two units.
constexpr const char* PacedRearmGap = "1.5";

// A plain substring test, not a JSON parse: the patterns below match the station's exact spelling,
// so a space after a colon there would leave every count at 0.
bool Has(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// Reads the station's output line by line, handing each to `onLine`, until it ends or
// `limit` passes (then it is killed); `onLine` returns false to stop reading early.
void ReadUntilEnd(Child& tool, Clock::time_point limit,
                  const std::function<bool(const std::string&)>& onLine) {
    // The limit is looked at between reads, so each read waits for a short slice only. Leaving the
    // loop does not stop the station; the caller does that with wait or SIGINT.
    while (!tool.ended() && Clock::now() < limit) {
        const std::string line = tool.readLine(200);
        // An empty string is taken as "nothing yet" and never reaches `onLine`; the pause keeps
        // the loop from spinning if readLine comes back at once.
        if (line.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!onLine(line)) return;
    }
}

// A receiver line on its own pseudo-terminal, and where the station opens it.
struct Receiver {
    // Held by pointer, so a Receiver can move when its vector grows while the Child stays where it
    // is.
    std::unique_ptr<Child> sim;
    std::string port;
};

// The receiver's first output line is taken as the path of its pseudo-terminal. Waiting for it
// here means the port exists before the station is told to open it.
Receiver StartReceiver(const StationRunSetup& s, std::vector<std::string> options) {
    std::vector<std::string> args{s.sim, "receiver", "--timeout", "60"};
    args.insert(args.end(), options.begin(), options.end());
    Receiver r;
    r.sim = std::make_unique<Child>(args, -1, -1, true);
    r.port = r.sim->readLine(5000);
    return r;
}

// Empty for status 0, so callers can test it as "no problem"; status 3 gives "ctflash-cli station
// exit 3".
std::string ExitProblem(const ChildEnd& end) {
    return end.status == 0 ? std::string()
                           : "ctflash-cli station exit " + std::to_string(end.status);
}

}  // namespace

PacedStationFigures RunPacedStation(const StationRunSetup& s, int bays, int units, int baud) {
    PacedStationFigures fig;
    // One entry per bay in each of these vectors: index i is the same bay in all of them, and the
    // loop after the run relies on it.
    std::vector<std::unique_ptr<BenchPty>> lines;
    std::vector<Receiver> receivers;
    std::vector<int> receiverFds;
    std::vector<std::unique_ptr<LineRelay>> relays;
    std::vector<std::string> saved;
    std::vector<std::string> args{
        s.cli, "station", "--json", "--units", std::to_string(units), "--rearm-gap", PacedRearmGap};
    for (int i = 0; i < bays; ++i) {
        // The bay count is part of the name, so a run of one bay (station-1-0.upd) and a run of 32
        // (station-32-0.upd) do not share files.
        saved.push_back(s.work + "/station-" + std::to_string(bays) + "-" + std::to_string(i) +
                        ".upd");
        receivers.push_back(
            StartReceiver(s, {"--save", saved.back(), "--baud", std::to_string(baud), "--units",
                              std::to_string(units), "--swap-gap", PacedSwapGapMs}));
        lines.push_back(std::make_unique<BenchPty>());
        // The bench opens the receiver's terminal itself; the station gets the other
        // pseudo-terminal, and the relay is the one link between the two.
        receiverFds.push_back(OpenRawTty(receivers.back().port));
        // Released at once: the station purges its port before each wait for "C".
        relays.push_back(
            std::make_unique<LineRelay>(lines.back()->master(), receiverFds.back(), false));
        relays.back()->release();
        args.insert(args.end(), {"--port", lines.back()->slavePath()});
    }
    args.push_back(s.image);
    Child tool(args, -1, -1, true);
    // The events are not needed here, but they are read all the same: output that nobody takes
    // would in the end block the station.
    ReadUntilEnd(tool, Clock::now() + std::chrono::milliseconds(s.limitMs),
                 [](const std::string&) { return true; });
    // No extra time is granted: the station has ended by itself or has used up limitMs.
    fig.tool = tool.wait(0);
    fig.problem = ExitProblem(fig.tool);
    const std::string want = FileText(s.image);
    for (int i = 0; i < bays; ++i) {
        // The receiver has to finish before its files are compared, or the last one could still be
        // incomplete.
        receivers[i].sim->wait(10000);
        fig.phases.push_back(relays[i]->blockPhases());
        for (int k = 1; k <= units; ++k) {
            // One unit is saved under the plain name, several under numbered ones: bay 0 of 32
            // with 3 units gives station-32-0.upd.1 to station-32-0.upd.3.
            const std::string path = units == 1 ? saved[i] : saved[i] + "." + std::to_string(k);
            if (FileText(path) == want) ++fig.intactUnits;
            ::unlink(path.c_str());
        }
    }
    // The relays go before their descriptors are closed, or one could still use a number that is
    // closed or already reused.
    relays.clear();
    for (int fd : receiverFds) ::close(fd);
    return fig;
}

StationMemoryFigures RunStationMemory(const StationRunSetup& s, int bays, int unitsPerBay,
                                      int early, int swapGapMs, const std::string& rearmGap) {
    StationMemoryFigures fig;
    fig.early = early;
    std::vector<Receiver> receivers;
    // An earlier run's journal is removed, so the memory figures do not include old records.
    const std::string journal = s.work + "/station-memory.csv";
    ::unlink(journal.c_str());
    // No --units: the station keeps its bays armed, so that it is still there to be read
    // after the last unit; Ctrl-C ends it then.
    std::vector<std::string> args{s.cli,    "station",   "--json", "--rearm-gap",
                                  rearmGap, "--journal", journal};
    for (int i = 0; i < bays; ++i) {
        receivers.push_back(StartReceiver(
            s, {"--units", std::to_string(unitsPerBay), "--swap-gap", std::to_string(swapGapMs)}));
        args.insert(args.end(), {"--port", receivers.back().port});
    }
    args.push_back(s.image);
    const int all = bays * unitsPerBay;
    Child tool(args, -1, -1, true);
    ReadUntilEnd(tool, Clock::now() + std::chrono::milliseconds(s.limitMs),
                 [&](const std::string& line) {
                     // Failed units count as ended too, so one failure does not keep the run
                     // waiting until its limit.
                     if (!Has(line, "\"event\":\"unit_end\"")) return true;
                     ++fig.unitsEnded;
                     if (Has(line, "\"result\":\"passed\"")) ++fig.unitsPassed;
                     // Equality makes this a single reading, taken while the station still runs
                     // and has its entry in /proc.
                     if (fig.unitsEnded == early) {
                         fig.rssEarly = StatusKiB(tool.pid(), "VmRSS");
                         fig.hwmEarly = StatusKiB(tool.pid(), "VmHWM");
                     }
                     if (fig.unitsEnded < all) return true;
                     fig.rssLast = StatusKiB(tool.pid(), "VmRSS");
                     fig.hwmLast = StatusKiB(tool.pid(), "VmHWM");
                     return false;
                 });
    // Covers both the limit and a station that ended early: 187 of 200 gives "only 187 units ended
    // in time".
    if (fig.unitsEnded < all)
        fig.problem = "only " + std::to_string(fig.unitsEnded) + " units ended in time";
    if (!tool.ended()) ::kill(tool.pid(), SIGINT);
    const ChildEnd end = tool.wait(10000);
    if (fig.problem.empty()) fig.problem = ExitProblem(end);
    for (Receiver& r : receivers) r.sim->wait(10000);
    return fig;
}

IdleStationFigures RunIdleStation(const StationRunSetup& s, int bays, int seconds) {
    IdleStationFigures fig;
    std::vector<std::unique_ptr<BenchPty>> lines;
    std::vector<std::string> args{s.cli, "station", "--json"};
    for (int i = 0; i < bays; ++i) {
        // The master ends stay open in `lines` for the whole run; closing one would hang up the
        // station's port instead of leaving it silent.
        lines.push_back(std::make_unique<BenchPty>());
        args.insert(args.end(), {"--port", lines.back()->slavePath()});
    }
    args.push_back(s.image);
    Child tool(args, -1, -1, true);
    int waiting = 0;
    ReadUntilEnd(tool, Clock::now() + std::chrono::seconds(20), [&](const std::string& line) {
        if (Has(line, "\"state\":\"waiting_for_receiver\"")) ++waiting;
        return waiting < bays;
    });
    if (waiting < bays) {
        fig.problem = "only " + std::to_string(waiting) + " bays came to wait for a receiver";
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // past the start-up
        // Both counters are read in the same order at each end of the sample, so each spans nearly
        // the same time.
        const double ticks0 = CpuTicks(tool.pid());
        const auto ns0 = OnCpuNs(tool.pid());
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double ticks1 = CpuTicks(tool.pid());
        const auto ns1 = OnCpuNs(tool.pid());
        fig.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        // A negative reading means no figure. At 100 ticks a second, 2 ticks over 10 s are 100 * 2
        // / 100 / 10 = 0.2 % of a core.
        if (ticks0 >= 0 && ticks1 >= 0)
            fig.tickShare =
                100.0 * (ticks1 - ticks0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / fig.seconds;
        if (ns0 && ns1) fig.schedShare = 100.0 * (*ns1 - *ns0) / 1e9 / fig.seconds;
        if (tool.ended()) fig.problem = "the station ended while it should wait";
    }
    if (!tool.ended()) ::kill(tool.pid(), SIGINT);
    const ChildEnd end = tool.wait(10000);
    if (fig.problem.empty()) fig.problem = ExitProblem(end);
    return fig;
}

StationStartFigures RunStationStart(const StationRunSetup& s, const std::string& journal,
                                    bool unitIds, const std::string& passedId) {
    StationStartFigures fig;
    BenchPty line;
    // The language is fixed because the scan below looks for an English phrase in the output.
    std::vector<std::string> args{s.cli, "--lang", "en", "station", "--json", "--journal", journal,
                                  "--port", line.slavePath()};
    if (unitIds) args.insert(args.end(), {"--unit-ids", "ask"});
    args.push_back(s.image);
    // Its stdin stays open (a scanner that has not read yet) until the run ends.
    int scanner[2] = {-1, -1};
    // Close-on-exec keeps the write end out of the station, which would otherwise hold its own
    // stdin open.
    if (pipe2(scanner, O_CLOEXEC) != 0) {
        fig.problem = "pipe failed";
        return fig;
    }
    // Taken before the Child is made, so that fork and exec count as part of the start.
    const auto t0 = Clock::now();
    Child tool(args, scanner[0], -1, true);
    ::close(scanner[0]);
    const auto limit = t0 + std::chrono::milliseconds(s.limitMs);
    // readLine wakes as soon as a line comes: the time is the line's, not a poll's.
    while (!fig.readySeconds && Clock::now() < limit && !tool.ended()) {
        const std::string got = tool.readLine(200);
        if (Has(got, "\"state\":\"waiting_for_receiver\""))
            fig.readySeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (!fig.readySeconds) fig.problem = "the station did not come to wait for a receiver";
    if (fig.readySeconds && !passedId.empty()) {
        const std::string scan = passedId + "\n";
        if (::write(scanner[1], scan.data(), scan.size()) == static_cast<ssize_t>(scan.size())) {
            const auto until = Clock::now() + std::chrono::seconds(5);
            while (!fig.passedFound && Clock::now() < until && !tool.ended()) {
                const std::string got = tool.readLine(200);
                // The id and the phrase must stand in the same line; the first such line ends the
                // loop.
                fig.passedFound = Has(got, passedId.c_str()) && Has(got, "passed with this image");
            }
        }
        if (!fig.passedFound) fig.problem = passedId + " was not found as passed before";
    }
    if (!tool.ended()) ::kill(tool.pid(), SIGINT);
    // The scanner's end is closed after this wait, so an end of input cannot be what stops the
    // station.
    fig.tool = tool.wait(10000);
    ::close(scanner[1]);
    if (fig.problem.empty()) fig.problem = ExitProblem(fig.tool);
    return fig;
}

}  // namespace ctflash::bench

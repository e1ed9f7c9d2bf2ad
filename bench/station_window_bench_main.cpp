// ctflash-bench-station-window: the station window itself (QtStationForm, offscreen) on a
// station file of 32 bays, run in this process so that its UI thread can be timed.
//   a) every bay a ctflash-sim receiver line of paced units, all at once; the station file
//      says `units = N`, so the station ends itself. The UI thread's CPU from Start to the
//      end, the redraws, and each unit's block phase, taken on the line by a LineRelay
//      between the bay's port and its receiver, against a lone console upload (a
//      `ctflash-cli station` of one bay and one unit) of the same image; the console's
//      station on the same bays just before, for the machine's load at the time.
//   b) every bay a pseudo-terminal that never says a word: the UI thread's CPU and the whole
//      process's while the bays wait.
// Prints figures; judges nothing. scripts/bench.sh runs it as section 10.
//
//   ctflash-bench-station-window BUILD_DIR WORK [BAYS] [UNITS] [IDLE_SECONDS]
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchImage.h"
#include "bench/BenchPty.h"
#include "bench/Child.h"
#include "bench/LineRelay.h"
#include "bench/ProcFigures.h"
#include "bench/StationRun.h"
#include "run/StationFile.h"
#include "text/Catalogue.h"
#include "ui/qt/QtStationForm.h"
#include "ui/qt/StationTile.h"

namespace ctflash::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int Baud = 115200;
constexpr std::size_t ImageSize = 32u << 10;
// As section 8 plays a swap of receivers: the line quiet this long between two units, the
// station re-arming after a shorter quiet time.
constexpr const char* SwapGapMs = "3000";
constexpr const char* RearmGap = "1.5";
constexpr int RunLimitMs = 240000;
// Wide enough that every tile of 32 is on screen (7 columns), so every tile draws.
constexpr int WindowWidth = 1920, WindowHeight = 1080;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// How often the calling thread went to sleep and was woken so far (its voluntary context
// switches): each is a wake-up of the UI thread's event loop.
long ThreadWakeUps() {
    std::ifstream f("/proc/thread-self/status");
    std::string key;
    long n = -1;
    while (f >> key) {
        if (key == "voluntary_ctxt_switches:") {
            f >> n;
            break;
        }
    }
    return n;
}

// Counts every widget's paint events in the application.
class PaintCounter : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(o, e);
    }
};

long TilePaints(const QtStationForm& form) {
    long sum = 0;
    for (const StationTile* tile : form.TileWidgets()) sum += tile->Paints();
    return sum;
}

int VisibleTiles(const QtStationForm& form) {
    int n = 0;
    for (const StationTile* tile : form.TileWidgets())
        if (!tile->visibleRegion().isEmpty()) ++n;
    return n;
}

// A station file of `ports`, the image named absolutely.
std::string WriteStation(const std::string& path, const std::string& image,
                         const std::vector<std::string>& ports, std::optional<int> units) {
    std::ofstream f(path);
    f << "image = \"" << image << "\"\n";
    f << "rearm_gap = " << RearmGap << "\n";
    if (units) f << "units = " << *units << "\n";
    for (std::size_t i = 0; i < ports.size(); ++i)
        f << "[[bay]]\nlabel = \"bay " << (i + 1) << "\"\nport = \"" << ports[i] << "\"\n";
    return path;
}

// Ends the program when a run hangs (a modal box that nobody answers, a bay that never ends):
// a benchmark that prints nothing is better than one that never returns.
class Watchdog {
public:
    explicit Watchdog(int ms) {
        thread_ = std::thread([this, ms] {
            const auto limit = Clock::now() + std::chrono::milliseconds(ms);
            while (!done_ && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done_) {
                std::printf("  no figure: the run did not end within %d s\n", ms / 1000);
                std::fflush(stdout);
                std::_Exit(1);
            }
        });
    }
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

QtStationForm& MakeWindow(std::unique_ptr<QtStationForm>& holder, const std::string& stationPath,
                          const Catalogue& texts) {
    const run::StationFile file = run::ReadStationFile(stationPath);
    // No listing of this machine's ports: only the station file's bays.
    holder = std::make_unique<QtStationForm>(
        texts, &file, [](std::vector<PortInfo>&) { return true; });
    holder->resize(WindowWidth, WindowHeight);
    holder->show();
    return *holder;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

void BusyRun(QApplication& app, const Catalogue& texts, PaintCounter& counter,
             const std::string& cli, const std::string& sim, const std::string& work,
             const std::string& image, int bays, int units) {
    std::printf(
        "  a) %d bays x %d units, each a ctflash-sim receiver --baud %d --units %d, %.0f KiB,\n"
        "     all at once, against a lone console upload (ctflash-cli station, 1 bay x 1 unit;\n"
        "     median of 3); block phase: first byte of a unit's first block to its EOT, on the "
        "line\n",
        bays, units, Baud, units, static_cast<double>(ImageSize) / 1024.0);
    StationRunSetup lone{cli, sim, work, image, RunLimitMs};
    std::vector<double> lonePhases;
    for (int i = 0; i < 3; ++i) {
        const PacedStationFigures f = RunPacedStation(lone, 1, 1, Baud);
        if (!f.problem.empty()) std::printf("  (lone upload: %s)\n", f.problem.c_str());
        if (!f.phases.empty() && !f.phases[0].empty()) lonePhases.push_back(f.phases[0][0]);
    }

    // The console's station on the same bays just before, as a yardstick for the machine's
    // load now: what the window costs is the difference between the two.
    const PacedStationFigures console = RunPacedStation(lone, bays, units, Baud);
    if (!console.problem.empty()) std::printf("  (console station: %s)\n", console.problem.c_str());

    std::vector<std::unique_ptr<Child>> receivers;
    std::vector<std::unique_ptr<BenchPty>> lines;
    std::vector<int> receiverFds;
    std::vector<std::unique_ptr<LineRelay>> relays;
    std::vector<std::string> ports, saved;
    for (int i = 0; i < bays; ++i) {
        saved.push_back(work + "/window-" + std::to_string(i) + ".upd");
        receivers.push_back(std::make_unique<Child>(
            std::vector<std::string>{sim, "receiver", "--timeout", "60", "--save", saved.back(),
                                     "--baud", std::to_string(Baud), "--units",
                                     std::to_string(units), "--swap-gap", SwapGapMs},
            -1, -1, true));
        const std::string port = receivers.back()->readLine(5000);
        lines.push_back(std::make_unique<BenchPty>());
        receiverFds.push_back(OpenRawTty(port));
        // Released at once: the station purges its port before each wait for "C".
        relays.push_back(
            std::make_unique<LineRelay>(lines.back()->master(), receiverFds.back(), false));
        relays.back()->release();
        ports.push_back(lines.back()->slavePath());
    }
    std::unique_ptr<QtStationForm> holder;
    QtStationForm& window =
        MakeWindow(holder, WriteStation(work + "/busy.toml", image, ports, units), texts);
    app.processEvents();

    Watchdog watchdog(RunLimitMs);
    const long tilePaints0 = TilePaints(window);
    const long paints0 = counter.paints;
    const double cpu0 = ThreadCpuSeconds();
    const long wakeUps0 = ThreadWakeUps();
    const auto process0 = OnCpuNs(getpid());
    const auto start = Clock::now();
    window.StartButton->click();
    const bool started = window.Logic().Running();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window.Logic().Running()) app.exit(0);
    });
    if (started) {
        poll.start(100);
        app.exec();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ThreadCpuSeconds() - cpu0;
    const long wakeUps = ThreadWakeUps() - wakeUps0;
    const auto process1 = OnCpuNs(getpid());
    const long tilePaints = TilePaints(window) - tilePaints0;
    const long paints = counter.paints - paints0;
    const int visible = VisibleTiles(window);
    const std::string totals = window.Logic().TotalsText();
    holder.reset();

    const std::string want = FileText(image);
    int intact = 0;
    std::vector<std::vector<double>> phases;
    for (int i = 0; i < bays; ++i) {
        receivers[i]->wait(10000);
        phases.push_back(relays[i]->blockPhases());
        for (int k = 1; k <= units; ++k) {
            const std::string path = units == 1 ? saved[i] : saved[i] + "." + std::to_string(k);
            if (FileText(path) == want) ++intact;
            ::unlink(path.c_str());
        }
    }
    relays.clear();
    for (int fd : receiverFds) ::close(fd);

    if (!started) {
        std::printf("  no figure: the window's station did not start\n");
        return;
    }
    std::printf("  %-34s %8.1f s, %d of %d tiles on screen (%dx%d)\n", "the run, Start to end",
                seconds, visible, bays, WindowWidth, WindowHeight);
    std::printf("  %-34s %8.2f %% of a core (%.2f s CPU; goal: under 25 %%)\n", "UI thread",
                100.0 * cpu / seconds, cpu);
    if (process0 && process1)
        std::printf("  %-34s %8.2f %% of a core (bays, UI, and the bench's %d line relays)\n",
                    "whole process", 100.0 * (*process1 - *process0) / 1e9 / seconds, bays);
    std::printf("  %-34s %8.1f /s tiles (%ld), %.1f /s all widgets (%ld)\n", "redraws",
                static_cast<double>(tilePaints) / seconds, tilePaints,
                static_cast<double>(paints) / seconds, paints);
    std::printf("  %-34s %8.1f /s (voluntary context switches)\n", "UI thread wake-ups",
                static_cast<double>(wakeUps) / seconds);
    std::printf("  %-34s %s\n", "the window's totals at the end", totals.c_str());
    if (lonePhases.empty()) {
        std::printf("  no block-phase figure: the lone upload did not reach EOT\n");
        return;
    }
    const double base = Median(lonePhases);
    const double lineLimit =
        static_cast<double>((ImageSize + 1023) / 1024) * 1029.0 * 10.0 / Baud;
    std::printf("  %-34s %8.3f s\n", "line limit (1029 B x 10 bit/115200)", lineLimit);
    std::printf("  %-34s %8.3f s (", "lone upload", base);
    for (std::size_t i = 0; i < lonePhases.size(); ++i)
        std::printf("%s%.3f", i ? ", " : "", lonePhases[i]);
    std::printf(")\n");
    std::vector<double> ratios;
    for (std::size_t b = 0; b < phases.size(); ++b) {
        std::printf("  bay %zu:", b + 1);
        for (double phase : phases[b]) {
            ratios.push_back(phase / base);
            std::printf("  %6.3f s (x%.3f)", phase, phase / base);
        }
        std::printf("\n");
    }
    const auto summary = [&](const char* what, std::vector<double> r, const char* goal) {
        if (r.empty()) return;
        std::sort(r.begin(), r.end());
        const auto inside = std::count_if(r.begin(), r.end(),
                                          [](double x) { return std::fabs(x - 1.0) <= 0.02; });
        std::printf("  %-34s min %.3f  median %.3f  max %.3f;  %zd of %d within 2 %%%s\n",
                    what, r.front(), Median(r), r.back(), static_cast<std::ptrdiff_t>(inside),
                    bays * units, goal);
    };
    summary("window: unit / lone upload", ratios, " (goal: all)");
    std::vector<double> consoleRatios;
    for (const auto& bay : console.phases)
        for (double phase : bay) consoleRatios.push_back(phase / base);
    summary("console station, just before", consoleRatios, "");
    std::printf("  %-34s %zu of %d block phases, %d of %d images intact (console: %zu, %d)\n",
                "seen", ratios.size(), bays * units, intact, bays * units, consoleRatios.size(),
                console.intactUnits);
}

void IdleRun(QApplication& app, const Catalogue& texts, PaintCounter& counter,
             const std::string& work, const std::string& image, int bays, int idleSeconds) {
    std::printf("\n  b) the same window, %d bays waiting for receivers (pseudo-terminals that "
                "never send), %d s\n",
                bays, idleSeconds);
    std::vector<std::unique_ptr<BenchPty>> lines;
    std::vector<std::string> ports;
    for (int i = 0; i < bays; ++i) {
        lines.push_back(std::make_unique<BenchPty>());
        ports.push_back(lines.back()->slavePath());
    }
    std::unique_ptr<QtStationForm> holder;
    QtStationForm& window =
        MakeWindow(holder, WriteStation(work + "/idle.toml", image, ports, std::nullopt), texts);
    app.processEvents();
    Watchdog watchdog(RunLimitMs);
    window.StartButton->click();
    if (!window.Logic().Running()) {
        std::printf("  no figure: the window's station did not start\n");
        return;
    }
    // Past the start-up: every bay has opened its port and waits.
    QTimer::singleShot(2000, &app, [&] { app.exit(0); });
    app.exec();
    const long tilePaints0 = TilePaints(window);
    const long paints0 = counter.paints;
    const double cpu0 = ThreadCpuSeconds();
    const long wakeUps0 = ThreadWakeUps();
    const auto process0 = OnCpuNs(getpid());
    const auto start = Clock::now();
    QTimer::singleShot(idleSeconds * 1000, &app, [&] { app.exit(0); });
    app.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ThreadCpuSeconds() - cpu0;
    const long wakeUps = ThreadWakeUps() - wakeUps0;
    const auto process1 = OnCpuNs(getpid());
    const long tilePaints = TilePaints(window) - tilePaints0;
    const long paints = counter.paints - paints0;
    // What the tiles say while their bays wait, word for word.
    std::map<std::string, int> said;
    for (const TileView& tile : window.Logic().Tiles()) ++said["\"" + tile.words + "\""];
    // Ends the station: nothing is in flight, so Stop asks nothing.
    window.StopButton->click();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window.Logic().Running()) app.exit(0);
    });
    poll.start(50);
    app.exec();
    holder.reset();

    std::printf("  %-34s", "the tiles say");
    for (const auto& [words, n] : said) std::printf(" %s x%d", words.c_str(), n);
    std::printf("\n");
    std::printf("  %-34s %8.3f %% of a core (goal: under 0.5 %%)\n", "UI thread",
                100.0 * cpu / seconds);
    if (process0 && process1)
        std::printf("  %-34s %8.3f %% of a core (its threads' schedstat; goal: under 0.5 %%)\n",
                    "whole process", 100.0 * (*process1 - *process0) / 1e9 / seconds);
    std::printf("  %-34s %ld tiles, %ld all widgets (%.1f /s)\n", "redraws", tilePaints, paints,
                static_cast<double>(paints) / seconds);
    std::printf("  %-34s %8.1f /s\n", "UI thread wake-ups", static_cast<double>(wakeUps) / seconds);
}

}  // namespace
}  // namespace ctflash::bench

int main(int argc, char** argv) {
    using namespace ctflash::bench;
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: ctflash-bench-station-window BUILD_DIR WORK [BAYS] [UNITS] "
                     "[IDLE_SECONDS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's warnings would bury the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string build = argv[1], work = argv[2];
    const int bays = argc > 3 ? std::atoi(argv[3]) : 32;
    const int units = argc > 4 ? std::atoi(argv[4]) : 3;
    const int idleSeconds = argc > 5 ? std::atoi(argv[5]) : 20;
    QApplication app(argc, argv);
    PaintCounter counter;
    app.installEventFilter(&counter);
    const ctflash::Catalogue& texts = ctflash::Catalogue::English();
    const std::string sim = build + "/ctflash-sim";
    const std::string image = MakeImage(sim, work, ImageSize);
    BusyRun(app, texts, counter, build + "/ctflash-cli", sim, work, image, bays, units);
    IdleRun(app, texts, counter, work, image, bays, idleSeconds);
    return 0;
}

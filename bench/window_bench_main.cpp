// ctflash-bench-window: the Qt face fed the events of many busy bays at once, through the
// queue that keeps a bay's thread from waiting for the UI thread. Each bay is a thread that
// plays a unit's events as a line at 115200 baud brings them (a gauge step a block, the
// receiver's lines while it writes its flash); the face draws a gauge and a line of text a bay
// on the offscreen platform. Prints the UI thread's CPU, the redraws, and the longest any
// bay's thread spent handing an event over; then the same with the UI thread answering each
// hand-over before the bay goes on, as the single-port window's job does. Judges nothing.
//
//   ctflash-bench-window [BAYS] [UNITS]
#include <pthread.h>
#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/QueuedSink.h"
#include "ui/qt/Gauge.h"
#include "ui/qt/QtDispatcher.h"

namespace ctflash::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t ImageBytes = 32 * 1024;
constexpr std::int32_t BlockBytes = 1024;
// 1029 bytes a block at 10 bits a byte, and the ACK back.
const auto BlockTime = std::chrono::microseconds(1030 * 10 * 1000000LL / 115200);
constexpr int FlashLines = 8;
const auto FlashLineGap = std::chrono::milliseconds(150);

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A bay on the face: its gauge and its last line; counts its redraws.
class BayTiles : public QWidget {
public:
    explicit BayTiles(int bays) {
        auto* grid = new QGridLayout(this);
        const int columns = 8;
        for (int i = 0; i < bays; ++i) {
            auto* text = new QLabel(QString("bay %1").arg(i + 1), this);
            auto* gauge = new Gauge(this);
            gauge->setMinimumSize(100, 18);
            gauge->installEventFilter(this);
            grid->addWidget(text, (i / columns) * 2, i % columns);
            grid->addWidget(gauge, (i / columns) * 2 + 1, i % columns);
            texts.push_back(text);
            gauges.push_back(gauge);
            states.emplace_back();
        }
        resize(1024, 768);
    }
    std::vector<QLabel*> texts;
    std::vector<Gauge*> gauges;
    std::vector<GaugeState> states;
    long paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return QWidget::eventFilter(o, e);
    }
};

// The face's sink: runs on the UI thread, draws into the tiles.
class TileSink : public run::RunSink {
public:
    explicit TileSink(BayTiles& tiles) : tiles_(tiles) {}
    void Line(const run::UnitRef& u, const Message&, const std::string& text) override {
        tiles_.texts[Index(u)]->setText(QString::fromStdString(text));
    }
    void GaugeMax(const run::UnitRef& u, std::int32_t max) override {
        const int i = Index(u);
        tiles_.states[i].SetMaxValue(max);
        tiles_.states[i].SetProgress(0);
        tiles_.gauges[i]->Show(tiles_.states[i]);
    }
    void GaugeProgress(const run::UnitRef& u, std::int32_t p) override {
        const int i = Index(u);
        tiles_.states[i].SetProgress(p);
        tiles_.gauges[i]->Show(tiles_.states[i]);
    }

private:
    static int Index(const run::UnitRef& u) { return std::stoi(u.bay); }
    BayTiles& tiles_;
};

// Times every hand-over a bay makes; keeps the longest.
class TimedSink : public run::RunSink {
public:
    explicit TimedSink(run::RunSink& next) : next_(next) {}
    std::mutex mutex;
    std::vector<long long> ns;  // every hand-over's time

    void Line(const run::UnitRef& u, const Message& m, const std::string& t) override {
        Time([&] { next_.Line(u, m, t); });
    }
    void GaugeMax(const run::UnitRef& u, std::int32_t max) override {
        Time([&] { next_.GaugeMax(u, max); });
    }
    void GaugeProgress(const run::UnitRef& u, std::int32_t p) override {
        Time([&] { next_.GaugeProgress(u, p); });
    }

private:
    template <typename F>
    void Time(F f) {
        const auto before = Clock::now();
        f();
        const long long took =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count();
        std::lock_guard lock(mutex);
        ns.push_back(took);
    }
    run::RunSink& next_;
};

// Hands each event to the UI thread and waits until it is done there.
class WaitingSink : public run::RunSink {
public:
    WaitingSink(QObject& ui, run::RunSink& target) : ui_(ui), target_(target) {}
    void Line(const run::UnitRef& u, const Message& m, const std::string& t) override {
        Wait([&] { target_.Line(u, m, t); });
    }
    void GaugeMax(const run::UnitRef& u, std::int32_t max) override {
        Wait([&] { target_.GaugeMax(u, max); });
    }
    void GaugeProgress(const run::UnitRef& u, std::int32_t p) override {
        Wait([&] { target_.GaugeProgress(u, p); });
    }

private:
    template <typename F>
    void Wait(F f) {
        QMetaObject::invokeMethod(&ui_, f, Qt::BlockingQueuedConnection);
    }
    QObject& ui_;
    run::RunSink& target_;
};

// One bay's units, as a paced line brings their events, or (unpaced) as fast as it can.
void PlayBay(run::RunSink& sink, int bay, int units, bool paced) {
    run::UnitRef u{std::to_string(bay), "", 1};
    for (; u.unit <= static_cast<std::uint32_t>(units); ++u.unit) {
        sink.Line(u, {}, "Включите приемник");
        sink.GaugeMax(u, ImageBytes);
        auto next = Clock::now();
        for (std::int32_t sent = BlockBytes; sent <= ImageBytes; sent += BlockBytes) {
            next += BlockTime;
            if (paced) std::this_thread::sleep_until(next);
            sink.GaugeProgress(u, sent);
        }
        for (int l = 0; l < FlashLines; ++l) {
            if (paced) std::this_thread::sleep_for(FlashLineGap);
            sink.Line(u, {}, "Writing flash " + std::to_string((l + 1) * 100 / FlashLines) + "%");
        }
    }
}

struct Figures {
    double seconds = 0, uiCpu = 0, medianMs = 0, p99Ms = 0, longestMs = 0;
    long paints = 0, calls = 0;
};

Figures Run(QApplication& app, int bays, int units, bool queued, bool paced = true) {
    BayTiles tiles(bays);
    tiles.show();
    app.processEvents();
    TileSink face(tiles);
    QtDispatcher ui;
    std::unique_ptr<run::QueuedSink> queue;
    std::unique_ptr<WaitingSink> waiting;
    run::RunSink* handOver = nullptr;
    if (queued) {
        queue = std::make_unique<run::QueuedSink>(
            face, [&ui, &queue] { ui.Post([&queue] { queue->Drain(); }); });
        handOver = queue.get();
    } else {
        waiting = std::make_unique<WaitingSink>(ui, face);
        handOver = waiting.get();
    }
    TimedSink timed(*handOver);
    const long paintsBefore = tiles.paints;
    const double cpuBefore = ThreadCpuSeconds();
    const auto start = Clock::now();
    std::atomic<int> left{bays};
    std::vector<std::thread> threads;
    for (int b = 0; b < bays; ++b)
        threads.emplace_back([&, b] {
            PlayBay(timed, b, units, paced);
            if (--left == 0) QMetaObject::invokeMethod(&ui, [&app] { app.exit(0); });
        });
    app.exec();
    for (auto& t : threads) t.join();
    app.processEvents();  // the last drain
    Figures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.uiCpu = ThreadCpuSeconds() - cpuBefore;
    f.paints = tiles.paints - paintsBefore;
    std::sort(timed.ns.begin(), timed.ns.end());
    const auto ms = [&](double q) {
        return static_cast<double>(timed.ns[static_cast<std::size_t>(q * (timed.ns.size() - 1))]) /
               1e6;
    };
    f.calls = static_cast<long>(timed.ns.size());
    if (f.calls) {
        f.medianMs = ms(0.5);
        f.p99Ms = ms(0.99);
        f.longestMs = ms(1.0);
    }
    return f;
}

void Print(const char* what, const Figures& f) {
    std::printf("  %s (%ld events, %.1f s)\n", what, f.calls, f.seconds);
    std::printf("    UI thread %5.1f %% of a core, %4.0f redraws/s; a bay's hand-over: median "
                "%.3f ms, 99 %% %.3f ms, longest %.3f ms\n",
                100.0 * f.uiCpu / f.seconds, static_cast<double>(f.paints) / f.seconds,
                f.medianMs, f.p99Ms, f.longestMs);
}

}  // namespace
}  // namespace ctflash::bench

int main(int argc, char** argv) {
    using namespace ctflash::bench;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's warnings would bury the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int bays = argc > 1 ? std::atoi(argv[1]) : 32;
    const int units = argc > 2 ? std::atoi(argv[2]) : 3;
    QApplication app(argc, argv);
    std::printf("  %d bays x %d units, a gauge step a block at 115200 baud (%.1f ms), %d flash "
                "lines a unit\n",
                bays, units, static_cast<double>(BlockTime.count()) / 1000.0, FlashLines);
    Print("queued (goal: a bay waits under 1 ms)", Run(app, bays, units, true));
    Print("each event waiting for the UI thread, as a single-port job does", Run(app, bays, units, false));
    // No pacing at all: every bay pours its units' events in at once.
    Print("queued, unpaced: 32 threads busy on the cores, so the longest is the scheduler's", Run(app, bays, units * 30, true, false));
    return 0;
}

// The queue in front of a slow sink: a bay's thread never waits for it, nothing is lost or
// reordered, and a gauge faster than the drain reaches it as its newest position.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/QueuedSink.h"

namespace ctflash::run {
namespace {

using Clock = std::chrono::steady_clock;

// Writes down what reaches it, one word an event; `slow` makes each event take that long.
class Recorder : public RunSink {
public:
    std::chrono::milliseconds slow{0};
    std::vector<std::string> seen;
    std::atomic<std::size_t> taken{0};  // readable from other threads while it drains
    std::thread::id thread;

    void Line(const UnitRef& u, const Message&, const std::string& text) override {
        Take(u.bay + " " + text);
    }
    void GaugeMax(const UnitRef& u, std::int32_t max) override {
        Take(u.bay + " max " + std::to_string(max));
    }
    void GaugeProgress(const UnitRef& u, std::int32_t p) override {
        Take(u.bay + " at " + std::to_string(p));
    }
    void UnitEnded(const UnitRef& u, const UnitOutcome&) override { Take(u.bay + " ended"); }
    void Notice(const Message&) override { Take("notice"); }

private:
    void Take(std::string what) {
        thread = std::this_thread::get_id();
        if (slow.count()) std::this_thread::sleep_for(slow);
        seen.push_back(std::move(what));
        ++taken;
    }
};

TEST(QueuedSink, EventsArriveInOrderAndAGaugeRunIsItsNewestPosition) {
    Recorder slow;
    int wakes = 0;
    QueuedSink queue(slow, [&] { ++wakes; });
    const UnitRef a{"A", "/dev/a", 1}, b{"B", "/dev/b", 1};
    queue.GaugeMax(a, 100);
    queue.GaugeProgress(a, 10);
    queue.GaugeProgress(b, 5);
    queue.GaugeProgress(a, 20);  // joins A's run: nothing of A came between
    queue.Line(a, {}, "line");
    queue.GaugeProgress(a, 30);  // a new run: it must not overtake the line
    queue.GaugeProgress(a, 40);
    queue.GaugeProgress(b, 6);
    queue.UnitEnded(a, {});
    queue.Notice({});
    EXPECT_EQ(wakes, 1) << "one wake for the whole batch";
    EXPECT_TRUE(slow.seen.empty()) << "nothing reaches the slow sink before the drain";

    queue.Drain();
    const std::vector<std::string> expected{"A max 100", "A at 20",  "B at 6",   "A line",
                                            "A at 40",   "A ended",  "notice"};
    EXPECT_EQ(slow.seen, expected);

    queue.GaugeProgress(a, 50);
    EXPECT_EQ(wakes, 2) << "the first event after a drain wakes it again";
    queue.Drain();
    EXPECT_EQ(slow.seen.back(), "A at 50");
    queue.Drain();  // an empty drain hands nothing over
    EXPECT_EQ(slow.seen.size(), expected.size() + 1);
}

// Eight bays pour events in while the drainer spends 20 ms on each one it takes: the bays are
// done long before the drainer (a bay that waited for it would be done only after it), and
// every line reaches it, each bay's in the order it sent them.
TEST(QueuedSink, BaysNeverWaitForASlowDrainAndLoseNothing) {
    Recorder slow;
    slow.slow = std::chrono::milliseconds(20);
    std::mutex m;
    std::condition_variable cv;
    bool woken = false, done = false;
    QueuedSink queue(slow, [&] {
        std::lock_guard lock(m);
        woken = true;
        cv.notify_one();
    });
    std::thread drainer([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return woken || done; });
            if (!woken && done) return;
            woken = false;
            lock.unlock();
            queue.Drain();
            lock.lock();
        }
    });

    constexpr int Bays = 8, Lines = 10, Steps = 500;
    std::vector<std::thread> bays;
    for (int i = 0; i < Bays; ++i) {
        bays.emplace_back([&, i] {
            const UnitRef u{"bay" + std::to_string(i), "", 1};
            for (int n = 0; n < Steps; ++n) {
                if (n % (Steps / Lines) == 0)
                    queue.Line(u, {}, std::to_string(n / (Steps / Lines)));
                else
                    queue.GaugeProgress(u, n);
            }
            queue.UnitEnded(u, {});
        });
    }
    for (auto& t : bays) t.join();
    const std::size_t takenWhenBaysWereDone = slow.taken;
    {
        std::lock_guard lock(m);
        done = true;
        cv.notify_one();
    }
    drainer.join();
    queue.Drain();

    // At least Bays * (Lines + 1) events at 20 ms each: over 1.7 s of drain.
    EXPECT_LT(takenWhenBaysWereDone, slow.seen.size() / 2)
        << "the bays were done only once the slow sink had taken most of their events";
    for (int i = 0; i < Bays; ++i) {
        const std::string bay = "bay" + std::to_string(i);
        std::vector<std::string> lines;
        for (const std::string& s : slow.seen)
            if (s.rfind(bay + " ", 0) == 0 && s.find(" at ") == std::string::npos)
                lines.push_back(s.substr(bay.size() + 1));
        std::vector<std::string> expected;
        for (int n = 0; n < Lines; ++n) expected.push_back(std::to_string(n));
        expected.push_back("ended");
        EXPECT_EQ(lines, expected) << bay;
    }
    EXPECT_LT(slow.seen.size(), static_cast<std::size_t>(Bays * Steps / 2))
        << "gauge positions are coalesced while the drain is slow";
}

// The console's form: its own thread drains, and Finish hands over the rest before it returns.
TEST(QueuedSinkThread, ASlowOutputTakesEverythingOnItsOwnThreadByFinish) {
    Recorder slow;
    slow.slow = std::chrono::milliseconds(30);
    QueuedSinkThread queued(slow);
    const UnitRef a{"A", "", 1};
    const auto before = Clock::now();
    for (int n = 0; n < 10; ++n) queued.sink().Line(a, {}, std::to_string(n));
    queued.sink().Notice({});
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(150))
        << "eleven events at 30 ms each were waited for";
    queued.Finish();
    ASSERT_EQ(slow.seen.size(), 11u);
    EXPECT_EQ(slow.seen.front(), "A 0");
    EXPECT_EQ(slow.seen.back(), "notice");
    EXPECT_NE(slow.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace ctflash::run

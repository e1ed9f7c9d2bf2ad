#pragma once
// A sink in front of a slow one (a window's UI thread, anything that waits for a redraw or a
// network): a bay's thread only queues its event and returns, and the slow sink takes the
// events later, on the thread that drains the queue: each bay's in the order it sent them, and
// the events queued before a drain began in the order they were queued. A gauge that moves faster than
// the queue is drained is coalesced: consecutive positions of one bay's gauge with nothing else
// of that bay between them reach the slow sink as one, the newest.
//
// `wake` is called on the event's thread when the queue gains its first event since the last
// Drain (one call a batch, however many bays queue into it); its owner arranges for Drain to run
// soon, e.g. by posting it to the UI thread. A record is not queued: it must be kept before its
// unit's end is told, so the journal stays a sink of its own.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/RunSink.h"

namespace ctflash::run {

class QueuedSink : public RunSink {
public:
    QueuedSink(RunSink& target, std::function<void()> wake);

    // Hands the queued events to the target, on the calling thread. Events queued while it
    // runs wait for the next Drain (their wake comes as usual).
    void Drain();

    void PortOpened(const UnitRef& u) override;
    void UnitStarted(const UnitRef& u) override;
    void Line(const UnitRef& u, const Message& m, const std::string& text) override;
    void GaugeMax(const UnitRef& u, std::int32_t max) override;
    void GaugeProgress(const UnitRef& u, std::int32_t position) override;
    void Stage(const UnitRef& u, ExchangeStage stage) override;
    void UnitEnded(const UnitRef& u, const UnitOutcome& o) override;
    void BayChanged(const UnitRef& u, BayState state, const Message& why) override;
    void Notice(const Message& m) override;
    void UnitIds(const std::vector<BayIdView>& bays) override;
    void Tally(const UnitRef& u, const BayTally& bay, const BayTally& all) override;
    void StationEnded(const StationEnd& end) override;

private:
    struct Event {
        std::uint64_t order = 0;                // across all bays, as they were queued
        std::function<void(RunSink&)> deliver;  // empty: the gauge position in `progress`
        std::size_t progress = 0;
    };
    struct Progress {
        UnitRef unit;
        std::int32_t position = 0;
    };
    // One bay's queue (the bay-less events have one too): bays never wait for each other,
    // only, briefly, for the drain taking their queue.
    struct Lane {
        std::mutex mutex;
        std::vector<Event> events;
        std::vector<Progress> progress;
        bool progressOpen = false;  // the last event is a position still taking news
    };

    Lane& LaneOf(const std::string& bay);
    // Queues one event of `bay` (empty: of no bay), which ends that bay's run of positions.
    void Push(const std::string& bay, std::function<void(RunSink&)> deliver);
    void Queued();

    RunSink& target_;
    std::function<void()> wake_;
    std::shared_mutex lanesMutex_;
    std::map<std::string, std::unique_ptr<Lane>> lanes_;
    std::atomic<std::uint64_t> order_{0};
    std::atomic<bool> woken_{false};
    std::mutex drain_;  // one Drain at a time, so that events keep their order
};

// A QueuedSink drained by a thread of its own: for a sink that writes where its reader may be
// slow (a pipe read by another program, a terminal), so that a bay never waits for them.
class QueuedSinkThread {
public:
    explicit QueuedSinkThread(RunSink& target);
    ~QueuedSinkThread();  // Finish
    QueuedSinkThread(const QueuedSinkThread&) = delete;
    QueuedSinkThread& operator=(const QueuedSinkThread&) = delete;

    // Where the bays send their events.
    RunSink& sink() { return queue_; }
    // Hands over what is still queued and ends the thread; events queued after it are lost.
    void Finish();

private:
    void Drain();

    QueuedSink queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool finish_ = false;
    std::thread thread_;
};

}  // namespace ctflash::run

/*
 * Decouples the threads that report events from the sink that shows them. Push and GaugeProgress
 * add to the bay's own lane under that lane's lock and number each event from one shared counter;
 * Queued then calls `wake_` once a batch. Drain empties the lanes, merges their events by number
 * and calls the target with no lane locked, so a slow target doesn't hold up the bays.
 * QueuedSinkThread supplies a thread that waits for the wake and drains.
 */
#include "run/QueuedSink.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace ctflash::run {

QueuedSink::QueuedSink(RunSink& target, std::function<void()> wake)
    : target_(target), wake_(std::move(wake)) {}

void QueuedSink::Queued() {
    // Only the caller that turns the flag from false to true wakes the drainer; Drain sets it
    // back.
    if (woken_.exchange(true)) return;
    try {
        wake_();
    } catch (const std::exception&) {
        // The drainer is gone (a window closed): the bay goes on; nobody shows its events.
    }
}

QueuedSink::Lane& QueuedSink::LaneOf(const std::string& bay) {
    {
        std::shared_lock read(lanesMutex_);
        const auto at = lanes_.find(bay);
        if (at != lanes_.end()) return *at->second;
    }
    std::unique_lock write(lanesMutex_);
    // Looked up again under the exclusive lock, as another thread may have made the lane between
    // the two locks. Lanes are never erased, so the reference returned stays valid after
    // unlocking.
    auto& lane = lanes_[bay];
    if (!lane) lane = std::make_unique<Lane>();
    return *lane;
}

void QueuedSink::Push(const std::string& bay, std::function<void(RunSink&)> deliver) {
    Lane& lane = LaneOf(bay);
    {
        std::lock_guard lock(lane.mutex);
        lane.progressOpen = false;
        // The number is taken under the lane's lock, so numbers rise within a lane.
        lane.events.push_back({order_++, std::move(deliver), 0});
    }
    Queued();
}

void QueuedSink::GaugeProgress(const UnitRef& u, std::int32_t position) {
    Lane& lane = LaneOf(u.bay);
    {
        std::lock_guard lock(lane.mutex);
        if (lane.progressOpen) {
            // Positions 10 and 20, a line, then 30 give three events: 20 in the place of 10, the
            // line, and 30, because Push closed the run.
            lane.progress.back().position = position;
            return;  // already queued, and a wake is on its way
        }
        lane.progress.push_back({u, position});
        lane.progressOpen = true;
        lane.events.push_back({order_++, nullptr, lane.progress.size() - 1});
    }
    Queued();
}

void QueuedSink::Drain() {
    // Held during delivery too, so the target must not call Drain from within an event.
    std::lock_guard one(drain_);
    // Cleared first: an event queued from here on wakes the drainer again.
    woken_ = false;
    struct Taken {
        std::vector<Event> events;
        std::vector<Progress> progress;
    };
    std::vector<Taken> taken;
    {
        std::shared_lock read(lanesMutex_);
        taken.reserve(lanes_.size());
        for (auto& [bay, lane] : lanes_) {
            Taken t;
            std::lock_guard lock(lane->mutex);
            if (lane->events.empty()) continue;
            // The vectors are swapped out together, because an event's `progress` is an index into
            // the vector it was queued with. Closing the run makes the next position start a new
            // entry.
            t.events.swap(lane->events);
            t.progress.swap(lane->progress);
            lane->progressOpen = false;
            taken.push_back(std::move(t));
        }
    }
    struct Next {
        const Event* event;
        const std::vector<Progress>* progress;
    };
    // Points into `taken`, which must not change from here on.
    std::vector<Next> all;
    for (const Taken& t : taken)
        for (const Event& e : t.events) all.push_back({&e, &t.progress});
    // Numbers are unique, so an unstable sort still gives one order.
    std::sort(all.begin(), all.end(),
              [](const Next& a, const Next& b) { return a.event->order < b.event->order; });
    for (const Next& n : all) {
        if (n.event->deliver) {
            n.event->deliver(target_);
        } else {
            const Progress& p = (*n.progress)[n.event->progress];
            target_.GaugeProgress(p.unit, p.position);
        }
    }
}

void QueuedSink::PortOpened(const UnitRef& u) {
    // The lambdas here and below capture copies, since they run after the caller's references may
    // have ended.
    Push(u.bay, [u](RunSink& s) { s.PortOpened(u); });
}

void QueuedSink::UnitStarted(const UnitRef& u) {
    Push(u.bay, [u](RunSink& s) { s.UnitStarted(u); });
}

void QueuedSink::Line(const UnitRef& u, const Message& m, const std::string& text) {
    Push(u.bay, [u, m, text](RunSink& s) { s.Line(u, m, text); });
}

void QueuedSink::GaugeMax(const UnitRef& u, std::int32_t max) {
    Push(u.bay, [u, max](RunSink& s) { s.GaugeMax(u, max); });
}

void QueuedSink::Stage(const UnitRef& u, ExchangeStage stage) {
    Push(u.bay, [u, stage](RunSink& s) { s.Stage(u, stage); });
}

void QueuedSink::UnitEnded(const UnitRef& u, const UnitOutcome& o) {
    Push(u.bay, [u, o](RunSink& s) { s.UnitEnded(u, o); });
}

void QueuedSink::BayChanged(const UnitRef& u, BayState state, const Message& why) {
    Push(u.bay, [u, state, why](RunSink& s) { s.BayChanged(u, state, why); });
}

void QueuedSink::Notice(const Message& m) {
    Push({}, [m](RunSink& s) { s.Notice(m); });
}

void QueuedSink::UnitIds(const std::vector<BayIdView>& bays) {
    Push({}, [bays](RunSink& s) { s.UnitIds(bays); });
}

void QueuedSink::Tally(const UnitRef& u, const BayTally& bay, const BayTally& all) {
    Push(u.bay, [u, bay, all](RunSink& s) { s.Tally(u, bay, all); });
}

void QueuedSink::StationEnded(const StationEnd& end) {
    Push({}, [end](RunSink& s) { s.StationEnded(end); });
}

QueuedSinkThread::QueuedSinkThread(RunSink& target)
    : queue_(target,
             [this] {
                 std::lock_guard lock(mutex_);
                 woken_ = true;
                 wake_.notify_one();
             }),
      thread_([this] { Drain(); }) {}

QueuedSinkThread::~QueuedSinkThread() { Finish(); }

void QueuedSinkThread::Drain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return woken_ || finish_; });
        // Read before draining: if Finish has been called, this round still hands over what was
        // queued before it, and then the loop ends.
        const bool last = finish_;
        woken_ = false;
        // The wake callback locks `mutex_`, so holding it while draining would make the bays wait
        // for the target. A wake during the drain sets `woken_` again and brings another round.
        lock.unlock();
        queue_.Drain();
        lock.lock();
        if (last) return;
    }
}

void QueuedSinkThread::Finish() {
    {
        std::lock_guard lock(mutex_);
        finish_ = true;
        wake_.notify_one();
    }
    // A second call, such as the destructor's after an explicit Finish, finds nothing to join.
    if (thread_.joinable()) thread_.join();
}

}  // namespace ctflash::run

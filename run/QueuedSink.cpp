#include "run/QueuedSink.h"

#include <exception>
#include <utility>

namespace ctflash::run {

QueuedSink::QueuedSink(RunSink& target, std::function<void()> wake)
    : target_(target), wake_(std::move(wake)) {}

void QueuedSink::Queued(std::unique_lock<std::mutex>& lock) {
    if (woken_) return;
    woken_ = true;
    lock.unlock();
    try {
        wake_();
    } catch (const std::exception&) {
        // The drainer is gone (a window closed): the bay goes on; nobody shows its events.
    }
}

void QueuedSink::Push(const std::string& bay, std::function<void(RunSink&)> deliver) {
    std::unique_lock lock(mutex_);
    if (!bay.empty()) openProgress_.erase(bay);
    events_.push_back({std::move(deliver), 0});
    Queued(lock);
}

void QueuedSink::Drain() {
    std::lock_guard one(drain_);
    std::vector<Event> events;
    std::vector<Progress> progress;
    {
        std::lock_guard lock(mutex_);
        events.swap(events_);
        progress.swap(progress_);
        openProgress_.clear();
        woken_ = false;
    }
    for (const Event& e : events) {
        if (e.deliver) {
            e.deliver(target_);
        } else {
            const Progress& p = progress[e.progress];
            target_.GaugeProgress(p.unit, p.position);
        }
    }
}

void QueuedSink::GaugeProgress(const UnitRef& u, std::int32_t position) {
    std::unique_lock lock(mutex_);
    const auto open = openProgress_.find(u.bay);
    if (open != openProgress_.end()) {
        progress_[open->second].position = position;
        return;  // already queued, and a wake is on its way
    }
    progress_.push_back({u, position});
    openProgress_[u.bay] = progress_.size() - 1;
    events_.push_back({nullptr, progress_.size() - 1});
    Queued(lock);
}

void QueuedSink::PortOpened(const UnitRef& u) {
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
        const bool last = finish_;
        woken_ = false;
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
    if (thread_.joinable()) thread_.join();
}

}  // namespace ctflash::run

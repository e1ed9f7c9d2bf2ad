#include "cli/AnyPortSearch.h"

#include <cstdio>

#include "cli/ConsoleSay.h"
#include "run/AbortableOpen.h"
#include "run/EndMessages.h"
#include "comm/PortListing.h"
#include "protocol/CRC.h"
#include "protocol/Exchange.h"

namespace ctflash {

AnyPortSearch::AnyPortSearch(std::vector<std::string> candidates, AbortForwarder& forwarder,
                             const Catalogue& texts)
    : candidates_(std::move(candidates)), forwarder_(forwarder), texts_(texts) {}

void AnyPortSearch::Say(const Message& message) const {
    SayOnStderr(texts_(message));
    std::fflush(stderr);
}

AnyPortSearch::~AnyPortSearch() {
    stop_ = true;
    for (auto& w : watchers_)
        if (w.joinable()) w.join();
}

std::unique_ptr<Port> AnyPortSearch::Find(std::string& found) {
    AbortRegistration abort(forwarder_, stop_);
    // Every candidate at once: a network port may take seconds to answer, and Ctrl-C does
    // not wait for one that still opens.
    ports_.resize(candidates_.size());
    std::vector<Message> failures(candidates_.size());
    {
        std::vector<std::thread> openers;
        for (std::size_t i = 0; i < candidates_.size(); ++i) {
            openers.emplace_back([this, i, &failures] {
                OpenAttempt attempt = OpenUnlessAborted(candidates_[i], PortBaud, stop_);
                if (attempt.port)
                    ports_[i] = std::move(attempt.port);
                else if (!attempt.aborted)
                    failures[i] = OpenFailureMessage(candidates_[i], attempt.failure);
            });
        }
        for (auto& o : openers) o.join();
    }
    if (stop_) {
        for (auto& port : ports_)
            if (port) port->ClosePort();
        Say(TextId::AnyAborted);
        return nullptr;
    }
    std::string opened;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (!ports_[i]) {
            Say({TextId::AnySkipped, {ShortPortName(candidates_[i]), failures[i]}});
            continue;
        }
        opened += (opened.empty() ? "" : ", ") + ShortPortName(candidates_[i]);
    }
    if (opened.empty()) {
        Say(TextId::AnyNoPort);
        return nullptr;
    }
    Say({TextId::AnyWaiting, {opened}});
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (!ports_[i]) continue;
        ++watching_;
        watchers_.emplace_back([this, i] { Watch(i); });
    }
    // The first "C" wins; Ctrl-C, or every port going away, ends the wait without one.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return won_ || stop_ || watching_ == 0; });
    if (!won_) {
        Say(stop_ ? TextId::AnyAborted : TextId::AnyAllGone);
        return nullptr;
    }
    // The winner's watcher left its port alone when it claimed it.
    found = candidates_[winner_];
    return std::move(ports_[winner_]);
}

void AnyPortSearch::Watch(std::size_t index) {
    Port& port = *ports_[index];
    port.PurgePort();
    try {
        while (!stop_ && !done_) {
            std::uint8_t b = 0;
            if (port.PortPoll(&b, 1) == 1 && b == CrcRequest) {
                std::lock_guard lock(mutex_);
                if (!won_) {
                    won_ = true;
                    winner_ = index;
                    done_ = true;
                    --watching_;
                    changed_.notify_all();
                    return;  // the port stays open for the upload
                }
            }
        }
    } catch (const std::exception&) {
        // The port went away while waiting: it cannot be the one.
    }
    port.ClosePort();
    std::lock_guard lock(mutex_);
    --watching_;
    changed_.notify_all();
}

}  // namespace ctflash

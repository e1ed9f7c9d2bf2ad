/*
 * Turns typed lines into bay selections and unit ids for a station, and reads such lines from
 * standard input on a detached thread. That thread and its owner share one callback under a mutex;
 * clearing it ends delivery.
 */
#include "cli/UnitIdScanner.h"

#include <iostream>
#include <mutex>
#include <thread>

namespace ctflash {

UnitIdScanner::UnitIdScanner(run::Station& station, Say say, const Catalogue& texts)
    : station_(station), say_(std::move(say)), texts_(texts) {}

void UnitIdScanner::Take(std::string line) {
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        selected_.reset();  // an empty line forgets a bay selected by mistake
        return;
    }
    line = line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
    // Labels are tried before ids, so a line that matches a bay's label is never taken as an id.
    if (const auto bay = station_.BayLabelled(line)) {
        selected_ = bay;
        say_(texts_(TextId::ScanBaySelected, {Message(line)}));
        return;
    }
    const run::IdScan scan = station_.GiveUnitId(selected_, line);
    // A selection serves one id, whatever the station answered.
    selected_.reset();
    say_(texts_(scan.said));
    if (scan.toConfirm) say_(texts_(TextId::ScanAgainToConfirm, {Message(line)}));
}

struct StdinLines::Shared {
    std::mutex mutex;
    std::function<void(std::string)> take;  // empty once stopped
};

StdinLines::StdinLines(std::function<void(std::string)> take)
    : shared_(std::make_shared<Shared>()) {
    shared_->take = std::move(take);
    // The thread holds its own reference to the shared state, which therefore outlives this object
    // if a read is still blocked.
    std::thread([shared = shared_] {
        std::string line;
        while (std::getline(std::cin, line)) {
            // Held during the call, so Stop waits for a line in progress; `take` must not call
            // Stop itself, as the mutex is not recursive.
            std::lock_guard lock(shared->mutex);
            if (!shared->take) return;
            shared->take(line);
        }
    }).detach();
}

StdinLines::~StdinLines() { Stop(); }

void StdinLines::Stop() {
    std::lock_guard lock(shared_->mutex);
    shared_->take = nullptr;
}

}  // namespace ctflash

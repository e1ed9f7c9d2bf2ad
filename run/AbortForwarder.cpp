/*
 * Passes one abort on to every registered flag. The mutex covers both the list and aborted_, which
 * stays set, so a flag added around AbortAll is set by one or the other.
 */
#include "run/AbortForwarder.h"

#include <algorithm>

namespace ctflash {

void AbortForwarder::Add(std::atomic<bool>& flag) {
    std::lock_guard lock(mutex_);
    flags_.push_back(&flag);
    if (aborted_) flag = true;
}

void AbortForwarder::Remove(std::atomic<bool>& flag) {
    std::lock_guard lock(mutex_);
    flags_.erase(std::remove(flags_.begin(), flags_.end(), &flag), flags_.end());
}

void AbortForwarder::AbortAll() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    for (std::atomic<bool>* flag : flags_) *flag = true;
}

bool AbortForwarder::Aborted() const {
    std::lock_guard lock(mutex_);
    return aborted_;
}

}  // namespace ctflash

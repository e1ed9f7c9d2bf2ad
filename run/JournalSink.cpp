/*
 * Passes each unit that ends to the journal and remembers those it did not take, and words a
 * unit's end for people. Record answers with an empty message on success; on a JournalError it
 * notes the unit under the mutex that Failed, FailureMessage and NotRecorded also take.
 */
#include "run/JournalSink.h"

#include <cstdio>

namespace ctflash::run {

std::string UnitName(const UnitRef& unit) {
    return unit.bay + " #" + std::to_string(unit.unit);
}

Message UnitVerdict(const UnitOutcome& outcome) {
    if (outcome.result == UnitResult::Passed) return Message(TextId::BoardPass);
    return Message(TextId::BoardFail, {outcome.why});
}

Message UnitEndMessage(const UnitOutcome& outcome) {
    char seconds[32];
    // Milliseconds to seconds with one decimal: 2940 gives "2.9".
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  static_cast<double>(outcome.duration.count()) / 1000.0);
    return Message(TextId::BoardUnitEnd, {UnitVerdict(outcome), std::string(seconds)});
}

Message NotRecordedMessage(const Message& failure, const std::vector<std::string>& units) {
    std::string names;
    for (const std::string& u : units) names += (names.empty() ? "" : ", ") + u;
    return {TextId::JournalNotRecorded, {failure, names}};
}

JournalSink::JournalSink(std::unique_ptr<Journal> journal) : journal_(std::move(journal)) {}

Message JournalSink::Record(const UnitRef& unit, const UnitOutcome& outcome) {
    try {
        // Called without mutex_, so that a caller of Failed does not wait for the disk.
        journal_->Append(outcome);
        return {};
    } catch (const JournalError& e) {
        std::lock_guard lock(mutex_);
        // The first error stays as the reason; later failures only add their unit to the list.
        if (!error_) error_ = e;
        notRecorded_.push_back(UnitName(unit));
        return e.message();
    }
}

bool JournalSink::Failed() const {
    std::lock_guard lock(mutex_);
    return error_.has_value();
}

Message JournalSink::FailureMessage() const {
    std::lock_guard lock(mutex_);
    return error_ ? error_->message() : Message();
}

std::vector<std::string> JournalSink::NotRecorded() const {
    std::lock_guard lock(mutex_);
    return notRecorded_;
}

}  // namespace ctflash::run

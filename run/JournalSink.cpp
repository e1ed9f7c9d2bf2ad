#include "run/JournalSink.h"

namespace ctflash::run {

std::string UnitName(const UnitRef& unit) {
    return unit.bay + " #" + std::to_string(unit.unit);
}

Message NotRecordedMessage(const Message& failure, const std::vector<std::string>& units) {
    std::string names;
    for (const std::string& u : units) names += (names.empty() ? "" : ", ") + u;
    return {TextId::JournalNotRecorded, {failure, names}};
}

JournalSink::JournalSink(std::unique_ptr<Journal> journal) : journal_(std::move(journal)) {}

Message JournalSink::Record(const UnitRef& unit, const UnitOutcome& outcome) {
    try {
        journal_->Append(outcome);
        return {};
    } catch (const JournalError& e) {
        std::lock_guard lock(mutex_);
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

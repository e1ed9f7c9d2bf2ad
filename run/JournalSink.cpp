#include "run/JournalSink.h"

#include "run/HostName.h"

namespace ctflash::run {

std::string UnitName(const UnitRef& unit) {
    return unit.bay + " #" + std::to_string(unit.unit);
}

JournalSink::JournalSink(std::unique_ptr<Journal> journal) : journal_(std::move(journal)) {}

JournalRecord JournalSink::RecordOf(const UnitRef& unit, const UnitOutcome& o) {
    static const std::string host = HostName();
    JournalRecord r;
    r.start = o.start;
    r.end = o.end;
    r.host = host;
    r.bay = unit.bay;
    r.port = unit.port;
    r.direction = o.direction;
    r.image = o.image;
    r.imageSize = o.imageSize;
    r.imageSha256 = o.imageSha256;
    r.result = ResultWord(o.result);
    r.exitCode = ExitCodeOf(o.result);
    r.bytesAcknowledged = o.bytesAcknowledged;
    r.bytesTotal = o.bytesTotal;
    r.blocksResent = o.blocksResent;
    r.duration = o.duration;
    r.receiverLastLine = o.receiverLastLine;
    return r;
}

void JournalSink::UnitEnded(const UnitRef& unit, const UnitOutcome& outcome) {
    try {
        journal_->Append(RecordOf(unit, outcome));
    } catch (const JournalError& e) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = e;
        notRecorded_.push_back(UnitName(unit));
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

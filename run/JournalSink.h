#pragma once
// The journal as a sink: it keeps one record per unit that ends. A journal that fails once
// takes no more records; each unit it did not keep is told through Record's answer, and it
// remembers them for a front end that asks at the end (the window).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/Journal.h"
#include "run/RunSink.h"

namespace ctflash::run {

class JournalSink : public RunSink {
public:
    explicit JournalSink(std::unique_ptr<Journal> journal);

    Message Record(const UnitRef& unit, const UnitOutcome& outcome) override;

    bool Failed() const;
    // Why the journal failed, and the units it did not record ("left #3"), in order.
    Message FailureMessage() const;
    std::vector<std::string> NotRecorded() const;

private:
    std::unique_ptr<Journal> journal_;
    mutable std::mutex mutex_;
    std::optional<JournalError> error_;
    std::vector<std::string> notRecorded_;
};

// "BAY #N", how a unit is named to a person.
std::string UnitName(const UnitRef& unit);

// "PASS", or "FAIL: <why>": a unit's end as a station's board and tiles say it.
Message UnitVerdict(const UnitOutcome& outcome);
// "PASS, 2.9 s": the line a station says when a unit ends.
Message UnitEndMessage(const UnitOutcome& outcome);

// "<why the journal failed>; not recorded in the journal: left #3, right #2".
Message NotRecordedMessage(const Message& failure, const std::vector<std::string>& units);

}  // namespace ctflash::run

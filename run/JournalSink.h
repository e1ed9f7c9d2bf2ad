#pragma once
// The journal as a sink: one record per unit that ends. A journal that fails once takes no
// more records; the run asks Failed() after each unit and names the units not recorded.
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

    void UnitEnded(const UnitRef& unit, const UnitOutcome& outcome) override;

    bool Failed() const;
    // Why the journal failed, and the units it did not record ("left #3"), in order.
    Message FailureMessage() const;
    std::vector<std::string> NotRecorded() const;

    // The record of `outcome`, as the journal would write it.
    static JournalRecord RecordOf(const UnitRef& unit, const UnitOutcome& outcome);

private:
    std::unique_ptr<Journal> journal_;
    mutable std::mutex mutex_;
    std::optional<JournalError> error_;
    std::vector<std::string> notRecorded_;
};

// "BAY #N", how a unit is named to a person.
std::string UnitName(const UnitRef& unit);

}  // namespace ctflash::run

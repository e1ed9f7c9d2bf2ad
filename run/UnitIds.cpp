#include "run/UnitIds.h"

#include "run/UnitIdentity.h"

namespace ctflash::run {

std::optional<UnitIdMode> UnitIdModeNamed(const std::string& word) {
    if (word == "ask") return UnitIdMode::Ask;
    if (word == "required") return UnitIdMode::Required;
    return std::nullopt;
}

std::optional<UnitIdPattern> UnitIdPatternOf(const std::string& text, Message& problem) {
    try {
        return UnitIdPattern{text, std::regex(text, std::regex::ECMAScript)};
    } catch (const std::regex_error& e) {
        problem = Message(TextId::UnitIdPatternBad, {Message(e.what())});
        return std::nullopt;
    }
}

PassedIndex PassedUnitsOf(const std::string& path, const std::string& sha256, Message& problem) {
    JournalSummary summary;
    // Only the index: the day's figures, their table of every unit id most of all, would slow
    // the station's start and hold memory it never uses.
    summary.KeepPassedWith(sha256, true);
    // A journal with lines that are no record still tells the units it does hold.
    summary.Read(path, [&problem](const JournalProblem& p) {
        if (p.line == 0 && problem.empty()) problem = p.what;
    });
    return std::move(summary.Passed());
}

Message BayIdWords(const BayIdView& b) {
    if (!b.flashing.empty() && !b.bound.empty())
        return {TextId::BoardIdThenNext, {Message(b.flashing), Message(b.bound)}};
    if (!b.bound.empty() || !b.flashing.empty())
        return {TextId::BoardBoundId, {Message(b.bound.empty() ? b.flashing : b.bound)}};
    return TextId::BoardNoId;
}

UnitIdDesk::UnitIdDesk(std::vector<std::string> labels, std::optional<UnitIdPattern> pattern,
                       PassedIndex passed, Changed changed)
    : pattern_(std::move(pattern)), passed_(std::move(passed)), changed_(std::move(changed)) {
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        Bay bay;
        bay.label = std::move(labels[i]);
        // In the bays' order when they all begin together.
        bay.waitingSince = now + std::chrono::microseconds(i);
        bays_.push_back(std::move(bay));
    }
}

std::optional<std::size_t> UnitIdDesk::NextLocked() const {
    std::optional<std::size_t> next;
    for (std::size_t i = 0; i < bays_.size(); ++i) {
        const Bay& b = bays_[i];
        if (b.closed || !b.bound.empty()) continue;
        // A receiver that already asks is served before bays that only wait.
        if (!next || (b.held && !bays_[*next].held) ||
            (b.held == bays_[*next].held && b.waitingSince < bays_[*next].waitingSince))
            next = i;
    }
    return next;
}

std::vector<BayIdView> UnitIdDesk::ViewLocked() const {
    std::vector<BayIdView> views;
    const std::optional<std::size_t> next = NextLocked();
    for (std::size_t i = 0; i < bays_.size(); ++i) {
        const Bay& b = bays_[i];
        views.push_back({b.bound, b.toConfirm, b.flashing, b.note, next == i, b.held});
    }
    return views;
}

std::vector<BayIdView> UnitIdDesk::View() const {
    std::lock_guard lock(mutex_);
    return ViewLocked();
}

std::optional<std::size_t> UnitIdDesk::Next() const {
    std::lock_guard lock(mutex_);
    return NextLocked();
}

void UnitIdDesk::Tell() {
    if (changed_) changed_(ViewLocked());
}

IdScan UnitIdDesk::Refuse(std::optional<std::size_t> bay, Message why) {
    IdScan scan;
    scan.bay = bay;
    scan.said = std::move(why);
    if (bay) {
        bays_[*bay].note = scan.said;
        Tell();
    }
    return scan;
}

IdScan UnitIdDesk::Bind(std::size_t bay, const std::string& id, bool confirmed) {
    Bay& b = bays_[bay];
    b.bound = id;
    b.toConfirm.clear();
    b.note = confirmed ? Message(TextId::UnitIdConfirmed, {b.label, Message(id)})
                       : Message(TextId::UnitIdBound, {b.label, Message(id)});
    Tell();
    return {true, bay, b.note};
}

IdScan UnitIdDesk::Give(std::optional<std::size_t> bay, const std::string& id) {
    std::lock_guard lock(mutex_);
    Message why = UnitIdProblem(id);
    if (why.empty() && id.empty()) why = Message(TextId::UnitIdNotText);
    if (why.empty() && pattern_ && !std::regex_match(id, pattern_->expression))
        why = Message(TextId::UnitIdNoMatch, {Message(pattern_->text)});
    // A control byte in a refused id would upset the terminal or the tile that shows it.
    const std::string shown = why.id == TextId::UnitIdNotText ? std::string("?") : id;
    if (!why.empty())
        return Refuse(bay, {TextId::UnitIdRefused, {Message(shown), why}});

    // Bound or in flight elsewhere first: a confirmation must not bind it a second time.
    for (std::size_t i = 0; i < bays_.size(); ++i) {
        if (bays_[i].bound == id) {
            if (bay && *bay == i) return {true, i, bays_[i].note};  // scanned twice: no news
            return Refuse(bay, {TextId::UnitIdRefused,
                                {Message(id),
                                 {TextId::UnitIdBoundElsewhere,
                                  {Message(id), Message(bays_[i].label)}}}});
        }
        if (bays_[i].flashing == id)
            return Refuse(bay, {TextId::UnitIdRefused,
                                {Message(id),
                                 {TextId::UnitIdFlashing,
                                  {Message(id), Message(bays_[i].label)}}}});
    }
    // The same id again where it waits for confirmation is the confirmation; an id alone goes
    // where it waits, wherever the next bay is.
    for (std::size_t i = 0; i < bays_.size(); ++i)
        if (bays_[i].toConfirm == id && (!bay || *bay == i)) return Bind(i, id, true);
    if (!bay) bay = NextLocked();
    if (!bay || bays_[*bay].closed)
        return Refuse(std::nullopt, {TextId::UnitIdNoBay, {Message(id)}});

    Bay& b = bays_[*bay];
    if (const auto before = passed_.find(id); before != passed_.end()) {
        // Bound only once confirmed; meanwhile the bay keeps no id, and what it had is
        // given up: the operator has moved on to this unit. It waits on this bay alone, or
        // two confirmations would bind it to two bays.
        for (Bay& other : bays_)
            if (other.toConfirm == id) {
                other.toConfirm.clear();
                other.note = {};
            }
        b.bound.clear();
        b.toConfirm = id;
        b.note = Message(TextId::UnitIdPassedBefore,
                         {Message(id), Message(before->second.when),
                          Message(before->second.bay)});
        Tell();
        return {false, bay, b.note, true};
    }
    return Bind(*bay, id, false);
}

IdScan UnitIdDesk::Confirm(std::size_t bay) {
    std::lock_guard lock(mutex_);
    if (bay >= bays_.size() || bays_[bay].toConfirm.empty())
        return Refuse(std::nullopt,
                      {TextId::UnitIdNothingToConfirm,
                       {Message(bay < bays_.size() ? bays_[bay].label : "")}});
    const std::string id = bays_[bay].toConfirm;  // a copy: Bind clears the bay's
    return Bind(bay, id, true);
}

std::string UnitIdDesk::TakeForUnit(std::size_t bay) {
    std::lock_guard lock(mutex_);
    Bay& b = bays_[bay];
    std::string id = std::move(b.bound);
    b.bound.clear();
    b.toConfirm.clear();
    b.flashing = id;
    b.held = false;
    b.note = {};
    b.waitingSince = std::chrono::steady_clock::now();
    Tell();
    return id;
}

void UnitIdDesk::UnitWithoutId(std::size_t bay, std::uint32_t unit) {
    std::lock_guard lock(mutex_);
    bays_[bay].note = Message(TextId::UnitIdWithout, {std::to_string(unit)});
    Tell();
}

void UnitIdDesk::UnitEnded(std::size_t bay, const std::string& id, bool passed,
                           const std::string& when) {
    std::lock_guard lock(mutex_);
    bays_[bay].flashing.clear();
    if (passed && !id.empty()) passed_[id] = {when, bays_[bay].label};
    Tell();
}

bool UnitIdDesk::HasId(std::size_t bay) const {
    std::lock_guard lock(mutex_);
    return !bays_[bay].bound.empty();
}

void UnitIdDesk::SetHeld(std::size_t bay, bool held) {
    std::lock_guard lock(mutex_);
    if (bays_[bay].held == held) return;
    bays_[bay].held = held;
    Tell();
}

void UnitIdDesk::Close(std::size_t bay) {
    std::lock_guard lock(mutex_);
    Bay& b = bays_[bay];
    b.closed = true;
    b.held = false;
    // No unit of this bay will take them: they are free for another bay.
    b.bound.clear();
    b.toConfirm.clear();
    Tell();
}

}  // namespace ctflash::run

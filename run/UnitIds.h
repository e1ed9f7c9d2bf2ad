#pragma once
// The ids of a station's units: an id (scanned from the unit's label, or typed) is bound to a
// bay's next unit before its receiver asks or while it waits, and goes into that unit's
// record. Every front end binds through this one desk, so the rules are the same everywhere:
//  - an id is printable text of at most 64 characters and, when the station names a pattern,
//    matches it whole; anything else (the box's barcode, a half read) is refused, nothing bound;
//  - an id is never bound to two units at once: not to two bays, not to a bay while another
//    bay's unit with it is being flashed;
//  - an id the journal holds as passed with the same image is not bound until the operator
//    confirms it (the same id scanned again, or the window's button);
//  - an id given without a bay goes to the bay that has waited longest for one.
// Any thread; the desk locks itself.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "run/JournalSummary.h"
#include "run/RunSink.h"
#include "text/Message.h"

namespace ctflash::run {

// Whether a station binds ids to its units, and what a unit without one does.
enum class UnitIdMode {
    None,      // no ids: units are flashed as they come
    Ask,       // a unit whose receiver asks before an id is bound is flashed without one
    Required,  // such a unit's "C" is not answered until its id is given
};
// "ask" / "required"; none for any other word.
std::optional<UnitIdMode> UnitIdModeNamed(const std::string& word);

// A unit_id_pattern: a regular expression (ECMAScript) an id must match whole.
struct UnitIdPattern {
    std::string text;
    std::regex expression;
};
// The pattern of `text`, or why it is none (`problem` set).
std::optional<UnitIdPattern> UnitIdPatternOf(const std::string& text, Message& problem);

// The ids of the units that passed with the image of digest `sha256` in the journal at `path`:
// read once, at the station's start. Lines that are no record are passed over (the day's
// figures report them); `problem` is set when the file cannot be read at all.
PassedIndex PassedUnitsOf(const std::string& path, const std::string& sha256, Message& problem);

// The outcome of giving an id.
struct IdScan {
    bool bound = false;
    std::optional<std::size_t> bay;  // the bay it went to, or was refused for; none: no bay
    Message said;                    // for a person: bound, refused and why, passed before
    bool toConfirm = false;          // passed before: it waits on `bay` for confirmation
};

// A bay's ids in words: the unit on it now and the one bound to come next, or "no id".
Message BayIdWords(const BayIdView& bay);

class UnitIdDesk {
public:
    using Changed = std::function<void(const std::vector<BayIdView>&)>;

    // `labels`: the bays' labels, in their order. `changed` hears every change of any bay's
    // view, under the desk's lock (it must not call the desk back).
    UnitIdDesk(std::vector<std::string> labels, std::optional<UnitIdPattern> pattern,
               PassedIndex passed, Changed changed);

    // Gives `id` to `bay`, or with none to the bay that has waited longest.
    IdScan Give(std::optional<std::size_t> bay, const std::string& id);
    // The operator confirms the id that passed before, waiting on `bay`.
    IdScan Confirm(std::size_t bay);

    // The bay's unit begins: its id (empty when none) is taken from the bay and is being
    // flashed until UnitEnded.
    std::string TakeForUnit(std::size_t bay);
    // A unit began without an id (ask): the bay says so.
    void UnitWithoutId(std::size_t bay, std::uint32_t unit);
    // The unit with `id` ended; passed ones join the index.
    void UnitEnded(std::size_t bay, const std::string& id, bool passed, const std::string& when);
    // Whether the bay's next unit has its id.
    bool HasId(std::size_t bay) const;
    // A receiver asks and waits for its id (held), or no longer does.
    void SetHeld(std::size_t bay, bool held);
    // A bay that can take no more ids (it has passed its units, or the station stops).
    void Close(std::size_t bay);

    std::vector<BayIdView> View() const;
    std::optional<std::size_t> Next() const;

private:
    struct Bay {
        std::string label;
        std::string bound;
        std::string toConfirm;
        std::string flashing;  // the id of the unit in flight
        Message note;
        bool held = false;
        bool closed = false;
        // Since when it waits for an id: an id without a bay goes to the earliest.
        std::chrono::steady_clock::time_point waitingSince;
    };

    std::optional<std::size_t> NextLocked() const;
    std::vector<BayIdView> ViewLocked() const;
    void Tell();
    IdScan Refuse(std::optional<std::size_t> bay, Message why);
    IdScan Bind(std::size_t bay, const std::string& id, bool confirmed);

    mutable std::mutex mutex_;
    std::vector<Bay> bays_;
    std::optional<UnitIdPattern> pattern_;
    PassedIndex passed_;
    Changed changed_;
};

}  // namespace ctflash::run

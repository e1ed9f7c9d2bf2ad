/*
 * Turns each sink call into one JSON object and writes it as one line to `out_`. A public event
 * method takes `mutex_`, builds the common keys with Head, adds its own and passes the result to
 * Write, so lines from several bays never mix. Gauge positions take a longer path: they are stored
 * per bay in `progress_` and written by FlushProgress when enough time has passed, or when a stage
 * or a unit's end needs the last value out first.
 */
#include "run/JsonEvents.h"

#include <nlohmann/json.hpp>

#include "run/LocalTime.h"
#include "run/UnitFields.h"

namespace ctflash::run {

using nlohmann::ordered_json;

namespace {

const char* StageWord(ExchangeStage stage) {
    switch (stage) {
        case ExchangeStage::WaitingForRequest: return "waiting";
        case ExchangeStage::Blocks: return "sending";
        case ExchangeStage::FlashWatch: return "flashing";
        case ExchangeStage::Receiving: return "receiving";
        case ExchangeStage::PlayingFlash: return "playing";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new stage is left out.
    return "waiting";
}

const char* BayWord(BayState state) {
    switch (state) {
        case BayState::WaitingForReceiver: return "waiting_for_receiver";
        case BayState::WaitingForLastUnit: return "waiting_for_last_unit";
        case BayState::PortMissing: return "port_missing";
        case BayState::WaitingForUnitId: return "waiting_for_unit_id";
    }
    return "waiting_for_receiver";
}

}  // namespace

JsonEvents::JsonEvents(std::FILE* out, const Catalogue& texts) : out_(out), texts_(texts) {}

ordered_json JsonEvents::MessageJson(const Message& m, const Catalogue& texts) {
    ordered_json values = ordered_json::array();
    // An argument is itself a Message, rendered by the same catalogue as the whole text.
    for (const Message& arg : m.args) values.push_back(texts(arg));
    ordered_json j;
    // The enumerator's number is the index, so the names must stand in the order of TextId.
    j["id"] = TextIdNames[static_cast<std::size_t>(m.id)];
    j["values"] = std::move(values);
    j["text"] = texts(m);
    return j;
}

ordered_json JsonEvents::Head(const char* event, const UnitRef* u) const {
    ordered_json j;
    j["schema"] = JsonSchemaVersion;
    j["time"] = Iso8601LocalMs(std::chrono::system_clock::now());
    j["event"] = event;
    if (u) {
        j["bay"] = u->bay;
        j["port"] = u->port;
        j["unit"] = u->unit;
    } else {
        // Lines without a unit carry the three keys as null, so a reader finds the same keys on
        // every line.
        j["bay"] = nullptr;
        j["port"] = nullptr;
        j["unit"] = nullptr;
    }
    return j;
}

void JsonEvents::Write(const ordered_json& line) {
    // Bytes that are not UTF-8 (a receiver's line is filtered to ASCII, a file name may not
    // be) become U+FFFD rather than ending the run.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Flushed line by line, since a pipe is otherwise buffered and its reader would see events
    // late.
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void JsonEvents::FlushProgress(const UnitRef& u) {
    Progress& p = progress_[u.bay];
    // Nothing is written for a position already sent, nor for a gauge still at 0 after GaugeMax.
    // The caller decides about the interval; this method ignores it.
    if (p.position == p.sent) return;
    ordered_json j = Head("progress", &u);
    j["done"] = p.position;
    j["total"] = p.max;
    Write(j);
    p.sent = p.position;
    p.when = std::chrono::steady_clock::now();
}

void JsonEvents::PortOpened(const UnitRef& u) {
    std::lock_guard lock(mutex_);
    Write(Head("open", &u));
}

void JsonEvents::UnitStarted(const UnitRef& u) {
    std::lock_guard lock(mutex_);
    Write(Head("receiver", &u));
}

void JsonEvents::Line(const UnitRef& u, const Message& m, const std::string&) {
    std::lock_guard lock(mutex_);
    ordered_json j = Head("line", &u);
    j["message"] = MessageJson(m, texts_);
    Write(j);
}

void JsonEvents::GaugeMax(const UnitRef& u, std::int32_t max) {
    std::lock_guard lock(mutex_);
    Progress& p = progress_[u.bay];
    // `when` is kept, so a new count doesn't get round the interval.
    p.max = max;
    p.position = 0;
    p.sent = 0;  // a new count: nothing has moved yet
}

void JsonEvents::GaugeProgress(const UnitRef& u, std::int32_t position) {
    std::lock_guard lock(mutex_);
    Progress& p = progress_[u.bay];
    p.position = position;
    // With a line written at 0 ms, moves at 200 and 450 ms are only stored, and one at 510 ms is
    // written with its own position.
    if (std::chrono::steady_clock::now() - p.when >= JsonProgressEvery) FlushProgress(u);
}

void JsonEvents::Stage(const UnitRef& u, ExchangeStage stage) {
    std::lock_guard lock(mutex_);
    FlushProgress(u);
    ordered_json j = Head("stage", &u);
    j["stage"] = StageWord(stage);
    Write(j);
}

void JsonEvents::UnitEnded(const UnitRef& u, const UnitOutcome& o) {
    std::lock_guard lock(mutex_);
    FlushProgress(u);
    ordered_json j = Head("unit_end", &u);
    // Every field of the unit's record; bay and port are the head's already.
    ordered_json fields = UnitFieldsJson(o);
    // Keys set by Head win over fields of the same name.
    for (auto& [key, value] : fields.items())
        if (!j.contains(key)) j[key] = std::move(value);
    // A default-made ordered_json is null, so "why" is present even without a reason.
    j["why"] = o.why.empty() ? ordered_json() : MessageJson(o.why, texts_);
    Write(j);
    // The bay's next unit starts with fresh counts and doesn't wait out this unit's interval.
    progress_.erase(u.bay);
}

void JsonEvents::BayChanged(const UnitRef& u, BayState state, const Message& why) {
    std::lock_guard lock(mutex_);
    ordered_json j = Head("bay", &u);
    j["state"] = BayWord(state);
    j["why"] = why.empty() ? ordered_json() : MessageJson(why, texts_);
    Write(j);
}

void JsonEvents::StationEnded(const StationEnd& end) {
    std::lock_guard lock(mutex_);
    ordered_json j = Head("station_end", nullptr);
    j["exit_code"] = end.exitCode;
    j["passed"] = end.totals.passed;
    j["failed"] = end.totals.failed;
    Write(j);
}

void JsonEvents::Notice(const Message& m) {
    std::lock_guard lock(mutex_);
    ordered_json j = Head("notice", nullptr);
    j["message"] = MessageJson(m, texts_);
    Write(j);
}

}  // namespace ctflash::run

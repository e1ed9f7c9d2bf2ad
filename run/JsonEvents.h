#pragma once
// The events of a run as JSON Lines, for programs: one object a line on `out` (stdout), and
// nothing else goes there. Every line has "schema" (JsonSchemaVersion), "time" (ISO 8601 with
// milliseconds and the zone's offset), "event", "bay", "port" and "unit". A log line is its
// stable message id with its values, and its text in the run's language. Progress comes at
// most once per JsonProgressEvery a bay, not at all when nothing moved, and once more before
// each stage and each unit's end, so its last value is always seen.
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "run/RunSink.h"
#include "text/Catalogue.h"

namespace ctflash::run {

inline constexpr int JsonSchemaVersion = 1;
inline constexpr std::chrono::milliseconds JsonProgressEvery{500};

class JsonEvents : public RunSink {
public:
    JsonEvents(std::FILE* out, const Catalogue& texts);

    void PortOpened(const UnitRef& u) override;
    void UnitStarted(const UnitRef& u) override;
    void Line(const UnitRef& u, const Message& m, const std::string& text) override;
    void GaugeMax(const UnitRef& u, std::int32_t max) override;
    void GaugeProgress(const UnitRef& u, std::int32_t position) override;
    void Stage(const UnitRef& u, ExchangeStage stage) override;
    void UnitEnded(const UnitRef& u, const UnitOutcome& o) override;
    void BayChanged(const UnitRef& u, BayState state, const Message& why) override;

    void Notice(const Message& m) override;
    // The last line of a station: its exit code and the units that passed and failed.
    void StationEnded(const StationEnd& end) override;

    // A message as JSON: {"id": ..., "values": [...], "text": ...}.
    static nlohmann::ordered_json MessageJson(const Message& m, const Catalogue& texts);

private:
    struct Progress {
        std::int32_t max = 0;
        std::int32_t position = 0;
        std::int32_t sent = 0;  // the position last written
        std::chrono::steady_clock::time_point when{};
    };

    nlohmann::ordered_json Head(const char* event, const UnitRef* u) const;
    void Write(const nlohmann::ordered_json& line);  // mutex_ held
    void FlushProgress(const UnitRef& u);            // mutex_ held

    std::FILE* out_;
    const Catalogue& texts_;
    std::mutex mutex_;
    std::map<std::string, Progress> progress_;  // by bay
};

}  // namespace ctflash::run

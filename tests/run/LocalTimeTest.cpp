// Local time with the zone's numeric offset, taken at the moment itself (daylight saving
// included), under zones the C library of every system reads from TZ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run/LocalTime.h"
#include "tests/run/ZoneSetting.h"

namespace ctflash::run {
namespace {

using std::chrono::system_clock;

// 2026-12-16T17:19:54Z and 2026-07-01T12:00:00Z.
const system_clock::time_point December = system_clock::from_time_t(1797441594);
const system_clock::time_point July = system_clock::from_time_t(1782907200);

class LocalTimeTest : public testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? tz : "";
    }
    void TearDown() override { test::SetZone(saved_); }

  private:
    std::string saved_;
};

struct Case {
    std::string tz;
    system_clock::time_point at;
    const char* text;
};

TEST_F(LocalTimeTest, IsoTextWithTheZonesOffsetAtThatMoment) {
    const std::vector<Case> cases{
        {"UTC0", December, "2026-12-16T17:19:54+00:00"},
        {"UTC0", December + std::chrono::milliseconds(999), "2026-12-16T17:19:54+00:00"},
        {"XXX-3", December, "2026-12-16T20:19:54+03:00"},
        {"IST-5:30", December, "2026-12-16T22:49:54+05:30"},
        {"NST3:30", December, "2026-12-16T13:49:54-03:30"},
        {"EST5", December, "2026-12-16T12:19:54-05:00"},
        // Daylight saving: the offset of the moment, not of today.
        {"CET-1CEST", December, "2026-12-16T18:19:54+01:00"},
        {"CET-1CEST", July, "2026-07-01T14:00:00+02:00"},
        // Across midnight and the year's end.
        {"XXX-14", system_clock::from_time_t(1798761599), "2027-01-01T13:59:59+14:00"},
        {"XXX11", system_clock::from_time_t(1798761600), "2026-12-31T13:00:00-11:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        test::SetZone(c.tz);
        EXPECT_EQ(Iso8601Local(c.at), c.text);
    }
}

// What the journal writes reads back as the same moment, in whatever zone it was written and
// is read; a local date and time (journal --since) is the moment the zone gives it then.
TEST_F(LocalTimeTest, TextsReadBackAsTheMomentsTheyName) {
    for (const std::string tz : {"UTC0", "XXX-3", "NST3:30", "CET-1CEST"}) {
        SCOPED_TRACE(tz);
        test::SetZone(tz);
        for (const system_clock::time_point at : {December, July}) {
            EXPECT_EQ(ParseIso8601(Iso8601Local(at)), at);
            EXPECT_EQ(ParseIso8601(Iso8601LocalMs(at + std::chrono::milliseconds(250))),
                      at + std::chrono::milliseconds(250));
        }
    }
    test::SetZone("CET-1CEST");
    const struct {
        const char* text;
        system_clock::time_point at;
    } local[] = {
        {"2026-12-16T18:19:54", December},
        {"2026-12-16T18:19", December - std::chrono::seconds(54)},
        {"2026-07-01T14:00", July},
        {"2026-07-01", July - std::chrono::hours(14)},
        {"2026-07-01T12:00Z", July},
        {"2026-07-01T09:00:00-03:00", July},
    };
    for (const auto& c : local) EXPECT_EQ(ParseLocalMoment(c.text), c.at) << c.text;
    for (const char* bad : {"2026-12-16T18:19", "2026-12-16", "2026-12-16T18:19:54+0100",
                            "2026-12-16T18:19:54.5+01:00", "2026-02-30T00:00:00Z", ""})
        EXPECT_FALSE(ParseIso8601(bad)) << bad;
}

}  // namespace
}  // namespace ctflash::run

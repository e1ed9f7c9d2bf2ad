// The desk that binds ids to a station's bays, step by step through scripts of what an
// operator and the bays do: an id alone goes to the held bay first, else to the one that has
// waited longest; a mis-scan binds nothing; an id is never bound to two bays, nor to one
// while another flashes it; an id that passed before is bound only once confirmed, on the
// bay it was last given to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/UnitIds.h"
#include "text/TextId.h"

namespace ctflash::run {
namespace {

struct Step {
    enum Kind { Give, Confirm, Take, Held, Ended, Close } kind;
    int bay = -1;         // -1: none (Give: the id alone)
    std::string id = {};  // Give: the id given; Take: the id the unit gets; Ended: its id
    // Give and Confirm: whether it was bound, the bay it went to or was refused for (-1: none),
    // and what was said (for a refusal: why).
    bool bound = false;
    int toBay = -1;
    TextId said = TextId::UnitIdBound;
};

struct Script {
    const char* name;
    std::vector<std::string> labels;
    std::optional<std::string> pattern;
    PassedIndex passed;
    std::vector<Step> steps;
    std::vector<std::string> boundAfter;  // each bay's bound id at the end
};

using S = Step;

TEST(UnitIdDesk, BindsEachIdByTheRules) {
    const std::string tooLong(65, '7');
    const PassedIndex passed{{"P1", {"2026-12-18T05:00:00.000+03:00", "left"}}};
    const std::vector<Script> scripts = {
        {"an id alone goes to the bay that has waited longest",
         {"a", "b", "c"},
         {},
         {},
         {{S::Give, -1, "A1", true, 0},
          {S::Give, -1, "B1", true, 1},
          {S::Give, -1, "C1", true, 2},
          {S::Give, -1, "X", false, -1, TextId::UnitIdNoBay},
          {S::Take, 1, "B1"},
          {S::Take, 0, "A1"},
          {S::Take, 2, "C1"},
          {S::Give, -1, "N1", true, 1},
          {S::Give, -1, "N2", true, 0},
          {S::Give, 0, "N3", true, 0}},  // by its label, a bay's id is replaced
         {"N3", "N1", ""}},
        {"a held bay first; a closed one never",
         {"a", "b", "c"},
         {},
         {},
         {{S::Held, 2},
          {S::Give, -1, "H", true, 2},
          {S::Close, 0},
          {S::Give, -1, "I", true, 1},
          {S::Give, -1, "J", false, -1, TextId::UnitIdNoBay},
          {S::Give, 0, "J", false, -1, TextId::UnitIdNoBay}},
         {"", "I", "H"}},
        {"a mis-scan binds nothing",
         {"a", "b"},
         "SN[0-9]{6}",
         {},
         {{S::Give, 0, "SN123456", true, 0},
          {S::Give, 1, "SN12345", false, 1, TextId::UnitIdNoMatch},
          {S::Give, 1, "xSN123456", false, 1, TextId::UnitIdNoMatch},
          {S::Give, -1, "SN1234567", false, -1, TextId::UnitIdNoMatch},
          {S::Give, 1, tooLong, false, 1, TextId::UnitIdTooLong},
          {S::Give, 1, "SN12\t3456", false, 1, TextId::UnitIdNotText},
          {S::Give, 1, "", false, 1, TextId::UnitIdNotText},
          {S::Give, 0, "SN123456", true, 0}},  // scanned twice on its bay: still bound
         {"SN123456", ""}},
        {"never on two bays, nor while another flashes it",
         {"a", "b"},
         {},
         {},
         {{S::Give, 0, "X", true, 0},
          {S::Give, 1, "X", false, 1, TextId::UnitIdBoundElsewhere},
          {S::Give, -1, "X", false, -1, TextId::UnitIdBoundElsewhere},
          {S::Take, 0, "X"},
          {S::Give, 1, "X", false, 1, TextId::UnitIdFlashing},
          {S::Ended, 0, "X"},
          // Passed in this station: now it needs confirming.
          {S::Give, 1, "X", false, 1, TextId::UnitIdPassedBefore},
          {S::Confirm, 1, "", true, 1, TextId::UnitIdConfirmed}},
         {"", "X"}},
        {"passed before: bound once confirmed, by the same id again or the button",
         {"left", "right"},
         {},
         passed,
         {{S::Give, 1, "P1", false, 1, TextId::UnitIdPassedBefore},
          {S::Confirm, 0, "", false, -1, TextId::UnitIdNothingToConfirm},
          {S::Give, -1, "P1", true, 1, TextId::UnitIdConfirmed},
          {S::Take, 1, "P1"},
          {S::Ended, 1, "P1"},
          {S::Give, 0, "P1", false, 0, TextId::UnitIdPassedBefore},
          {S::Confirm, 0, "", true, 0, TextId::UnitIdConfirmed},
          {S::Confirm, 0, "", false, -1, TextId::UnitIdNothingToConfirm}},
         {"P1", ""}},
        {"given to another bay while it waits to be confirmed, it moves there",
         {"left", "right"},
         {},
         passed,
         {{S::Give, 0, "P1", false, 0, TextId::UnitIdPassedBefore},
          {S::Give, 1, "P1", false, 1, TextId::UnitIdPassedBefore},
          {S::Give, -1, "P1", true, 1, TextId::UnitIdConfirmed},
          {S::Give, -1, "P1", false, -1, TextId::UnitIdBoundElsewhere},
          {S::Confirm, 0, "", false, -1, TextId::UnitIdNothingToConfirm}},
         {"", "P1"}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        std::optional<UnitIdPattern> pattern;
        if (script.pattern) {
            Message why;
            pattern = UnitIdPatternOf(*script.pattern, why);
            ASSERT_TRUE(pattern) << *script.pattern;
        }
        std::vector<BayIdView> told;
        UnitIdDesk desk(script.labels, pattern, script.passed,
                        [&told](const std::vector<BayIdView>& views) { told = views; });
        for (std::size_t n = 0; n < script.steps.size(); ++n) {
            const Step& s = script.steps[n];
            SCOPED_TRACE("step " + std::to_string(n + 1) + " " + s.id);
            const std::size_t bay = static_cast<std::size_t>(s.bay);
            IdScan scan;
            switch (s.kind) {
                case S::Give:
                    scan = desk.Give(s.bay < 0 ? std::nullopt : std::optional<std::size_t>(bay),
                                     s.id);
                    break;
                case S::Confirm: scan = desk.Confirm(bay); break;
                case S::Take:
                    EXPECT_EQ(desk.TakeForUnit(bay), s.id);
                    // The bays' waits begin apart, as units end apart.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                case S::Held: desk.SetHeld(bay, true); continue;
                case S::Ended: desk.UnitEnded(bay, s.id, true, "2026-12-18T06:00:00+03:00"); continue;
                case S::Close: desk.Close(bay); continue;
            }
            EXPECT_EQ(scan.bound, s.bound);
            EXPECT_EQ(scan.bay, s.toBay < 0 ? std::nullopt
                                            : std::optional<std::size_t>(s.toBay));
            const bool refused = scan.said.id == TextId::UnitIdRefused;
            ASSERT_TRUE(!refused || scan.said.args.size() == 2);
            EXPECT_EQ(refused ? scan.said.args[1].id : scan.said.id, s.said);
            // The views every front end shows are the desk's own.
            const std::vector<BayIdView> now = desk.View();
            // A bound id's words name it.
            if (scan.bound) {
                ASSERT_EQ(scan.said.args.size(), 2u);
                EXPECT_EQ(scan.said.args[1].text, now.at(*scan.bay).bound);
            }
            if (scan.bay) {
                ASSERT_EQ(told.size(), now.size());
                for (std::size_t i = 0; i < now.size(); ++i) {
                    EXPECT_EQ(told[i].bound, now[i].bound) << i;
                    EXPECT_EQ(told[i].toConfirm, now[i].toConfirm) << i;
                }
            }
            // No id is ever bound to two bays.
            for (std::size_t i = 0; i < now.size(); ++i)
                for (std::size_t k = i + 1; k < now.size(); ++k)
                    EXPECT_TRUE(now[i].bound.empty() || now[i].bound != now[k].bound)
                        << now[i].bound << " on bays " << i << " and " << k;
        }
        std::vector<std::string> bound;
        for (const BayIdView& v : desk.View()) bound.push_back(v.bound);
        EXPECT_EQ(bound, script.boundAfter);
    }
}

// The passed-before message names when and on which bay, from the index it was given.
TEST(UnitIdDesk, PassedBeforeSaysWhenAndWhere) {
    UnitIdDesk desk({"left", "right"}, std::nullopt,
                    {{"P1", {"2026-12-18T05:00:00.000+03:00", "left"}}}, nullptr);
    const IdScan scan = desk.Give(1, "P1");
    ASSERT_EQ(scan.said.id, TextId::UnitIdPassedBefore);
    ASSERT_EQ(scan.said.args.size(), 3u);
    EXPECT_EQ(scan.said.args[0].text, "P1");
    EXPECT_EQ(scan.said.args[1].text, "2026-12-18T05:00:00.000+03:00");
    EXPECT_EQ(scan.said.args[2].text, "left");
    EXPECT_EQ(desk.View()[1].toConfirm, "P1");
    EXPECT_FALSE(desk.HasId(1));
}

}  // namespace
}  // namespace ctflash::run

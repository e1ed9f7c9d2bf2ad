#include <gtest/gtest.h>

#include <thread>

#include "comm/Deadline.h"

namespace ctflash {
namespace {

using namespace std::chrono_literals;

TEST(Deadline, CountsDownToZeroAndExpires) {
    Deadline d(80ms);
    EXPECT_FALSE(d.expired());
    EXPECT_GE(d.remainingMs(), 60);
    EXPECT_LE(d.remainingMs(), 80);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(d.expired());
    EXPECT_EQ(d.remainingMs(), 0);
}

TEST(Deadline, RoundsTheLastFractionUpSoAWaitNeverEndsEarly) {
    // A sub-millisecond rest must not read as 0 while the deadline is still ahead.
    Deadline d(1ms);
    int checks = 0;
    while (!d.expired()) {
        int left = d.remainingMs();
        // Read before the check below: 0 is only right once the deadline has passed.
        if (left == 0) {
            EXPECT_TRUE(d.expired());
        }
        ++checks;
    }
    EXPECT_GT(checks, 0);
    EXPECT_EQ(d.remainingMs(), 0);
}

TEST(Deadline, EarlierPicksTheOneThatComesFirst) {
    Deadline soon(100ms);
    Deadline late(5000ms);
    EXPECT_EQ(&Deadline::earlier(soon, late), &soon);
    EXPECT_EQ(&Deadline::earlier(late, soon), &soon);
}

}  // namespace
}  // namespace ctflash

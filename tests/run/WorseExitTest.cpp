// Which exit code a run on several ports or bays ends with, for every pair of codes: the one
// that asks the most of whoever reads it, whichever comes first.
#include <gtest/gtest.h>

#include "run/RunSink.h"

namespace ctflash::run {
namespace {

TEST(WorseExit, EveryPairOfExitCodesEndsWithTheOneThatAsksTheMost) {
    // Worst first: 6 records lost; 2 a wrong command line; 3 an image refused, over 4 a port
    // that did not open (nothing could run as asked); 1 a unit failed; 5 Ctrl-C; 0 passed.
    // Row a, column b: WorseExit(a, b).
    constexpr int worse[7][7] = {
        //  0  1  2  3  4  5  6
        {0, 1, 2, 3, 4, 5, 6},  // 0
        {1, 1, 2, 3, 4, 1, 6},  // 1
        {2, 2, 2, 2, 2, 2, 6},  // 2
        {3, 3, 2, 3, 3, 3, 6},  // 3
        {4, 4, 2, 3, 4, 4, 6},  // 4
        {5, 1, 2, 3, 4, 5, 6},  // 5
        {6, 6, 6, 6, 6, 6, 6},  // 6
    };
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 7; ++b) {
            EXPECT_EQ(WorseExit(a, b), worse[a][b]) << "WorseExit(" << a << ", " << b << ")";
        }
}

}  // namespace
}  // namespace ctflash::run

/*
 * Runs ctflash-sim mkimage as a child process and checks the file it leaves behind: its size, the
 * length stored in its header, and that the seed alone changes the data. Each run removes its file
 * afterwards, so paths can be used again.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/sim/SimHarness.h"

namespace ctflash::test {
namespace {

struct MkImageCase {
    const char* size;
    const char* seed;
    int exitStatus;
};

TEST(SimMkImage, WritesTheStatedLengthAndRefusesSizesTheHeaderCannotHold) {
    const MkImageCase cases[] = {
        {"12", "1", 0},                       // stated length 0
        {"5000", "7", 0},
        {"16777227", "1", 0},                 // 0xFFFFFF + 12, the largest
        {"11", "1", 1},                       // no room for the header
        {"16777228", "1", 1},                 // the length no longer fits 3 bytes
        {"12x", "1", 2},                      // not a number: usage error
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("size ") + c.size);
        const std::string path = TempPath("mk.upd");
        // A leftover file would pass for output of a run that refused.
        std::remove(path.c_str());
        Process p({CTFLASH_SIM, "mkimage", path, c.size, "--seed", c.seed});
        ASSERT_EQ(p.wait(20000), c.exitStatus);
        const Bytes image = ReadFile(path);
        std::remove(path.c_str());
        if (c.exitStatus != 0) {
            EXPECT_TRUE(image.empty());
            continue;
        }
        const std::uint64_t size = std::stoull(c.size);
        ASSERT_EQ(image.size(), size);
        // Bytes 9 to 11 hold the length, high byte first, without the 12 header bytes: size 5000
        // gives 4988, stored as 00 13 7C.
        const std::uint64_t stated = (std::uint64_t{image[9]} << 16) | (image[10] << 8) | image[11];
        EXPECT_EQ(stated, size - 12);
    }
}

TEST(SimMkImage, TheSeedDecidesTheData) {
    auto make = [](const char* seed) {
        const std::string path = TempPath(std::string("seed") + seed + ".upd");
        Process p({CTFLASH_SIM, "mkimage", path, "4096", "--seed", seed});
        EXPECT_EQ(p.wait(), 0);
        Bytes image = ReadFile(path);
        std::remove(path.c_str());
        return image;
    };
    const Bytes a = make("1"), b = make("1"), c = make("2");
    // Without this, two empty images would count as equal.
    ASSERT_EQ(a.size(), 4096u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace ctflash::test

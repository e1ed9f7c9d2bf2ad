#include <gtest/gtest.h>

#include <cstdio>

#include "sim/ImageMaker.h"
#include "tests/sim/SimHarness.h"

namespace ctflash::test {
namespace {

struct Expect {
    std::size_t block;  // 1-based block of the image expected next
    bool badCrc;        // arrives with a corrupted CRC
    std::uint8_t answer;
    bool paused = false;  // arrives with a pause of about 800 ms in its middle
};

struct SenderCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<Expect> blocks;
    bool eotExpected;
    bool giveUp;  // the sender stops on its own after the blocks
};

// Drives the sender as the capture would: "C", an answer per block, ACK to EOT, then the
// flash-progress codes and the end byte, which the sender sends back.
TEST(SimSender, SendsTheImageAndEachFaultItIsAskedFor) {
    std::vector<Expect> refusedForever(11, Expect{1, false, NAK});
    const SenderCase cases[] = {
        {"plain", {}, {{1, false, ACK}, {2, false, ACK}, {3, false, ACK}}, true, false},
        {"--bad-crc on the first sending only",
         {"--bad-crc", "2"},
         {{1, false, ACK}, {2, true, NAK}, {2, false, ACK}, {3, false, ACK}}, true, false},
        {"--repeat after the ACK",
         {"--repeat", "1"},
         {{1, false, ACK}, {1, false, ACK}, {2, false, ACK}, {3, false, ACK}}, true, false},
        {"--pause-in", {"--pause-in", "2"},
         {{1, false, ACK}, {2, false, ACK, true}, {3, false, ACK}}, true, false},
        {"--no-eot", {"--no-eot"}, {{1, false, ACK}, {2, false, ACK}, {3, false, ACK}}, false,
         false},
        {"ten resends at most", {}, refusedForever, false, true},
        // A receiver that missed the start of block 1 asks again.
        {"\"C\" again before block 1 is answered",
         {},
         {{1, false, CrcRequest}, {1, false, ACK}, {2, false, ACK}, {3, false, ACK}}, true, false},
    };
    const Bytes image = sim::MakeImage(2500, 5);
    const std::string path = TempPath("send.upd");
    WriteFile(path, image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"sender", path, "--timeout", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SimPeer sim(args);
        SlaveLine line(sim.path);
        EXPECT_TRUE(line.read(1, 300).empty()) << "the sender spoke before \"C\"";
        line.write(CrcRequest);

        for (const Expect& e : c.blocks) {
            const Bytes want =
                Block(static_cast<std::uint8_t>(e.block), image, (e.block - 1) * BlockDataSize);
            Bytes got;
            if (e.paused) {
                got = line.read(BlockSize, 400);
                EXPECT_GT(got.size(), 0u);
                EXPECT_LT(got.size(), BlockSize) << "no pause inside the block";
                const double ms = ElapsedMs([&] {
                    Bytes rest = line.read(BlockSize - got.size(), 1500);
                    got.insert(got.end(), rest.begin(), rest.end());
                });
                // 800 ms, less the 400 ms this side already waited; above, 300 ms for a loaded
                // machine, where a pause twice as long would leave about 1200 ms.
                EXPECT_GT(ms, 300);
                EXPECT_LT(ms, 700);
            } else {
                got = line.read(BlockSize);
            }
            ASSERT_EQ(got.size(), BlockSize) << "block " << e.block;
            EXPECT_TRUE(std::equal(want.begin(), want.end() - 2, got.begin())) << "block " << e.block;
            EXPECT_EQ(Bytes(want.end() - 2, want.end()) != Bytes(got.end() - 2, got.end()), e.badCrc)
                << "CRC of block " << e.block;
            line.write(e.answer);
        }

        if (c.giveUp) {
            EXPECT_TRUE(line.read(1, 1000).empty()) << "sent more after giving up";
            EXPECT_EQ(sim.process.wait(5000), 1);
            continue;
        }
        const Bytes next = line.read(1, 1000);
        if (c.eotExpected) {
            ASSERT_EQ(next, Bytes{EOT});
            line.write(ACK);
        } else {
            EXPECT_TRUE(next.empty()) << "sent " << int(next[0]) << " where nothing was due";
        }
        for (const auto& step : FlashProgress)
            line.write(Bytes(step.bytes.begin(), step.bytes.end()));
        EXPECT_EQ(line.read(1), Bytes{FlashDone}) << "the end byte did not come back";
        EXPECT_EQ(sim.process.wait(5000), 0);
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace ctflash::test

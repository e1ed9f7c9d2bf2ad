#include <gtest/gtest.h>

#include <cstdio>

#include "sim/ImageMaker.h"
#include "tests/sim/SimHarness.h"

namespace ctflash::test {
namespace {

constexpr std::size_t Blocks = 5;
constexpr double Baud = 57600;

double LineMs(std::size_t bytes) { return bytes * 10 * 1000.0 / Baud; }

// The receiver takes blocks in, and the sender gives them out, no faster than the line.
// Both times are measured over whole blocks plus their one-byte answers.
TEST(SimPacing, BlocksTakeTheirLineTimeInBothDirections) {
    const Bytes image = sim::MakeImage(Blocks * BlockDataSize, 9);
    const std::string path = TempPath("paced.upd");
    WriteFile(path, image);
    for (const bool receiver : {true, false}) {
        SCOPED_TRACE(receiver ? "receiver" : "sender");
        SimPeer sim(receiver ? std::vector<std::string>{"receiver", "--baud", "57600",
                                                           "--timeout", "2"}
                                : std::vector<std::string>{"sender", path, "--baud", "57600",
                                                           "--timeout", "2"});
        SlaveLine line(sim.path);
        if (receiver) {
            ASSERT_EQ(line.read(1, 1500), Bytes{CrcRequest});
        }
        const double ms = ElapsedMs([&] {
            if (!receiver) line.write(CrcRequest);
            for (std::size_t b = 1; b <= Blocks; ++b) {
                if (receiver) {
                    line.write(Block(static_cast<std::uint8_t>(b), image, (b - 1) * BlockDataSize));
                    ASSERT_EQ(line.read(1), Bytes{ACK});
                } else {
                    ASSERT_EQ(line.read(BlockSize).size(), BlockSize);
                    line.write(ACK);
                }
            }
        });
        const double expected = LineMs(Blocks * (BlockSize + 1));
        std::printf("[ measured ] %s: %zu blocks at 57600 baud in %.0f ms (line time %.0f ms)\n",
                    receiver ? "receiver" : "sender", Blocks, ms, expected);
        EXPECT_GT(ms, expected * 0.85);
        // Roomy above: a loaded machine (or a sanitizer build) adds scheduling delay on every
        // block; pacing counted twice would still land far beyond this.
        EXPECT_LT(ms, expected * 1.5);
    }
    std::remove(path.c_str());
}

// --ack-delay holds each answer back as a USB adapter's latency timer would. Above, 250 ms
// for a loaded machine: a delay counted twice (600 ms) fails.
TEST(SimPacing, AckDelayHoldsEveryAnswerBack) {
    constexpr int DelayMs = 300;
    const Bytes image = sim::MakeImage(2 * BlockDataSize, 5);
    SimPeer sim({"receiver", "--ack-delay", std::to_string(DelayMs), "--timeout", "3"});
    SlaveLine line(sim.path);
    ASSERT_EQ(line.read(1, 1500 + DelayMs), Bytes{CrcRequest});
    for (std::uint8_t b = 1; b <= 2; ++b) {
        Bytes reply;
        const double ms = ElapsedMs([&] {
            line.write(Block(b, image, (b - 1) * BlockDataSize));
            do reply = line.read(1, 1500 + DelayMs);
            while (!reply.empty() && reply[0] == CrcRequest);
        });
        EXPECT_EQ(reply, Bytes{ACK}) << "block " << int(b);
        EXPECT_GE(ms, DelayMs) << "block " << int(b);
        EXPECT_LT(ms, DelayMs + 250) << "block " << int(b);
    }
}

}  // namespace
}  // namespace ctflash::test

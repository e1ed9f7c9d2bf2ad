#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "sim/ImageMaker.h"
#include "tests/sim/SimHarness.h"

namespace ctflash::test {
namespace {

// Over 256 blocks, so the block numbers wrap past 255 in both directions.
constexpr std::size_t ImageSize = 300 * 1024 + 500;

// An independent XMODEM-1K implementation on the other end of each peer.
TEST(SimWithLrzsz, SxIntoTheReceiverAndTheSenderIntoRx) {
    if (!HaveProgram("sx") || !HaveProgram("rx")) GTEST_SKIP() << "lrzsz is not installed";
    const Bytes image = sim::MakeImage(ImageSize, 11);
    const std::string image_path = TempPath("lrzsz.upd");
    const std::string out_path = TempPath("lrzsz.out");
    WriteFile(image_path, image);

    {
        SCOPED_TRACE("sx -k into the receiver");
        SimPeer sim({"receiver", "--save", out_path, "--timeout", "15"});
        Process sx({"sh", "-c", "exec sx -k " + image_path + " <" + sim.path + " >" + sim.path +
                                    " 2>/dev/null"});
        EXPECT_EQ(sx.wait(60000), 0);
        // sx does not send the end byte back; stop the receiver instead of waiting for it.
        sim.process.signal(SIGTERM);
        EXPECT_EQ(sim.process.wait(5000), 1);
        EXPECT_EQ(ReadFile(out_path), image);
    }
    std::remove(out_path.c_str());
    {
        SCOPED_TRACE("the sender into rx -c");
        // rx purges its input right after it writes each answer, so a block that follows
        // the answer within microseconds is lost (it then recovers after 10 s). A paced line
        // gives the answer its time on the wire, as a real line would. On a busy machine rx
        // still loses the start of block 1 now and then, and asks with "C" again: the sender
        // sends it again then, as XMODEM senders do (ignoring that "C" left both waiting
        // until they gave up, rx with 128).
        SimPeer sim({"sender", image_path, "--baud", "1000000", "--timeout", "15"});
        // rx writes only below its working directory.
        const std::string dir = out_path.substr(0, out_path.rfind('/'));
        const std::string name = out_path.substr(dir.size() + 1);
        Process rx({"sh", "-c", "cd " + dir + " && exec rx -c " + name + " <" + sim.path + " >" +
                                    sim.path + " 2>/dev/null"});
        EXPECT_EQ(rx.wait(60000), 0);
        const Bytes got = ReadFile(out_path);
        ASSERT_EQ(got.size(), (ImageSize + 1023) / 1024 * 1024);  // rx keeps the SUB fill
        EXPECT_TRUE(std::equal(image.begin(), image.end(), got.begin()));
        EXPECT_TRUE(std::all_of(got.begin() + ImageSize, got.end(),
                                [](std::uint8_t b) { return b == SUB; }));
    }
    std::remove(out_path.c_str());
    std::remove(image_path.c_str());
}

}  // namespace
}  // namespace ctflash::test

// The port layer takes all the driver holds in one read and keeps what a call did not ask
// for. These bytes must behave exactly as if they still waited in the driver: served in
// order at once, dropped by a purge or a reopen, and counted by a short PortReceive.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "comm/PortTransfers.h"
#include "tests/comm/PortTestSupport.h"

namespace ctflash::test {
namespace {

using namespace std::chrono_literals;

struct AfterReadAhead {
    const char* name;
    std::function<void(PtyPair&)> between;  // runs after one byte of "stale" was taken
    std::string next;                       // what the next 4-byte poll then gets
    friend void PrintTo(const AfterReadAhead& c, std::ostream* os) { *os << c.name; }
};

class ReadAhead : public OpenPtyPort, public ::testing::WithParamInterface<AfterReadAhead> {};

TEST_P(ReadAhead, BytesTakenEarlyActAsIfTheyStillWaitedInTheDriver) {
    pty.write("stale");
    std::this_thread::sleep_for(50ms);  // all five reach the port's side before the read
    std::uint8_t first = 0;
    ASSERT_EQ(PortReceive(&first, 1), 1u);
    EXPECT_EQ(first, 's');
    GetParam().between(pty);
    std::uint8_t buf[4] = {};
    const std::uint32_t got = PortPoll(buf, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Port, ReadAhead,
    ::testing::Values(AfterReadAhead{"served_in_order", [](PtyPair&) {}, "tale"},
                      AfterReadAhead{"purge_drops_them",
                                     [](PtyPair& p) {
                                         EXPECT_TRUE(PurgePort());
                                         p.write("new!");
                                     },
                                     "new!"},
                      AfterReadAhead{"reopen_drops_them",
                                     [](PtyPair& p) {
                                         ClosePort();
                                         ASSERT_TRUE(OpenPort(p.slavePath(), 115200));
                                         p.write("new!");
                                     },
                                     "new!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenPtyPort, ShortReceiveAfterReadAheadTimesOutWithWhatCameAtTheStart) {
    pty.write("AB");
    std::this_thread::sleep_for(50ms);
    std::uint8_t b = 0;
    ASSERT_EQ(PortReceive(&b, 1), 1u);
    std::uint8_t buf[3] = {0, 0, 0};
    const double ms =
        elapsedMs([&] { EXPECT_EQ(Failure([&] { PortReceive(buf, 3); }), "Exception: Time Out"); });
    EXPECT_EQ(buf[0], 'B');
    EXPECT_EQ(buf[1], 0);
    EXPECT_GE(ms, 450);  // the quiet rule runs from the byte that was already there
    EXPECT_LE(ms, 900);
}

}  // namespace
}  // namespace ctflash::test

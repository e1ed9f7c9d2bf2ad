// Reads and writes over a real pseudo-terminal: the test plays the device on the master side.
#include <pthread.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "comm/PortTransfers.h"
#include "tests/comm/PortTestSupport.h"

namespace ctflash::test {
namespace {

using namespace std::chrono_literals;
constexpr std::uint8_t Untouched = 0xEE;

// ---- Reads that end on a time-out -------------------------------------------------------

struct PollCase {
    const char* name;
    std::uint32_t n;
    std::string waiting;  // already sent by the device when the poll starts
};
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class PollTimeout : public OpenPtyPort, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollTimeout, ReturnsWhatCameAfterAboutHalfASecondAndLeavesTheRestOfBufAlone) {
    const auto& c = GetParam();
    if (!c.waiting.empty()) pty.write(c.waiting);
    std::vector<std::uint8_t> buf(c.n + 8, Untouched);
    std::uint32_t got = 0;
    double ms = elapsedMs([&] { got = PortPoll(buf.data(), c.n); });

    EXPECT_EQ(got, c.waiting.size());
    EXPECT_GE(ms, 450);
    EXPECT_LE(ms, 900);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + got), c.waiting);
    EXPECT_TRUE(std::all_of(buf.begin() + got, buf.end(), [](auto b) { return b == Untouched; }));
    RecordProperty("elapsed_ms", std::to_string(ms));
    std::printf("[ measured ] %s: %.1f ms\n", c.name, ms);
}

INSTANTIATE_TEST_SUITE_P(SilentOrShortLine, PollTimeout,
                         ::testing::Values(PollCase{"silent_1_byte_poll", 1, ""},
                                           PollCase{"one_of_2_bytes_poll", 2, "A"},
                                           PollCase{"three_of_64_bytes_poll", 64,
                                                    std::string("x\0z", 3)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenPtyPort, ReceiveOfThreeWithTwoSentFailsTimeOutAndConsumesThem) {
    pty.write("ab");
    std::uint8_t buf[6];
    std::fill(std::begin(buf), std::end(buf), Untouched);
    std::string failure;
    double ms = elapsedMs([&] { failure = Failure([&] { PortReceive(buf, 3); }); });

    EXPECT_EQ(failure, "Exception: Time Out");
    EXPECT_GE(ms, 450);
    EXPECT_LE(ms, 900);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(buf[1], 'b');
    EXPECT_EQ(buf[2], Untouched);
    std::printf("[ measured ] receive_3_of_2: %.1f ms\n", ms);

    // Consumed: the next read sees only what comes after them.
    pty.write("Z");
    std::uint8_t next = 0;
    EXPECT_EQ(PortReceive(&next, 1), 1u);
    EXPECT_EQ(next, 'Z');
}

TEST_F(OpenPtyPort, ReceiveGetsAWholeBlockOfEveryByteValueAtOnce) {
    // 0x11/0x13 (XON/XOFF), CR, LF, 0x03 (interrupt), 0x04 (EOF), 0xFF, 0x00 all pass as data.
    std::vector<std::uint8_t> block(1029);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    std::thread device([&] { pty.write(block); });
    std::vector<std::uint8_t> buf(block.size());
    std::uint32_t got = 0;
    double ms = elapsedMs([&] { got = PortReceive(buf.data(), 1029); });
    device.join();
    EXPECT_EQ(got, 1029u);
    EXPECT_EQ(buf, block);
    EXPECT_LT(ms, 400);
}

// ---- The gap rule and the total rule ------------------------------------------------------

struct TrickleCase {
    const char* name;
    std::uint32_t n;
    std::vector<int> byteAtMs;  // when the device sends each byte, from the read's start
    std::uint32_t expectCount;
    double minMs, maxMs;
};
void PrintTo(const TrickleCase& c, std::ostream* os) { *os << c.name; }

class ReadLimits : public OpenPtyPort, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(ReadLimits, EndAtTheRightRule) {
    const auto& c = GetParam();
    std::atomic<bool> stop{false};
    auto start = std::chrono::steady_clock::now();
    std::thread device([&] {
        for (int at : c.byteAtMs) {
            auto when = start + std::chrono::milliseconds(at);
            while (!stop && std::chrono::steady_clock::now() < when)
                std::this_thread::sleep_for(5ms);
            if (stop) return;
            pty.write("*");
        }
    });
    std::vector<std::uint8_t> buf(c.n);
    std::uint32_t got = 0;
    double ms = elapsedMs([&] { got = PortPoll(buf.data(), c.n); });
    stop = true;
    device.join();
    EXPECT_EQ(got, c.expectCount);
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
}

INSTANTIATE_TEST_SUITE_P(
    Timing, ReadLimits,
    ::testing::Values(
        // A byte every 300 ms keeps the gap rule from firing; 500 + 1150 ms ends the read.
        TrickleCase{"trickle_runs_until_total",
                    1150,
                    {0, 300, 600, 900, 1200, 1500, 1800, 2100},
                    6,
                    1600,
                    2000},
        // The gap starts at the byte (100 ms in), not at the call: it ends near 600 ms, well
        // before the next byte and the 1500 ms total.
        TrickleCase{"pause_ends_500ms_after_byte", 1000, {100, 900}, 1, 550, 880}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Writes -------------------------------------------------------------------------------

TEST_F(OpenPtyPort, SendTextWritesEveryByteZeroIncludedAndNothingMore) {
    EXPECT_EQ(PortSendText(std::string("\x80\x00", 2)), 2u);
    EXPECT_EQ(pty.read(3, 200), (std::vector<std::uint8_t>{0x80, 0x00}));
    EXPECT_EQ(PortSendText(""), 0u);
    EXPECT_TRUE(pty.read(1, 100).empty());
}

TEST_F(OpenPtyPort, SendPassesEveryByteValueUntranslated) {
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(PortSend(all.data(), 256), 256u);
    EXPECT_EQ(pty.read(257, 200), all);
}

TEST_F(OpenPtyPort, SendThatCannotDrainEndsAtItsTotalTimeOut) {
    // Output suspended: the driver takes nothing, so the write waits out 500 + n ms.
    ASSERT_EQ(tcflow(PortHandle, TCOOFF), 0);
    std::vector<std::uint8_t> data(100, 0x55);
    std::uint32_t sent = 1;
    double ms = elapsedMs([&] { sent = PortSend(data.data(), 100); });
    tcflow(PortHandle, TCOON);
    EXPECT_EQ(sent, 0u);
    EXPECT_GE(ms, 550);
    EXPECT_LE(ms, 1000);
}

// ---- A port that is not open ------------------------------------------------------------

struct NotOpenCase {
    const char* name;
    std::string (*call)();
    const char* expect;
};
void PrintTo(const NotOpenCase& c, std::ostream* os) { *os << c.name; }

std::string SendOne() {
    return Failure([] { PortSend("x", 1); });
}
std::string ReceiveOne() {
    std::uint8_t b;
    return Failure([&] { PortReceive(&b, 1); });
}
std::string PollOne() {
    std::uint8_t b;
    return Failure([&] { PortPoll(&b, 1); });
}

class NotOpen : public ::testing::TestWithParam<NotOpenCase> {};

TEST_P(NotOpen, FailsAtOnceWithItsKindAndText) {
    const auto& c = GetParam();
    // After a failed open, and after closing a port that was open.
    ASSERT_FALSE(OpenPort("/dev/ctflash-test-no-such-port", 115200));
    std::string failure;
    double ms = elapsedMs([&] { failure = c.call(); });
    EXPECT_EQ(failure, c.expect);
    EXPECT_LT(ms, 100);

    PtyPair pty;
    ASSERT_TRUE(OpenPort(pty.slavePath(), 115200));
    ClosePort();
    EXPECT_EQ(c.call(), c.expect);
    // Nothing of the failed call lingers: the next open port works as usual.
    ASSERT_TRUE(OpenPort(pty.slavePath(), 115200));
    EXPECT_EQ(PortSendText("ok"), 2u);
    ClosePort();
}

INSTANTIATE_TEST_SUITE_P(Transfers, NotOpen,
                         ::testing::Values(NotOpenCase{"send", SendOne,
                                                       "Exception: Error write to com port"},
                                           NotOpenCase{"receive", ReceiveOne, "EAbort: ReadFailed"},
                                           NotOpenCase{"poll", PollOne, "EAbort: ReadFailed"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The device going away --------------------------------------------------------------

class FarEndCloses : public OpenPtyPort, public ::testing::WithParamInterface<const char*> {};

TEST_P(FarEndCloses, EndsTheReadAtOnceWithAbortAsync) {
    std::string before = GetParam();
    if (!before.empty()) pty.write(before);
    std::thread device([&] {
        std::this_thread::sleep_for(200ms);
        pty.closeMaster();
    });
    std::uint8_t buf[100];
    std::string failure;
    double ms = elapsedMs([&] { failure = Failure([&] { PortReceive(buf, 100); }); });
    device.join();
    EXPECT_EQ(failure, "EAbort: Abort Async");
    EXPECT_GE(ms, 150);
    EXPECT_LT(ms, 450);  // the gap limit would end it only at 500 ms, the total at 600

    // Gone for writes too.
    EXPECT_EQ(Failure([] { PortSendText("x"); }), "EAbort: Abort Async");
}

INSTANTIATE_TEST_SUITE_P(Hangup, FarEndCloses, ::testing::Values("", "ab"), [](const auto& info) {
    return std::string(*info.param ? "after_bytes" : "silent");
});

// ---- Signals ----------------------------------------------------------------------------

std::atomic<int> signalsCaught{0};
void CountSignal(int) { ++signalsCaught; }

TEST_F(OpenPtyPort, SignalsDuringAPollNeitherShortenNorBreakIt) {
    struct sigaction sa {};
    sa.sa_handler = CountSignal;  // no SA_RESTART: every signal interrupts the wait
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    signalsCaught = 0;

    std::atomic<bool> stop{false};
    pthread_t reader = pthread_self();
    std::thread interrupter([&] {
        while (!stop) {
            std::this_thread::sleep_for(80ms);
            if (!stop) pthread_kill(reader, SIGUSR1);
        }
    });
    std::uint8_t b = Untouched;
    std::string failure;
    std::uint32_t got = 99;
    double ms = elapsedMs([&] { failure = Failure([&] { got = PortPoll(&b, 1); }); });
    stop = true;
    interrupter.join();
    sigaction(SIGUSR1, &old, nullptr);

    EXPECT_GE(signalsCaught.load(), 3);
    EXPECT_EQ(failure, "none");
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(b, Untouched);
    EXPECT_GE(ms, 450);
    EXPECT_LE(ms, 900);
}

// ---- Purge ------------------------------------------------------------------------------

TEST_F(OpenPtyPort, PurgeDropsWhatWaitsSoTheNextReadSeesOnlyNewBytes) {
    pty.write("stale");
    std::this_thread::sleep_for(50ms);  // let the pty hand them to the port's side
    EXPECT_TRUE(PurgePort());
    pty.write("N");
    std::uint8_t b = 0;
    EXPECT_EQ(PortReceive(&b, 1), 1u);
    EXPECT_EQ(b, 'N');
}

}  // namespace
}  // namespace ctflash::test

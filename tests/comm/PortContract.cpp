// The port contract (PortContract.h), run by each backend on a line of its own.
#include "tests/comm/PortContract.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

#include "comm/Errors.h"
#include "comm/Port.h"
#include "tests/comm/PortTestSupport.h"

namespace ctflash::test {

void PortContract::SetUp() {
    line_ = GetParam().makeLine();
    ASSERT_NE(line_, nullptr) << "no line for " << GetParam().name;
}

namespace {

using namespace std::chrono_literals;
constexpr std::uint8_t Untouched = 0xEE;
constexpr std::uint32_t Baud = 115200;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string Text(const std::uint8_t* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Opens `name`, giving a line that was just made or came back a few seconds to be there.
::testing::AssertionResult OpenWhenReady(Port& port, const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!port.OpenPort(name, Baud)) {
        if (std::chrono::steady_clock::now() > end)
            return ::testing::AssertionFailure()
                   << name << " does not open: " << port.LastOpenFailure().reason;
        std::this_thread::sleep_for(50ms);
    }
    return ::testing::AssertionSuccess();
}

// The port and its line work both ways: what one end sends, the other gets.
void ExpectLineWorks(Port& port, ContractLine& line) {
    EXPECT_EQ(port.PortSendText("ok"), 2u);
    EXPECT_EQ(line.Receive(3, 300), Bytes("ok"));
    line.Send(Bytes("back"));
    std::uint8_t buf[4] = {};
    EXPECT_EQ(Failure([&] { port.PortReceive(buf, 4); }), "none");
    EXPECT_EQ(Text(buf, 4), "back");
}

// ---- Opening and closing --------------------------------------------------------------

TEST_P(PortContract, ClosingNoPortIsHarmlessAndAFailedOpenHoldsNothing) {
    Port port;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ClosePort());  // before any open
    EXPECT_FALSE(port.PurgePort());

    EXPECT_FALSE(port.OpenPort(GetParam().missingName, Baud));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastOpenFailure().step, "open");
    EXPECT_EQ(port.LastOpenFailure().reason, GetParam().missingReason);
    EXPECT_NE(port.LastOpenFailure().err, 0);
    EXPECT_FALSE(port.ClosePort());  // after a failed open

    // A successful open clears the last failure; closing twice closes once.
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Name(), line().Name());
    EXPECT_EQ(port.LastOpenFailure().err, 0);
    EXPECT_TRUE(port.LastOpenFailure().reason.empty());
    EXPECT_TRUE(port.ClosePort());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ClosePort());

    // And it opens again after the close.
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    ExpectLineWorks(port, line());
}

TEST_P(PortContract, APortHeldOpenIsBusyForASecondOneUntilItIsClosed) {
    if (!GetParam().refusesSecondOpen)
        GTEST_SKIP() << GetParam().name << ": this system does not refuse a second open";
    Port first, second;
    ASSERT_TRUE(OpenWhenReady(first, line().Name()));
    EXPECT_FALSE(second.OpenPort(line().Name(), Baud));
    EXPECT_EQ(second.LastOpenFailure().reason, "busy (held by another program)");
    EXPECT_TRUE(second.LastOpenFailure().err == EBUSY ||
                second.LastOpenFailure().err == EWOULDBLOCK)
        << second.LastOpenFailure().err;
    second.ClosePort();
    // The refused open took nothing from the holder.
    EXPECT_EQ(first.PortSendText("ok"), 2u);
    EXPECT_EQ(line().Receive(3, 300), Bytes("ok"));

    first.ClosePort();
    ASSERT_TRUE(second.OpenPort(line().Name(), Baud)) << second.LastOpenFailure().reason;
    ExpectLineWorks(second, line());
}

// ---- A port that is not open ----------------------------------------------------------

struct NotOpenCall {
    const char* name;
    std::function<void(Port&)> call;
    const char* expect;
};

TEST_P(PortContract, TransfersOnAPortThatIsNotOpenFailAtOnceWithTheirKindAndText) {
    const NotOpenCall calls[] = {
        {"send", [](Port& p) { p.PortSend("x", 1); }, "Exception/NotOpen: Error write to com port"},
        {"send_text", [](Port& p) { p.PortSendText("x"); },
         "Exception/NotOpen: Error write to com port"},
        {"receive",
         [](Port& p) {
             std::uint8_t b;
             p.PortReceive(&b, 1);
         },
         "EAbort/NotOpen: ReadFailed"},
        {"poll",
         [](Port& p) {
             std::uint8_t b;
             p.PortPoll(&b, 1);
         },
         "EAbort/NotOpen: ReadFailed"},
    };
    const struct {
        const char* name;
        std::function<void(Port&)> makeState;
    } states[] = {
        {"never_opened", [](Port&) {}},
        {"after_failed_open",
         [&](Port& p) { EXPECT_FALSE(p.OpenPort(GetParam().missingName, Baud)); }},
        {"after_close",
         [&](Port& p) {
             ASSERT_TRUE(OpenWhenReady(p, line().Name()));
             EXPECT_TRUE(p.ClosePort());
         }},
    };
    for (const auto& state : states) {
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(state.name) + " " + c.name);
            Port port;
            state.makeState(port);
            std::string failure;
            const double ms = ElapsedMs([&] { failure = Failure([&] { c.call(port); }); });
            EXPECT_EQ(failure, c.expect);
            EXPECT_LT(ms, 100);
        }
    }
    // Nothing of the failed calls lingers: the next open port works as usual.
    Port port;
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    ExpectLineWorks(port, line());
}

// ---- Reads that end on a time-out -----------------------------------------------------

struct PollCase {
    const char* name;
    std::uint32_t n;
    std::string waiting;  // already sent by the far end when the poll starts
};

TEST_P(PortContract, APollEndsAboutHalfASecondAfterTheLastByteAndLeavesTheRestOfBufAlone) {
    Port port;
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    for (const PollCase& c : {PollCase{"silent_1_byte", 1, ""}, PollCase{"one_of_2_bytes", 2, "A"},
                              PollCase{"three_of_64_bytes", 64, std::string("x\0z", 3)}}) {
        SCOPED_TRACE(c.name);
        if (!c.waiting.empty()) line().Send(Bytes(c.waiting));
        std::this_thread::sleep_for(50ms);
        std::vector<std::uint8_t> buf(c.n + 8, Untouched);
        std::uint32_t got = 0;
        const double ms = ElapsedMs([&] { got = port.PortPoll(buf.data(), c.n); });
        EXPECT_EQ(got, c.waiting.size());
        EXPECT_GE(ms, 450);
        EXPECT_LE(ms, 900);
        EXPECT_EQ(Text(buf.data(), got), c.waiting);
        EXPECT_TRUE(
            std::all_of(buf.begin() + got, buf.end(), [](auto b) { return b == Untouched; }));
        std::printf("[ measured ] %s %s: %.1f ms\n", GetParam().name, c.name, ms);
    }
}

TEST_P(PortContract, AReceiveOfThreeWithTwoSentFailsTimeOutAndConsumesThem) {
    Port port;
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    line().Send(Bytes("ab"));
    std::this_thread::sleep_for(50ms);
    std::uint8_t buf[6];
    std::fill(std::begin(buf), std::end(buf), Untouched);
    std::string failure;
    const double ms = ElapsedMs([&] { failure = Failure([&] { port.PortReceive(buf, 3); }); });
    EXPECT_EQ(failure, "Exception/TimedOut: Time Out");
    EXPECT_GE(ms, 450);
    EXPECT_LE(ms, 900);
    EXPECT_EQ(Text(buf, 2), "ab");
    EXPECT_EQ(buf[2], Untouched);

    // Consumed: the next read sees only what comes after them.
    line().Send(Bytes("Z"));
    std::uint8_t next = 0;
    EXPECT_EQ(port.PortReceive(&next, 1), 1u);
    EXPECT_EQ(next, 'Z');
}

struct TrickleCase {
    const char* name;
    std::uint32_t n;
    std::vector<int> byteAtMs;  // when the far end sends each byte, from the read's start
    std::uint32_t expectCount;
    double minMs, maxMs;
};

TEST_P(PortContract, AReadEndsByTheGapRuleOrByTheTotalRule) {
    Port port;
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    for (const TrickleCase& c :
         {// A byte every 300 ms keeps the gap rule from firing; 500 + 1150 ms ends the read.
          TrickleCase{"trickle_runs_until_total",
                      1150,
                      {0, 300, 600, 900, 1200, 1500, 1800, 2100},
                      6,
                      1600,
                      2000},
          // The gap starts at the byte (100 ms in), not at the call: it ends near 600 ms,
          // well before the next byte and the 1500 ms total.
          TrickleCase{"pause_ends_500ms_after_byte", 1000, {100, 900}, 1, 550, 880}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(port.PurgePort());
        std::atomic<bool> stop{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread far([&] {
            for (int at : c.byteAtMs) {
                const auto when = start + std::chrono::milliseconds(at);
                while (!stop && std::chrono::steady_clock::now() < when)
                    std::this_thread::sleep_for(5ms);
                if (stop) return;
                line().Send(Bytes("*"));
            }
        });
        std::vector<std::uint8_t> buf(c.n);
        std::uint32_t got = 0;
        const double ms = ElapsedMs([&] { got = port.PortPoll(buf.data(), c.n); });
        stop = true;
        far.join();
        EXPECT_EQ(got, c.expectCount);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
        std::printf("[ measured ] %s %s: %.1f ms, %u bytes\n", GetParam().name, c.name, ms, got);
    }
}

// ---- Every byte value, both ways -------------------------------------------------------

TEST_P(PortContract, EveryByteValuePassesBothWaysUntranslated) {
    Port port;
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    // Out: XON/XOFF, CR, LF and the zero byte are data like any other.
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(port.PortSend(all.data(), 256), 256u);
    EXPECT_EQ(line().Receive(257, 300), all);
    // A text is all its bytes, the zero byte included, and nothing appended.
    EXPECT_EQ(port.PortSendText(std::string("\x80\x00", 2)), 2u);
    EXPECT_EQ(line().Receive(3, 300), (std::vector<std::uint8_t>{0x80, 0x00}));
    EXPECT_EQ(port.PortSendText(""), 0u);
    EXPECT_TRUE(line().Receive(1, 100).empty());

    // In: a whole block of every value at once (i * 7 runs through all 256).
    std::vector<std::uint8_t> block(1029);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    std::thread far([&] { line().Send(block); });
    std::vector<std::uint8_t> buf(block.size());
    std::uint32_t got = 0;
    const double ms = ElapsedMs([&] { got = port.PortReceive(buf.data(), 1029); });
    far.join();
    EXPECT_EQ(got, 1029u);
    EXPECT_EQ(buf, block);
    EXPECT_LT(ms, 450);  // no time-out ran: the first would end it at 500 ms
}

// ---- Purge, and bytes read ahead -------------------------------------------------------

struct AfterFirstBytes {
    const char* name;
    bool takeOne;  // a one-byte receive first takes 's' (and the driver's "tale" with it)
    std::function<void(Port&, const std::string&)> between;
    std::string next;  // what a 4-byte poll then gets, the far end having sent "new!"
};

TEST_P(PortContract, BytesWaitingOrReadAheadAreServedInOrderAndDroppedByPurgeAndReopen) {
    const AfterFirstBytes cases[] = {
        {"served_in_order", true, [](Port&, const std::string&) {}, "tale"},
        {"purge_drops_the_driver_queue", false,
         [](Port& p, const std::string&) { EXPECT_TRUE(p.PurgePort()); }, "new!"},
        {"purge_drops_what_was_read_ahead", true,
         [](Port& p, const std::string&) { EXPECT_TRUE(p.PurgePort()); }, "new!"},
        {"reopen_drops_what_was_read_ahead", true,
         [](Port& p, const std::string& name) {
             EXPECT_TRUE(p.ClosePort());
             ASSERT_TRUE(p.OpenPort(name, Baud)) << p.LastOpenFailure().reason;
         },
         "new!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Port port;
        ASSERT_TRUE(OpenWhenReady(port, line().Name()));
        line().Send(Bytes("stale"));
        std::this_thread::sleep_for(50ms);  // all five reach the port's side first
        if (c.takeOne) {
            std::uint8_t first = 0;
            ASSERT_EQ(port.PortReceive(&first, 1), 1u);
            EXPECT_EQ(first, 's');
        }
        c.between(port, line().Name());
        if (c.next == "new!") line().Send(Bytes("new!"));
        std::uint8_t buf[4] = {};
        const std::uint32_t got = port.PortPoll(buf, 4);
        EXPECT_EQ(Text(buf, got), c.next);
    }
}

TEST_P(PortContract, AShortReceiveAfterReadAheadTimesOutWithWhatCameAtTheStart) {
    Port port;
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    line().Send(Bytes("AB"));
    std::this_thread::sleep_for(50ms);
    std::uint8_t b = 0;
    ASSERT_EQ(port.PortReceive(&b, 1), 1u);
    std::uint8_t buf[3] = {0, 0, 0};
    std::string failure;
    const double ms = ElapsedMs([&] { failure = Failure([&] { port.PortReceive(buf, 3); }); });
    EXPECT_EQ(failure, "Exception/TimedOut: Time Out");
    EXPECT_EQ(buf[0], 'B');
    EXPECT_EQ(buf[1], 0);
    EXPECT_GE(ms, 450);  // the gap rule runs from the byte that was already there
    EXPECT_LE(ms, 900);
}

// ---- The far end vanishing -------------------------------------------------------------

TEST_P(PortContract, AFarEndThatVanishesEndsAWaitingReadAtOnceAndTheSameNameReopens) {
    const struct {
        const char* name;
        std::string before;  // sent before the read starts
        std::string during;  // sent 100 ms into the read
    } cases[] = {{"silent", "", ""}, {"after_bytes", "ab", ""}, {"bytes_under_way", "", "ab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Port port;
        ASSERT_TRUE(OpenWhenReady(port, line().Name()));
        if (!c.before.empty()) {
            line().Send(Bytes(c.before));
            std::this_thread::sleep_for(50ms);
        }
        std::thread far([&] {
            std::this_thread::sleep_for(100ms);
            if (!c.during.empty()) line().Send(Bytes(c.during));
            std::this_thread::sleep_for(100ms);
            line().Vanish();
        });
        std::vector<std::uint8_t> buf(4000);
        std::string failure;
        // The read's own limits are 500 ms after "ab" and 4.5 s in all: the vanishing at
        // 200 ms ends it long before either.
        const double ms =
            ElapsedMs([&] { failure = Failure([&] { port.PortReceive(buf.data(), 4000); }); });
        far.join();
        EXPECT_EQ(failure, "EAbort/Gone: Abort Async");
        EXPECT_GE(ms, 150);
        EXPECT_LT(ms, 450);
        std::printf("[ measured ] %s read ended %.1f ms after it began (line gone at 200 ms)\n",
                    GetParam().name, ms);

        // Gone for the next transfers too, at once.
        std::uint8_t b = 0;
        std::string poll;
        EXPECT_LT(ElapsedMs([&] { poll = Failure([&] { port.PortPoll(&b, 1); }); }), 200);
        EXPECT_EQ(poll.rfind("EAbort/", 0), 0u) << poll;
        std::string write;
        EXPECT_LT(ElapsedMs([&] { write = Failure([&] { port.PortSendText("x"); }); }), 200);
        EXPECT_EQ(write, GetParam().writeAfterVanish);

        // The line comes back behind the same name, and the name opens it.
        EXPECT_TRUE(port.ClosePort());
        ASSERT_TRUE(line().ComeBack());
        ASSERT_TRUE(OpenWhenReady(port, line().Name()));
        ExpectLineWorks(port, line());
    }
}

TEST_P(PortContract, AfterTheLineVanishedWhileIdleOpeningTheSameNameAgainReachesTheNewLine) {
    Port port;
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    line().Vanish();
    std::this_thread::sleep_for(300ms);  // gone, with nothing under way on the port
    ASSERT_TRUE(line().ComeBack());
    // As a person picks the same name again: OpenPort on the port still holding the old
    // device, with no ClosePort of its own first.
    ASSERT_TRUE(OpenWhenReady(port, line().Name()));
    ExpectLineWorks(port, line());
}

}  // namespace
}  // namespace ctflash::test

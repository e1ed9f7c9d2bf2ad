// The Windows port layer over a real line: COM10 is the port under test, COM5 the far end,
// two pseudo-terminals that socat joins (tests/windows/port-pair.sh). The test plays the
// device on COM5 through plain Windows calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "comm/Errors.h"
#include "comm/PortControl.h"
#include "comm/PortTransfers.h"

namespace ctflash::test {
namespace {

using namespace std::chrono_literals;
constexpr std::uint8_t Untouched = 0xEE;
const char* const PortName = "COM10";
const char* const FarName = "\\\\.\\COM5";

template <class F>
std::string Failure(F&& f) {
    try {
        f();
    } catch (const EAbort& e) {
        return std::string("EAbort: ") + e.what();
    } catch (const EIntError& e) {
        return std::string("EIntError: ") + e.what();
    } catch (const Exception& e) {
        return std::string("Exception: ") + e.what();
    }
    return "none";
}

template <class F>
double ElapsedMs(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The device's end of the line: blocking reads and writes with their own time limit.
class FarEnd {
  public:
    bool open() {
        h_ = ::CreateFileA(FarName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        if (h_ == INVALID_HANDLE_VALUE) return false;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        ::GetCommState(h_, &dcb);
        dcb.BaudRate = 115200;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fOutX = dcb.fInX = FALSE;
        ::SetCommState(h_, &dcb);
        return true;
    }
    void close() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }
    ~FarEnd() { close(); }

    void write(const std::string& bytes) {
        write(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    void write(const std::vector<std::uint8_t>& bytes) {
        DWORD put = 0;
        ::WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    }
    // Up to n bytes, ending `quietMs` after the last byte (or the first, if none comes).
    std::vector<std::uint8_t> read(std::size_t n, DWORD quietMs) {
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = quietMs;
        t.ReadTotalTimeoutConstant = quietMs;
        ::SetCommTimeouts(h_, &t);
        std::vector<std::uint8_t> out;
        while (out.size() < n) {
            std::uint8_t buf[512];
            DWORD got = 0;
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(sizeof buf, n - out.size()));
            if (!::ReadFile(h_, buf, want, &got, nullptr) || got == 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

  private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Takes the whole line down, as a pulled cable or adapter would: the pair's keeper on the
// Linux side ends socat when this file appears.
void HangUp() {
    const char* links = std::getenv("CTFLASH_WINE_PORTS");
    ASSERT_NE(links, nullptr);
    HANDLE f = ::CreateFileA((std::string(links) + "/hangup").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    ::CloseHandle(f);
}

// Both ends open; a fresh pair may still be on its way after a test that took one down.
class Line : public ::testing::Test {
  protected:
    void SetUp() override {
        bool ready = false;
        for (int i = 0; i < 100 && !ready; ++i) {
            if (OpenPort(PortName, 115200)) {
                if (peer.open()) {
                    ready = true;
                    break;
                }
            }
            ClosePort();
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(ready) << "no line on " << PortName << ": " << LastOpenFailure().reason;
        PurgePort();
    }
    void TearDown() override {
        ClosePort();
        peer.close();
    }

    FarEnd peer;
};

// ---- Opening, closing, listing ----------------------------------------------------------

TEST(Open, AMissingPortFailsAsNoSuchDeviceAndClosingNoPortIsHarmless) {
    EXPECT_FALSE(ClosePort());
    EXPECT_FALSE(OpenPort("COM77", 115200));
    EXPECT_EQ(PortHandle, NoPort);
    EXPECT_EQ(LastOpenFailure().step, "open");
    EXPECT_EQ(LastOpenFailure().reason, "no such device");
    EXPECT_FALSE(ClosePort());
}

TEST_F(Line, ThePortOpensByItsNameAndAsADevicePathAndReopensAfterClose) {
    EXPECT_NE(PortHandle, NoPort);
    EXPECT_TRUE(ClosePort());
    EXPECT_EQ(PortHandle, NoPort);
    EXPECT_TRUE(OpenPort("\\\\.\\COM10", 115200)) << LastOpenFailure().reason;
    EXPECT_EQ(PortSendText("ok"), 2u);
    EXPECT_EQ(peer.read(3, 300), (std::vector<std::uint8_t>{'o', 'k'}));
}

TEST(Listing, NamesThePortsWholeInNaturalOrder) {
    std::vector<std::string> list;
    EnumComPorts(list);
    auto at = [&](const char* name) { return std::find(list.begin(), list.end(), name); };
    ASSERT_NE(at("COM5"), list.end());
    ASSERT_NE(at("COM10"), list.end());  // not cut to "COM1"
    EXPECT_LT(at("COM5"), at("COM10"));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), PortNameLess));
}

// ---- Reads that end on a time-out -------------------------------------------------------

struct PollCase {
    const char* name;
    std::uint32_t n;
    std::string waiting;
};

TEST_F(Line, PollsEndAboutHalfASecondAfterTheLastByteAndLeaveTheRestOfBufAlone) {
    for (const PollCase& c : {PollCase{"silent_1_byte", 1, ""}, PollCase{"one_of_2_bytes", 2, "A"},
                              PollCase{"three_of_64_bytes", 64, std::string("x\0z", 3)}}) {
        SCOPED_TRACE(c.name);
        if (!c.waiting.empty()) peer.write(c.waiting);
        std::this_thread::sleep_for(50ms);
        std::vector<std::uint8_t> buf(c.n + 8, Untouched);
        std::uint32_t got = 0;
        const double ms = ElapsedMs([&] { got = PortPoll(buf.data(), c.n); });
        EXPECT_EQ(got, c.waiting.size());
        EXPECT_GE(ms, 450);
        EXPECT_LE(ms, 900);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + got), c.waiting);
        EXPECT_TRUE(
            std::all_of(buf.begin() + got, buf.end(), [](auto b) { return b == Untouched; }));
        std::printf("[ measured ] %s: %.1f ms\n", c.name, ms);
    }
}

TEST_F(Line, ReceiveOfThreeWithTwoSentFailsTimeOutAndConsumesThem) {
    peer.write("ab");
    std::this_thread::sleep_for(50ms);
    std::uint8_t buf[6];
    std::fill(std::begin(buf), std::end(buf), Untouched);
    std::string failure;
    const double ms = ElapsedMs([&] { failure = Failure([&] { PortReceive(buf, 3); }); });
    EXPECT_EQ(failure, "Exception: Time Out");
    EXPECT_GE(ms, 450);
    EXPECT_LE(ms, 900);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(buf[1], 'b');
    EXPECT_EQ(buf[2], Untouched);

    peer.write("Z");
    std::uint8_t next = 0;
    EXPECT_EQ(PortReceive(&next, 1), 1u);
    EXPECT_EQ(next, 'Z');
}

struct TrickleCase {
    const char* name;
    std::uint32_t n;
    std::vector<int> byteAtMs;
    std::uint32_t expectCount;
    double minMs, maxMs;
};

TEST_F(Line, AReadEndsByTheGapRuleOrTheTotalRule) {
    for (const TrickleCase& c :
         {// A byte every 300 ms keeps the gap rule from firing; 500 + 1150 ms ends the read.
          TrickleCase{"trickle_runs_until_total",
                      1150,
                      {0, 300, 600, 900, 1200, 1500, 1800, 2100},
                      6,
                      1550,
                      2000},
          // The gap starts at the byte (100 ms in), not at the call.
          TrickleCase{"pause_ends_500ms_after_byte", 1000, {100, 900}, 1, 550, 880}}) {
        SCOPED_TRACE(c.name);
        PurgePort();
        std::atomic<bool> stop{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread device([&] {
            for (int at : c.byteAtMs) {
                const auto when = start + std::chrono::milliseconds(at);
                while (!stop && std::chrono::steady_clock::now() < when)
                    std::this_thread::sleep_for(5ms);
                if (stop) return;
                peer.write("*");
            }
        });
        std::vector<std::uint8_t> buf(c.n);
        std::uint32_t got = 0;
        const double ms = ElapsedMs([&] { got = PortPoll(buf.data(), c.n); });
        stop = true;
        device.join();
        EXPECT_EQ(got, c.expectCount);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
        std::printf("[ measured ] %s: %.1f ms, %u bytes\n", c.name, ms, got);
    }
}

// ---- Every byte value, both ways --------------------------------------------------------

TEST_F(Line, EveryByteValuePassesBothWaysUntranslated) {
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    // Out: XON/XOFF, CR, LF and the zero byte are data like any other.
    EXPECT_EQ(PortSend(all.data(), 256), 256u);
    EXPECT_EQ(peer.read(257, 300), all);
    EXPECT_EQ(PortSendText(std::string("\x80\x00", 2)), 2u);
    EXPECT_EQ(peer.read(3, 300), (std::vector<std::uint8_t>{0x80, 0x00}));

    // In: a whole block at once.
    std::vector<std::uint8_t> block(1029);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    std::thread device([&] { peer.write(block); });
    std::vector<std::uint8_t> buf(block.size());
    std::uint32_t got = 0;
    const double ms = ElapsedMs([&] { got = PortReceive(buf.data(), 1029); });
    device.join();
    EXPECT_EQ(got, 1029u);
    EXPECT_EQ(buf, block);
    EXPECT_LT(ms, 450);
}

// ---- A port that is not open ------------------------------------------------------------

TEST(NotOpen, TransfersFailAtOnceWithTheirKindAndText) {
    ASSERT_FALSE(OpenPort("COM77", 115200));
    std::uint8_t b = 0;
    EXPECT_EQ(Failure([] { PortSend("x", 1); }), "Exception: Error write to com port");
    EXPECT_EQ(Failure([&] { PortReceive(&b, 1); }), "EAbort: ReadFailed");
    EXPECT_EQ(Failure([&] { PortPoll(&b, 1); }), "EAbort: ReadFailed");
}

// ---- The far end vanishing --------------------------------------------------------------

TEST_F(Line, AFarEndThatVanishesEndsAWaitingReadWithAbortAsync) {
    std::thread device([&] {
        std::this_thread::sleep_for(200ms);
        HangUp();
    });
    std::vector<std::uint8_t> buf(4000);
    std::string failure;
    // 4.5 s before the read's own total time-out; the vanishing must end it long before.
    const double ms = ElapsedMs([&] { failure = Failure([&] { PortReceive(buf.data(), 4000); }); });
    device.join();
    EXPECT_EQ(failure, "EAbort: Abort Async");
    EXPECT_LT(ms, 3000);
    std::printf("[ measured ] read ended %.1f ms after it began (line gone at 200 ms)\n", ms);
    // Gone for the next transfers too, at once: a read cannot start, nor can a write.
    std::uint8_t b = 0;
    std::string poll;
    EXPECT_LT(ElapsedMs([&] { poll = Failure([&] { PortPoll(&b, 1); }); }), 200);
    EXPECT_EQ(poll.rfind("EAbort: ", 0), 0u) << poll;
    EXPECT_EQ(Failure([] { PortSendText("x"); }), "Exception: Error write to com port");
}

TEST_F(Line, AfterTheLineVanishedWhileIdleAReopenReachesTheNewLine) {
    HangUp();
    std::this_thread::sleep_for(300ms);  // gone, with nothing under way on the port
    peer.close();
    ClosePort();
    SetUp();  // the new pair behind the same names
    EXPECT_EQ(PortSendText("ok"), 2u);
    EXPECT_EQ(peer.read(3, 300), (std::vector<std::uint8_t>{'o', 'k'}));
    peer.write("back");
    std::uint8_t buf[4] = {};
    EXPECT_EQ(Failure([&] { PortReceive(buf, 4); }), "none");
    EXPECT_EQ(std::string(buf, buf + 4), "back");
}

}  // namespace
}  // namespace ctflash::test

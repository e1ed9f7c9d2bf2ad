// What the Windows backend does beyond the port contract (Win32PortContract.cpp): the names
// it opens, the events its transfers wait on, the listing of the ports Wine maps, and low
// latency, which Windows keeps out of a program's reach. Under Wine, on the line of
// ComPairLine.h.
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "comm/Port.h"
#include "comm/PortListing.h"
#include "tests/comm/PortTestSupport.h"
#include "tests/windows/ComPairLine.h"

namespace ctflash::test {
namespace {

TEST(Win32Port, OpensByItsShortNameAndAsADevicePath) {
    ComPairLine line;
    ASSERT_TRUE(line.Ready()) << "no line on COM5";
    for (const std::string name : {"COM10", "\\\\.\\COM10"}) {
        SCOPED_TRACE(name);
        Port port;
        ASSERT_TRUE(port.OpenPort(name, 115200)) << English(port.LastOpenFailure().reason);
        EXPECT_EQ(port.Name(), name);
        EXPECT_EQ(port.PortSendText("ok"), 2u);
        EXPECT_EQ(line.Receive(3, 300), (std::vector<std::uint8_t>{'o', 'k'}));
        line.Send({'x'});
        std::uint8_t got = 0;
        EXPECT_EQ(port.PortPoll(&got, 1), 1u);
        EXPECT_EQ(got, 'x');
    }
}

// The handles this process holds, as the system's table of every process's handles lists
// them (Wine answers GetProcessHandleCount with 0); 0 when the table cannot be had.
DWORD HandleCount() {
    std::vector<std::uint8_t> table(1 << 16);
    for (;;) {
        ULONG need = 0;
        const NTSTATUS status = ::NtQuerySystemInformation(
            SystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), &need);
        if (status == static_cast<NTSTATUS>(0xC0000004L)) {  // STATUS_INFO_LENGTH_MISMATCH
            table.resize(std::max<std::size_t>(need, table.size() * 2));
            continue;
        }
        if (status < 0) return 0;
        break;
    }
    const auto* handles = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(table.data());
    const DWORD self = ::GetCurrentProcessId();
    DWORD count = 0;
    for (ULONG i = 0; i < handles->Count; ++i) count += handles->Handle[i].OwnerPid == self;
    return count;
}

// The port makes the events its transfers wait on when it opens and keeps them: a transfer
// that made one of its own would show in the process's handles while its read waits, and
// one that leaked it would leave them grown. A hundred round trips on one open port, each a
// block written and its echo read back, a byte first (a read that waits at the driver) and
// then the rest (the read-ahead and the driver's queue). The far end echoes on a thread of
// its own, and it counts: while the port's read waits for the echo, and while both sides
// rest (after the first round trip and after the last). Only then: a pending synchronous
// read holds a handle of Wine's while it waits.
TEST(Win32Port, ItsTransfersRunOnEventsMadeOnceAndMakeNoHandles) {
    using namespace std::chrono_literals;
    ComPairLine line;
    ASSERT_TRUE(line.Ready()) << "no line on COM5";
    Port port;
    ASSERT_TRUE(port.OpenPort(ComPairLine::PortName, 115200))
        << English(port.LastOpenFailure().reason);
    constexpr int Rounds = 100;
    constexpr std::size_t Size = 133;
    std::vector<DWORD> waiting(Rounds + 1, 0);
    DWORD resting[2] = {0, 0};
    // Which rest the port is in (1: after the first round trip, 2: after the last; 0: none);
    // the far end sets it back to 0 once it has counted.
    std::atomic<int> rest{0};
    std::atomic<bool> stop{false};
    const auto countRest = [&](int which) {
        while (rest != which) {
            if (stop) return false;
            std::this_thread::sleep_for(1ms);
        }
        resting[which - 1] = HandleCount();
        rest = 0;
        return true;
    };
    std::thread echo([&] {
        for (int k = 0; k <= Rounds; ++k) {
            const std::vector<std::uint8_t> block = line.Receive(Size, 2000);
            if (block.empty()) return;  // the port stopped sending
            // The port's read of the echo is under way by now.
            std::this_thread::sleep_for(20ms);
            waiting[k] = HandleCount();
            line.Send(block);
            if ((k == 0 && !countRest(1)) || (k == Rounds && !countRest(2))) return;
        }
    });
    const auto rested = [&](int which) {
        rest = which;
        for (int i = 0; i < 5000 && rest != 0; ++i) std::this_thread::sleep_for(1ms);
        return rest == 0;
    };
    int done = -1;
    for (int k = 0; k <= Rounds; ++k) {
        std::vector<std::uint8_t> block(Size), back(Size);
        for (std::size_t i = 0; i < Size; ++i) block[i] = static_cast<std::uint8_t>(k * 7 + i);
        const std::string failure = Failure([&] {
            port.PortSend(block.data(), Size);
            port.PortReceive(back.data(), 1);
            port.PortReceive(back.data() + 1, Size - 1);
        });
        if (failure != "none" || back != block) {
            ADD_FAILURE() << "round trip " << k << ": " << failure;
            break;
        }
        // The first round trip made whatever the process makes once (Wine's own): the count
        // from here on is the port's.
        if ((k == 0 && !rested(1)) || (k == Rounds && !rested(2))) {
            ADD_FAILURE() << "the far end did not count after round trip " << k;
            break;
        }
        done = k;
    }
    stop = true;
    echo.join();
    ASSERT_EQ(done, Rounds);
    const auto [least, most] = std::minmax_element(waiting.begin() + 1, waiting.end());
    std::printf("[ measured ] handles: %lu after open and a round trip, %lu to %lu while the port's "
                "read waited, %lu after %d round trips\n",
                resting[0], *least, *most, resting[1], Rounds);
    ASSERT_GT(resting[0], 0u) << "no count of the handles";
    EXPECT_EQ(*most, resting[0]) << "a transfer made handles of its own while it waited";
    EXPECT_EQ(resting[1], resting[0]) << "the handles grew over " << Rounds << " round trips";
}

TEST(Win32Port, SaysLowLatencyIsNotOfferedOnOpenAndProbe) {
    ComPairLine line;
    ASSERT_TRUE(line.Ready()) << "no line on COM5";
    Port port;
    ASSERT_TRUE(port.OpenPort("COM10", 115200)) << English(port.LastOpenFailure().reason);
    EXPECT_FALSE(port.LowLatency().took);
    EXPECT_EQ(English(port.LowLatency().text), "low latency: not offered on this system");
    port.ClosePort();
    const PortLowLatency probed = ProbeLowLatency("COM10");
    EXPECT_FALSE(probed.took);
    EXPECT_EQ(English(probed.text), "low latency: not offered on this system");
}

TEST(Win32Listing, NamesThePortsWholeInNaturalOrder) {
    std::vector<std::string> list;
    EXPECT_EQ(Failure([&] { EnumComPorts(list); }), "none");
    auto at = [&](const char* name) { return std::find(list.begin(), list.end(), name); };
    ASSERT_NE(at("COM5"), list.end());
    ASSERT_NE(at("COM10"), list.end());  // not cut to "COM1"
    EXPECT_LT(at("COM5"), at("COM10"));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), PortNameLess));

    const auto ports = ListComPorts();
    std::vector<std::string> names;
    for (const auto& p : ports) names.push_back(p.name);
    EXPECT_EQ(names, list);
}

}  // namespace
}  // namespace ctflash::test

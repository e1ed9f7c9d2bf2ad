// What the Windows backend does beyond the port contract (Win32PortContract.cpp): the names
// it opens, the listing of the ports Wine maps, and low latency, which Windows keeps out of
// a program's reach. Under Wine, on the line of ComPairLine.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

// The port listing, with the system's listing replaced so both of its outcomes are reachable.
#include <gtest/gtest.h>

#include "comm/Errors.h"
#include "comm/PortControl.h"
#include "tests/comm/PortTestSupport.h"

namespace ctflash::test {
namespace {

const std::vector<std::string> Defaults = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};

class PortListing : public ::testing::Test {
  protected:
    void TearDown() override { SetPortLister({}); }
    void listerGives(bool ok, std::vector<PortInfo> ports) {
        SetPortLister([ok, ports](std::vector<PortInfo>& out) {
            out.insert(out.end(), ports.begin(), ports.end());
            return ok;
        });
    }
};

TEST_F(PortListing, FailureLeavesExactlyTheFourDefaultsAndRaisesEIntError) {
    for (std::vector<std::string> before :
         {std::vector<std::string>{}, std::vector<std::string>{"/dev/ttyUSB7", "x"}}) {
        listerGives(false, {{"/dev/ttyUSB0", "half a listing"}});
        std::vector<std::string> list = before;
        EXPECT_EQ(Failure([&] { EnumComPorts(list); }),
                  "EIntError: Error get com port list!!!!\r\nLoading default list");
        EXPECT_EQ(list, Defaults);
    }
    EXPECT_EQ(Failure([] { ListComPorts(); }),
              "EIntError: Error get com port list!!!!\r\nLoading default list");
}

TEST_F(PortListing, SuccessAppendsFullPathsInNaturalOrderToWhatTheListHolds) {
    listerGives(true, {{"/dev/ttyUSB10", ""},
                       {"/dev/ttyACM0", "Receiver link"},
                       {"/dev/ttyUSB2", ""},
                       {"/dev/ttyUSB1", "FT232R USB UART"}});
    std::vector<std::string> list = {"kept"};
    EXPECT_EQ(Failure([&] { EnumComPorts(list); }), "none");
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "/dev/ttyACM0", "/dev/ttyUSB1",
                                              "/dev/ttyUSB2", "/dev/ttyUSB10"}));

    auto ports = ListComPorts();
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].name, "/dev/ttyACM0");
    EXPECT_EQ(ports[0].description, "Receiver link");
    EXPECT_EQ(ports[1].name, "/dev/ttyUSB1");
    EXPECT_EQ(ports[1].description, "FT232R USB UART");
    EXPECT_EQ(ports[3].name, "/dev/ttyUSB10");
    EXPECT_EQ(ports[3].description, "");
}

TEST_F(PortListing, NoPortsAtAllLeavesTheListAsItWasWithoutError) {
    listerGives(true, {});
    std::vector<std::string> list = {"kept"};
    EXPECT_EQ(Failure([&] { EnumComPorts(list); }), "none");
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace ctflash::test

// The port listing, with the system's listing replaced so both of its outcomes are reachable.
#include <gtest/gtest.h>

#include "comm/Errors.h"
#include "comm/PortListing.h"
#include "tests/comm/PortTestSupport.h"

namespace ctflash::test {
namespace {

// Shown short, as the selector shows every port.
const std::vector<std::string> Defaults = {"ttyS0", "ttyS1", "ttyS2", "ttyS3"};

// A listing that gives `ports` and says whether it succeeded.
PortLister ListerGiving(bool ok, std::vector<PortInfo> ports) {
    return [ok, ports](std::vector<PortInfo>& out) {
        out.insert(out.end(), ports.begin(), ports.end());
        return ok;
    };
}

TEST(PortListing, FailureLeavesExactlyTheFourDefaultsAndRaisesEIntError) {
    for (std::vector<std::string> before :
         {std::vector<std::string>{}, std::vector<std::string>{"/dev/ttyUSB7", "x"}}) {
        const PortLister failing = ListerGiving(false, {{"/dev/ttyUSB0", "half a listing"}});
        std::vector<std::string> list = before;
        EXPECT_EQ(Failure([&] { EnumComPorts(list, failing); }),
                  "EIntError/ListFailed: Error get com port list!!!!\r\nLoading default list");
        EXPECT_EQ(list, Defaults);
        EXPECT_EQ(Failure([&] { ListComPorts(failing); }),
                  "EIntError/ListFailed: Error get com port list!!!!\r\nLoading default list");
    }
}

TEST(PortListing, SuccessAppendsShortNamesInNaturalOrderToWhatTheListHolds) {
    // What the system's listing gives, and the name each is shown and sorted under.
    const struct {
        PortInfo listed;
        std::string shown;
    } ports[] = {
        {{"/dev/ttyUSB10", ""}, "ttyUSB10"},
        {{"/dev/ttyACM0", "Receiver link"}, "ttyACM0"},
        {{"/dev/ttyUSB1", "FT232R USB UART, serial A50285BI"}, "ttyUSB1"},
        {{"/dev/ttyUSB2", ""}, "ttyUSB2"},  // by number: before ttyUSB10
        {{"/dev/pts/3", ""}, "pts/3"},
        {{"/tmp/dev/ttyX", ""}, "/tmp/dev/ttyX"},  // only a leading /dev/ goes
        {{"COM5", "USB serial port"}, "COM5"},     // another system's names stay
    };
    std::vector<PortInfo> listed;
    for (const auto& p : ports) listed.push_back(p.listed);
    const PortLister lister = ListerGiving(true, listed);

    std::vector<std::string> list = {"kept"};
    EXPECT_EQ(Failure([&] { EnumComPorts(list, lister); }), "none");
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "/tmp/dev/ttyX", "COM5", "pts/3", "ttyACM0",
                                              "ttyUSB1", "ttyUSB2", "ttyUSB10"}));

    const auto got = ListComPorts(lister);
    ASSERT_EQ(got.size(), std::size(ports));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, list[i + 1]);
        for (const auto& p : ports) {
            if (p.shown == got[i].name) {
                EXPECT_EQ(got[i].description, p.listed.description);
            }
        }
    }
}

TEST(PortListing, NoPortsAtAllLeavesTheListAsItWasWithoutError) {
    std::vector<std::string> list = {"kept"};
    EXPECT_EQ(Failure([&] { EnumComPorts(list, ListerGiving(true, {})); }), "none");
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace ctflash::test

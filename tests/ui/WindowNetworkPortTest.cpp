// The window opens a network serial port typed into its selector: the name reaches the port
// as it was typed (no /dev/ in front, not shortened), a real ser2net takes the connection and
// sets its device as asked, and the status panel turns green; a server that is not there
// turns it red with the reason.
#include <gtest/gtest.h>
#include <termios.h>

#include <QLabel>

#include "tests/support/PtyPair.h"
#include "tests/support/Ser2net.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiFixtures.h"

namespace ctflash {
namespace {

const QColor Green(0, 128, 0), Red(255, 0, 0);

QColor PanelColour(const QtForm1& f) { return f.PCon->palette().color(QPalette::Window); }

TEST(WindowNetworkPort, ATypedNetworkNameIsOpenedAsTypedAndTurnsThePanelGreen) {
    test::TempDir dir;
    test::PtyPair first, device;
    {
        // ser2net opens its device at 9600 baud: only the window's RFC 2217 settings make it
        // 115200.
        test::Ser2net server({{true, device.slavePath(), "9600n81"}}, dir.path());
        const std::string name = server.Name(0);
        const std::string closed = "rfc2217://127.0.0.1:" + std::to_string(test::FreeTcpPort());
        const PortLister lister = [&](std::vector<PortInfo>& out) {
            out.push_back({first.slavePath(), ""});
            return true;
        };
        // In English, so the reasons can be read here as a technician reads them.
        QtForm1 form(nullptr, lister, Catalogue::English());
        ASSERT_EQ(PanelColour(form), Green);

        test::EnterPortName(form, name);
        EXPECT_EQ(form.Logic().port().Name(), name);
        EXPECT_TRUE(form.Logic().port().IsOpen()) << form.PCon->toolTip().toStdString();
        EXPECT_EQ(PanelColour(form), Green);
        EXPECT_EQ(form.PCon->toolTip().toStdString(), name + " is open at 115200 baud");
        termios t{};
        ASSERT_EQ(tcgetattr(device.master(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));

        test::EnterPortName(form, closed);
        EXPECT_EQ(PanelColour(form), Red);
        EXPECT_EQ(form.PCon->toolTip().toStdString(),
                  closed + " did not open: connection refused (no server listens on " +
                      closed.substr(10) + ")");
    }
}

}  // namespace
}  // namespace ctflash

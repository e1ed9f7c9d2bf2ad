// A capture whose file choice was cancelled does nothing at all: no line logged, no byte on
// the line, no file touched — also when an earlier capture left its name behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comm/Port.h"
#include "protocol/Exchange.h"
#include "tests/support/Files.h"
#include "tests/support/PtyPair.h"

namespace ctflash {
namespace {

namespace fs = std::filesystem;

// The choice is cancelled; everything the body asks of its host is recorded.
class CancellingHost : public ExchangeHost {
public:
    void Log(const std::string& text) override { calls.push_back("log " + text); }
    void SetGaugeMax(std::int32_t) override { calls.push_back("gauge max"); }
    void SetGaugeProgress(std::int32_t) override { calls.push_back("gauge"); }
    void ArmFlashTimer(std::atomic<bool>&) override { calls.push_back("arm"); }
    void DisarmFlashTimer() override { calls.push_back("disarm"); }
    bool ChooseCaptureFile(std::string&) override { return false; }

    std::vector<std::string> calls;
};

TEST(CaptureCancel, ACancelledChoiceAfterAnEarlierCaptureSendsNothingAndTouchesNoFile) {
    char tmpl[] = "/tmp/ctflash-cancel-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path earlier = dir / "earlier.upd";
    std::ofstream(earlier, std::ios::binary) << "the image an earlier capture wrote";
    const auto stamp = fs::last_write_time(earlier) - std::chrono::hours(1);
    fs::last_write_time(earlier, stamp);

    test::PtyPair pty;
    Port port;
    ASSERT_TRUE(port.OpenPort(pty.slavePath(), 115200));
    CancellingHost host;
    Exchange exchange(port, host);
    exchange.CaptureFileName = earlier.string();  // what the earlier capture chose
    const CaptureResult result = exchange.ReadsExecute();
    EXPECT_TRUE(pty.read(1, 700).empty());
    port.ClosePort();

    EXPECT_EQ(result.end, CaptureEnd::NoFile);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(test::FileText(earlier.string()), "the image an earlier capture wrote");
    EXPECT_EQ(fs::last_write_time(earlier), stamp);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
    EXPECT_EQ(exchange.CaptureFileName, earlier.string());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ctflash

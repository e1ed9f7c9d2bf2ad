// Exchanges are independent: two uploads and a capture run at the same time in one process,
// each on its own port against its own ctflash-sim, and an Abort of one touches no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "comm/Port.h"
#include "protocol/Exchange.h"
#include "tests/support/Files.h"
#include "tests/support/SimPeer.h"
#include "tests/support/RecordingHost.h"

namespace ctflash {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One exchange on its own port and worker thread, timed.
struct ExchangeRun {
    Port port;
    test::RecordingHost host;
    Exchange exchange{port, host};
    std::thread worker;
    Clock::time_point start, end;
    UploadResult upload;
    CaptureResult capture;

    explicit ExchangeRun(std::string captureFile = {}) : host(std::move(captureFile)) {}

    template <class Body>
    void Start(Body body) {
        worker = std::thread([this, body] {
            start = Clock::now();
            try {
                body(*this);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the exchange failed: " << e.what();
            }
            end = Clock::now();
        });
    }
};

TEST(ConcurrentExchanges, TwoUploadsAndACaptureAtOnceAndAnAbortStopsOnlyItsOwn) {
    char tmpl[] = "/tmp/ctflash-concurrent-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path imageA = dir / "a.upd", imageB = dir / "b.upd", imageC = dir / "c.upd";
    test::SimMakeImage(imageA.string(), 40000, 1);
    test::SimMakeImage(imageB.string(), 40000, 2);
    test::SimMakeImage(imageC.string(), 30000, 3);
    // Paced like real lines, so that the three overlap and the abort lands midway.
    test::SimPeer receiverA({"receiver", "--save", (dir / "got-a.upd").string(), "--baud", "115200",
                   "--timeout", "20"});
    test::SimPeer receiverB({"receiver", "--save", (dir / "got-b.upd").string(), "--baud", "115200",
                   "--timeout", "3"});
    test::SimPeer sender({"sender", imageC.string(), "--baud", "115200", "--timeout", "20"});

    ExchangeRun a, b, c((dir / "captured.upd").string());
    ASSERT_TRUE(a.port.OpenPort(receiverA.path, 115200));
    ASSERT_TRUE(b.port.OpenPort(receiverB.path, 115200));
    ASSERT_TRUE(c.port.OpenPort(sender.path, 115200));
    a.exchange.UploadFileName = imageA.string();
    b.exchange.UploadFileName = imageB.string();
    a.Start([](ExchangeRun& r) { r.exchange.WritesExecute(r.upload); });
    b.Start([](ExchangeRun& r) { r.exchange.WritesExecute(r.upload); });
    c.Start([](ExchangeRun& r) { r.exchange.ReadsExecute(r.capture); });

    // B is aborted midway: once 8 of its 40 blocks are in (about 0.7 s at this rate).
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (b.host.progress() < 8 * 1024 && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::int32_t midway = b.host.progress();
    b.exchange.AbortFlag = true;
    EXPECT_GE(midway, 8 * 1024) << "B's upload did not get under way within 20 s";
    for (ExchangeRun* r : {&a, &b, &c}) r->worker.join();

    EXPECT_EQ(a.upload.end, UploadEnd::Completed);
    EXPECT_EQ(a.host.log().back(), "Завершено.");
    EXPECT_EQ(receiverA.process.wait(30000), 0);
    EXPECT_EQ(test::FileText(dir / "got-a.upd"), test::FileText(imageA));

    EXPECT_EQ(b.upload.end, UploadEnd::Aborted);
    EXPECT_EQ(b.upload.stage, UploadStage::Blocks);
    EXPECT_GT(b.upload.acknowledged, 0u);
    EXPECT_LT(b.upload.acknowledged, b.upload.blocks);
    EXPECT_EQ(b.host.log().back(), "Прервано...");
    EXPECT_NE(receiverB.process.wait(30000), 0) << "the aborted receiver was sent the end";
    EXPECT_LT(test::FileText(dir / "got-b.upd").size(), test::FileText(imageB).size());

    EXPECT_EQ(c.capture.end, CaptureEnd::Completed);
    EXPECT_TRUE(c.capture.replaced);
    EXPECT_EQ(test::FileText(dir / "captured.upd"), test::FileText(imageC));
    EXPECT_EQ(sender.process.wait(30000), 0);

    // They ran at the same time: each began before any ended.
    const auto lastStart = std::max({a.start, b.start, c.start});
    EXPECT_LT(lastStart, std::min({a.end, b.end, c.end}));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ctflash

// ctflash-cli against independent peers: lrzsz (rx -c receives an upload, sx -k sends a
// capture) and both roles of ctflash-sim with their fault options.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/PtyPair.h"

namespace ctflash::test {
namespace {

const std::vector<std::string> UploadHead{"Включай ресивер ;)", "Начинаем передавать данные..."};

class RxReceives : public testing::TestWithParam<std::size_t> {};

TEST_P(RxReceives, TheImageWithSubFillThenTheEndByteComesBack) {
    TempDir dir;
    const Bytes image = MakeImage(GetParam());
    WriteFile(dir / "image.upd", image);
    // rx throws its input away after each answer it writes. On a pty the next bytes can come
    // before that, and on a busy machine rx then misses the start of block 1 and asks with
    // "C" again, which the upload refuses as any reply but ACK or NAK ("Прервано."), or it
    // loses a later block or the EOT and gives up on its own (exit 128). A real line leaves
    // that gap; here such a run is tried again on a fresh pair at once, and a run whose rx
    // succeeded is checked in full.
    constexpr int Attempts = 5;
    for (int attempt = 1;; ++attempt) {
        std::filesystem::remove(dir / "got.bin");
        PtyPair pty;
        std::vector<std::string> args{Cli, "write", "--port", pty.slavePath(), dir / "image.upd"};
        if (image.size() < 12) args.insert(args.begin() + 2, "--force");  // no header to check
        Process cli(args);
        ASSERT_EQ(cli.readLine(), UploadHead[0]);  // the port is purged: rx's "C" will stay
        int rxStatus;
        {
            PeerOnMaster rx({"rx", "-c", "got.bin"}, pty.master(), dir.path().string());
            std::string line;
            do line = cli.readLine(60000);
            while (!line.empty() && line != "Данные переданы в ОЗУ." && line != "Прервано.");
            if (line == "Прервано." && attempt < Attempts) {
                std::printf("[ retried  ] attempt %d: rx's reply stopped the upload\n", attempt);
                continue;  // rx is stopped as it goes out of scope
            }
            ASSERT_EQ(line, "Данные переданы в ОЗУ.") << "attempt " << attempt;
            rxStatus = rx.wait(60000);
        }
        if (rxStatus == 128 && attempt < Attempts) {
            std::printf("[ retried  ] attempt %d: rx gave up\n", attempt);
            continue;
        }
        ASSERT_EQ(rxStatus, 0) << "attempt " << attempt;
        pty.write(Bytes{FlashDone});
        EXPECT_EQ(pty.read(1, 3000), Bytes{FlashDone});
        EXPECT_EQ(cli.wait(5000), 0);
        // Blocks that rx lost that way are asked for again: those resends are rx's choice;
        // what counts is every other line and the image arriving whole.
        std::vector<std::string> lines = Lines(cli.output());
        std::erase(lines, std::string("ERROR in CRC.. Retrie"));
        EXPECT_EQ(lines, Join({UploadHead, {"Данные переданы в ОЗУ.", "Завершено."}}));
        const std::size_t padded = (image.size() + 1023) / 1024 * 1024;
        EXPECT_EQ(ReadFile(dir / "got.bin"), Chunk(image, 0, padded));
        return;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, RxReceives, testing::Values(1, 1025, 257 * 1024 + 3));

class SxSends : public testing::TestWithParam<std::size_t> {};

TEST_P(SxSends, TheWholeImageIsCapturedAndTheCodesPlayed) {
    TempDir dir;
    const Bytes image = MakeImage(GetParam());
    WriteFile(dir / "image.upd", image);
    PtyPair pty;
    // A slave descriptor of our own, so sx sees no hang-up before the console opens the port.
    const int slave = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    PeerOnMaster sx({"sx", "-k", "image.upd"}, pty.master(), dir.path().string());
    Process cli({Cli, "read", "--port", pty.slavePath(), dir / "got.upd"});
    EXPECT_EQ(sx.wait(60000), 0);
    // sx ends on the ACK of its EOT; what follows on the line is the flash progress. The first
    // code goes out right behind that ACK and sx may have read it along with the ACK; the
    // others come 500 ms apart, after sx has gone. So the line holds the codes, or all but
    // the first, and nothing after them.
    const Bytes codes = FlashCodes();
    const Bytes tail = pty.read(codes.size() + 1, 1500);
    ASSERT_LE(tail.size(), codes.size()) << "more than the flash-progress codes";
    ASSERT_GE(tail.size(), codes.size() - FlashProgress[0].bytes.size())
        << "flash-progress codes missing";
    EXPECT_EQ(tail, Bytes(codes.end() - static_cast<std::ptrdiff_t>(tail.size()), codes.end()));
    EXPECT_EQ(cli.wait(10000), 0);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(image.size() - 12));
    EXPECT_EQ(Lines(cli.output()),
              Join({{"Начинаем прием данных", std::string("Принимаем ") + hex + " байт",
                     "Получена команда записи"},
                    CaptureTail()}));
    EXPECT_EQ(ReadFile(dir / "got.upd"), image);
    ::close(slave);
}

INSTANTIATE_TEST_SUITE_P(Cli, SxSends, testing::Values(12, 1025, 257 * 1024 + 300));

// A sim peer prints its device path first; the console then runs against it.
struct SimCase {
    const char* name;
    bool upload;  // sim receiver and `write`; else sim sender and `read`
    std::size_t imageSize;
    std::vector<std::string> options;
    std::vector<std::string> logStart;  // the first lines of the log
    std::string logEnd;                 // its last line
    int cliExit;
    int simExit;
    std::size_t fileBytes;  // leading image bytes the sim saved / the capture wrote
};

std::string PrintSimName(const testing::TestParamInfo<SimCase>& i) { return i.param.name; }
void PrintTo(const SimCase& c, std::ostream* os) { *os << c.name; }

class SimPeer : public testing::TestWithParam<SimCase> {};

TEST_P(SimPeer, RunsToTheExpectedEnd) {
    const SimCase& c = GetParam();
    TempDir dir;
    const Bytes image = MakeImage(c.imageSize, 11);
    WriteFile(dir / "image.upd", image);
    std::vector<std::string> simArgs{Sim, c.upload ? "receiver" : "sender"};
    if (c.upload) {
        simArgs.insert(simArgs.end(), {"--save", dir / "saved.upd"});
    } else {
        simArgs.push_back(dir / "image.upd");
    }
    simArgs.insert(simArgs.end(), {"--timeout", "8"});
    simArgs.insert(simArgs.end(), c.options.begin(), c.options.end());
    Process sim(simArgs);
    const std::string port = sim.readLine();
    ASSERT_FALSE(port.empty());
    Process cli({Cli, c.upload ? "write" : "read", "--port", port,
                 c.upload ? dir / "image.upd" : dir / "got.upd"});
    EXPECT_EQ(cli.wait(30000), c.cliExit);
    EXPECT_EQ(sim.wait(30000), c.simExit);
    const auto lines = Lines(cli.output());
    ASSERT_GE(lines.size(), c.logStart.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.logStart.size()),
              c.logStart);
    EXPECT_EQ(lines.back(), c.logEnd);
    // A capture that did not complete leaves its bytes in got.upd.part and no got.upd.
    const bool partial = !c.upload && c.cliExit != 0;
    if (partial) {
        EXPECT_FALSE(std::filesystem::exists(dir / "got.upd"));
    }
    const Bytes file =
        ReadFile(dir / (c.upload ? "saved.upd" : partial ? "got.upd.part" : "got.upd"));
    if (c.upload && c.fileBytes == 0) return;  // nothing to save: the sim may write no file
    EXPECT_EQ(file, Bytes(image.begin(), image.begin() + c.fileBytes));
}

const std::string Retry = "ERROR in CRC.. Retrie";

INSTANTIATE_TEST_SUITE_P(
    Cli, SimPeer,
    testing::Values(
        SimCase{"ReceiverNaksTwiceAcrossTheNumberWrap", true, 257 * 1024 + 5,
                {"--nak", "3,257", "--lines", "2"},
                Join({UploadHead, {Retry, Retry, "Данные переданы в ОЗУ."}}), "Завершено.", 0, 0,
                257 * 1024 + 5},
        SimCase{"ReceiverRefusesBlock2", true, 3000, {"--refuse", "2"},
                UploadHead, "Прервано.", 1, 1, 0},
        SimCase{"ReceiverFallsSilentAfterBlock1", true, 3000, {"--silent-after", "1"},
                UploadHead, "Прервано.", 1, 1, 0},
        SimCase{"SenderBadCrcAndRepeatAcrossTheNumberWrap", false, 257 * 1024 + 40,
                {"--bad-crc", "1,256", "--repeat", "256"},
                {"Начинаем прием данных", "Принимаем 4041C байт", "Получена команда записи"},
                "Завершено", 0, 0, 257 * 1024 + 40},
        // The sender still waits for its answer to block 2 when the end byte comes: it gives up.
        SimCase{"SenderPausesInBlock2", false, 5000, {"--pause-in", "2"},
                {"Начинаем прием данных", "Принимаем 137C байт", "Ошибка чтения ....",
                 "Имитируем запись во флешь :)"},
                "Завершено", 1, 1, 1024}),
    PrintSimName);

}  // namespace
}  // namespace ctflash::test

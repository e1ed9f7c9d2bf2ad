// The upload through ctflash-cli against a receiver scripted on a pty master: exact blocks
// on the line, the replies that steer the run, the log lines and the exit status.
#include <gtest/gtest.h>

#include "run/RunSink.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Timing.h"

namespace ctflash::test {
namespace {

const std::string Hello = "Включай ресивер ;)";
const std::string Start = "Начинаем передавать данные...";
const std::string InRam = "Данные переданы в ОЗУ.";
const std::string Retry = "ERROR in CRC.. Retrie";
const std::string Done = "Завершено.";

struct UploadCase {
    const char* name;
    std::size_t imageSize;
    // The receiver's answer to each block sent, in order: A = ACK, N = NAK, - = silence,
    // C = a second "C" (neither ACK nor NAK).
    std::string replies;
    int sigintBeforeReply;   // index into replies; -1: no signal
    std::string afterEot;    // what the receiver prints after EOT
    bool flashDone;          // ...followed by the end byte 0xA0
    std::vector<std::string> log;
    int exitCode;
};

// The mark of a line longer than 4096 bytes, after its first 4096 (filtered).
const std::string Cut = " [...строка обрезана после 4096 байт]";

// Lines about the limit of 4096 raw bytes: one exactly that long (the ACK of EOT counts,
// then the filter drops it); one a byte over it whose first byte is a TAB (counted, then
// filtered); one whose CR is the byte past the limit; one with a lone CR and a lone LF in its
// dropped part, which end nothing. Then an ordinary line and a tail that is never logged.
std::string LongLines() {
    return "\x06" + std::string(4095, 'a') + "\r\n" + "\t" + std::string(4096, 'b') + "\r\n" +
           std::string(4097, 'c') + "\r\n" + std::string(4500, 'd') + "\r" + std::string(10, 'e') +
           "\n" + std::string(10, 'f') + "\r\n" + "next\r\n" + "tail";
}

std::string PrintName(const testing::TestParamInfo<UploadCase>& i) { return i.param.name; }
void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class UploadRun : public testing::TestWithParam<UploadCase> {};

TEST_P(UploadRun, LineBytesLogAndExitStatus) {
    const UploadCase& c = GetParam();
    TempDir dir;
    const Bytes image = MakeImage(c.imageSize);
    WriteFile(dir / "image.upd", image);
    PtyPair pty;
    std::vector<std::string> args{Cli, "write", "--port", pty.slavePath(), dir / "image.upd"};
    // An image too short to hold a header goes out only when forced, then byte for byte.
    if (c.imageSize < 12) args.insert(args.begin() + 2, "--force");
    Process cli(args);
    ASSERT_EQ(cli.readLine(), Hello);
    pty.write("C");

    const std::size_t blocks = (c.imageSize + BlockDataSize - 1) / BlockDataSize;
    std::size_t block = 0;
    std::uint8_t lastReply = 'C';
    for (std::size_t i = 0; i < c.replies.size(); ++i) {
        const Bytes got = pty.read(BlockSize, 2000);
        ASSERT_LT(block, blocks) << "reply " << i;
        const Bytes want = Frame(static_cast<std::uint8_t>(block + 1),
                                 Chunk(image, block * BlockDataSize, BlockDataSize));
        ASSERT_EQ(got, want) << "sending " << i << " of block " << block;
        if (static_cast<int>(i) == c.sigintBeforeReply) {
            ASSERT_TRUE(cli.signalTaken(SIGINT)) << "the abort was not taken";
        }
        const char r = c.replies[i];
        if (r == 'A') pty.write(Bytes{ACK}), ++block;
        if (r == 'N') pty.write(Bytes{NAK});
        if (r == 'C') pty.write(Bytes{CrcRequest});
        if (r != '-') lastReply = static_cast<std::uint8_t>(r == 'A' ? ACK : r == 'N' ? NAK : 'C');
    }

    if (block == blocks) {
        ASSERT_EQ(pty.read(1, 2000), Bytes{EOT});
        pty.write(c.afterEot);
        if (c.flashDone) pty.write(Bytes{FlashDone});
        // The last byte received goes back: the end byte, or after a time-out whatever
        // came last (here the ACK of the last block or of EOT).
        std::uint8_t echo = c.flashDone ? FlashDone
                            : c.afterEot.empty()
                                ? lastReply
                                : static_cast<std::uint8_t>(c.afterEot.back());
        Bytes got;
        const double ms = ElapsedMs([&] { got = pty.read(1, c.flashDone ? 3000 : 27000); });
        EXPECT_EQ(got, Bytes{echo});
        if (!c.flashDone) {
            EXPECT_GT(ms, 24000);
            EXPECT_LT(ms, 26800);
        }
    }
    EXPECT_EQ(cli.wait(5000), c.exitCode);
    // Nothing more after the end: no further block, no EOT after a refusal or abort.
    EXPECT_TRUE(pty.read(1, 300).empty());
    EXPECT_EQ(Lines(cli.output()), c.log);
}

const std::vector<std::string> Head{Hello, Start};

INSTANTIATE_TEST_SUITE_P(
    Cli, UploadRun,
    testing::Values(
        UploadCase{"OneByteImageLinesFilteredTailDropped", 1, "A", -1,
                   "\x06" "abc\r\n" "\r\n" "a\x82" + std::string(1, '\0') +
                       "b\tc\x7f\r\n" "x\ry\n\rz\r\n" "tail",
                   true, Join({Head, {InRam, "abc", "", "abc\x7f", "xyz", Done}}), 0},
        UploadCase{
            "LinesOver4096BytesCutOnceAtTheirCrLf", 1, "A", -1, LongLines(), true,
            Join({Head,
                  {InRam, std::string(4095, 'a'), std::string(4095, 'b') + Cut,
                   std::string(4096, 'c') + Cut, std::string(4096, 'd') + Cut, "next", Done}}),
            0},
        UploadCase{"EmptyImageSendsEotAtOnce", 0, "", -1, "\x06", true,
                   Join({Head, {InRam, Done}}), 0},
        UploadCase{"NakAndSilenceResendTheSameBlock", 1025, "NA-A", -1, "\x06", true,
                   Join({Head, {Retry, InRam, Done}}), 0},
        UploadCase{"MultipleOf1024NumbersWrapAfter255", 257 * 1024, std::string(257, 'A'), -1,
                   "ok\r\n", true, Join({Head, {InRam, "ok", Done}}), 0},
        UploadCase{"SecondCRefusesWithoutEot", 2048, "AC", -1, "", true,
                   Join({Head, {"Прервано."}}), 1},
        UploadCase{"TenTriesWithoutAckGiveUp", 1, "NN-N-N-NN-", -1, "", true,
                   Join({Head, {Retry, Retry, Retry, Retry, Retry, Retry, "Прервано."}}), 1},
        UploadCase{"AbortSeenBeforeAResend", 2048, "AN", 1, "", true,
                   Join({Head, {Retry, "Прервано..."}}), run::ExitAborted},
        UploadCase{"SilentReceiverTimesOutAfter25s", 1, "A", -1, "", false,
                   Join({Head, {InRam, "Таймаут записи во флешь...", Done}}), 1}),
    PrintName);

// A receiver slower than the reply poll answers the first copy of a block after the block
// went out again, then answers the second copy too. Neither late answer may stand for the
// reply to the next block: here that block is refused once and must be sent again.
TEST(UploadLateReply, LateAnswersToAResentBlockAreNotTakenForTheNextBlock) {
    TempDir dir;
    const Bytes image = MakeImage(1025);
    WriteFile(dir / "image.upd", image);
    PtyPair pty;
    Process cli({Cli, "write", "--port", pty.slavePath(), dir / "image.upd"});
    ASSERT_EQ(cli.readLine(), Hello);
    pty.write("C");
    const Bytes first = Frame(1, Chunk(image, 0, BlockDataSize));
    const Bytes second = Frame(2, Chunk(image, BlockDataSize, BlockDataSize));

    ASSERT_EQ(pty.read(BlockSize, 2000), first);
    ASSERT_EQ(pty.read(BlockSize, 2000), first);  // no reply within the poll: sent again
    pty.write(Bytes{ACK});                         // the late answer to the first copy
    pty.write(Bytes{ACK});                         // and the answer to the second
    ASSERT_EQ(pty.read(BlockSize, 2000), second);
    pty.write(Bytes{NAK});
    ASSERT_EQ(pty.read(BlockSize, 2000), second);
    pty.write(Bytes{ACK});
    ASSERT_EQ(pty.read(1, 2000), Bytes{EOT});
    pty.write(Bytes{ACK, FlashDone});
    EXPECT_EQ(pty.read(1, 3000), Bytes{FlashDone});
    EXPECT_EQ(cli.wait(5000), 0);
    EXPECT_EQ(Lines(cli.output()), Join({Head, {Retry, InRam, Done}}));
}

// The wait for "C" looks at the flag before every poll of at most 501 ms, and the first poll
// begins as the greeting is logged. A signal 300 ms into that poll is seen when it ends: the
// run is over about 501 ms after the greeting. Looking at the flag every other poll would
// make that about 1002 ms; the bound between leaves 300 ms for a loaded machine.
TEST(UploadAbort, SigintWhileWaitingForCEndsWithinHalfASecondAndSendsNothing) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(3000));
    PtyPair pty;
    Process cli({Cli, "write", "--port", pty.slavePath(), dir / "image.upd"});
    ASSERT_EQ(cli.readLine(), Hello);
    const auto greeted = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = -1;
    cli.signal(SIGINT);
    const double ms = ElapsedMs([&] { status = cli.wait(5000); });
    const double sinceGreeting = std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now() - greeted).count();
    EXPECT_EQ(status, run::ExitAborted);
    EXPECT_LT(ms, 600);  // the rest of the poll in progress, about 200 ms
    EXPECT_LT(sinceGreeting, 800);
    EXPECT_EQ(Lines(cli.output()), (std::vector<std::string>{Hello, "Прервано..."}));
    EXPECT_TRUE(pty.read(1, 200).empty());
}

// Abort after the transfer began: between blocks (the block in flight is answered first) and
// while the receiver writes its flash. Nothing more goes on the line, and stderr says where it
// stopped. The time is counted from the receiver's last bytes: between blocks the flag is
// looked at as soon as the ACK is in, so the run ends at once (a check skipped there would
// wait out the next block's 501 ms poll); in the flash watch a poll of at most 501 ms begins
// with those bytes and the flag is looked at when it ends (every other poll: about 1002 ms).
struct AbortCase {
    const char* name;
    std::size_t imageSize;
    std::size_t acknowledgedBlocks;  // blocks the receiver takes before the abort
    bool inFlashWatch;               // the abort comes after EOT, amid the receiver's lines
    std::vector<std::string> log;
    std::string says;
    double withinMs;  // from the receiver's last bytes to the end of the run
};

void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

class UploadAbortAfterStart : public testing::TestWithParam<AbortCase> {};

TEST_P(UploadAbortAfterStart, NothingMoreGoesOnTheLine) {
    const AbortCase& c = GetParam();
    TempDir dir;
    const Bytes image = MakeImage(c.imageSize);
    WriteFile(dir / "image.upd", image);
    PtyPair pty;
    Process cli({Cli, "write", "--port", pty.slavePath(), dir / "image.upd"},
                /*mergeStderr=*/true);
    ASSERT_EQ(cli.readLine(), Hello);
    pty.write("C");
    for (std::size_t b = 0; b < c.acknowledgedBlocks; ++b) {
        ASSERT_EQ(pty.read(BlockSize, 2000),
                  Frame(static_cast<std::uint8_t>(b + 1), Chunk(image, b * BlockDataSize,
                                                               BlockDataSize)));
        if (b + 1 == c.acknowledgedBlocks && !c.inFlashWatch) {
            // While the block is in flight: it is answered first.
            ASSERT_TRUE(cli.signalTaken(SIGINT)) << "the abort was not taken";
        }
        pty.write(Bytes{ACK});
    }
    auto lastBytes = std::chrono::steady_clock::now();
    if (c.inFlashWatch) {
        ASSERT_EQ(pty.read(1, 2000), Bytes{EOT});
        pty.write(std::string("\x06" "writing\r\n"));
        lastBytes = std::chrono::steady_clock::now();
        // Logged: the abort comes amid the receiver's lines, not before they were read.
        ASSERT_EQ(cli.readLine(), Start);
        ASSERT_EQ(cli.readLine(), InRam);
        ASSERT_EQ(cli.readLine(), "writing");
        cli.signal(SIGINT);
    }
    const int status = cli.wait(5000);
    const double ms = std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - lastBytes).count();
    EXPECT_EQ(status, run::ExitAborted);
    EXPECT_LT(ms, c.withinMs);
    EXPECT_TRUE(pty.read(1, 300).empty());  // no further block, no EOT, no echoed byte
    std::vector<std::string> log;
    std::string says;
    for (const std::string& l : Lines(cli.output())) {
        if (l.rfind("ctflash-cli: ", 0) == 0)
            says += l;
        else
            log.push_back(l);
    }
    EXPECT_EQ(log, c.log);
    EXPECT_NE(says.find(c.says), std::string::npos) << says;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, UploadAbortAfterStart,
    testing::Values(
        // At once, with 300 ms for a loaded machine.
        AbortCase{"BeforeTheNextBlock", 3000, 1, false, Join({Head, {"Прервано..."}}),
                  "прервано после блока 1 из 3; EOT не отправлен, поэтому флеш-память ресивера "
                  "не тронута",
                  300},
        AbortCase{"BeforeEot", 2048, 2, false, Join({Head, {"Прервано..."}}),
                  "после блока 2 из 2; EOT не отправлен", 300},
        // One poll, 501 ms, with 300 ms for a loaded machine.
        AbortCase{"DuringTheFlashWatch", 1000, 1, true,
                  Join({Head, {InRam, "writing", "Прервано..."}}),
                  "прервано во время записи во флеш-память",
                  800}),
    [](const testing::TestParamInfo<AbortCase>& i) { return std::string(i.param.name); });

// The receiver's port vanishes mid-transfer (a pulled USB adapter): the log's last line says
// so in words, and stderr says the same.
TEST(UploadPortGone, TheLastLogLineSaysThePortIsGone) {
    TempDir dir;
    const Bytes image = MakeImage(3000);
    WriteFile(dir / "image.upd", image);
    PtyPair pty;
    Process cli({Cli, "write", "--port", pty.slavePath(), dir / "image.upd"},
                /*mergeStderr=*/true);
    ASSERT_EQ(cli.readLine(), Hello);
    pty.write("C");
    ASSERT_EQ(pty.read(BlockSize, 2000).size(), BlockSize);
    pty.closeMaster();
    EXPECT_EQ(cli.wait(5000), 1);
    const std::string gone =
        "последовательный порт пропал (Abort Async); проверьте кабель или USB-адаптер и "
        "выберите порт заново";
    EXPECT_EQ(Lines(cli.output()),
              Join({Head, {"Ошибка: " + gone, "ctflash-cli: " + gone}}));
}

}  // namespace
}  // namespace ctflash::test

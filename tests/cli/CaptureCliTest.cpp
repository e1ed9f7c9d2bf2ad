// The capture through ctflash-cli against a sender scripted on a pty master: the replies on
// the line, the captured file byte for byte, the log lines and the exit status. Every run
// starts with an older image under the chosen name: only a complete capture may replace it.
#include <gtest/gtest.h>

#include <regex>

#include "run/RunSink.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/PtyPair.h"

namespace ctflash::test {
namespace {

const std::string Begin = "Начинаем прием данных";
const std::string ReadError = "Ошибка чтения ....";
const std::string EotSeen = "Получена команда записи";

constexpr std::uint8_t NoReply = 0;

struct Sent {
    std::size_t offset;  // where its data start in the image
    std::size_t size;    // 1024, or 128 for an SOH block
    std::uint8_t number;
    std::uint8_t reply;  // what the capture must answer; NoReply: none awaited
    bool badCrc = false;
    bool badComplement = false;
};

struct CaptureCase {
    const char* name;
    std::size_t imageSize;
    std::vector<Sent> blocks;
    bool stallInNextBlock;    // then half a block and silence
    int sigintWithinBlock;    // -1: no signal
    bool sendEot;
    std::size_t fileBytes;    // the file (or, when incomplete, NAME.part) holds this many
                              // leading image bytes
    std::vector<std::string> log;
    // An incomplete capture's last line before "Завершено"; NAME stands for the chosen file.
    std::string incomplete;
    bool codesPlayed;
    int exitCode;
};

std::string PrintName(const testing::TestParamInfo<CaptureCase>& i) { return i.param.name; }
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class CaptureRun : public testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureRun, RepliesFileLogAndExitStatus) {
    const CaptureCase& c = GetParam();
    TempDir dir;
    const Bytes image = MakeImage(c.imageSize);
    const Bytes older = MakeImage(700, 3);
    const std::string name = dir / "got.upd";
    WriteFile(name, older);
    PtyPair pty;
    Process cli({Cli, "read", "--port", pty.slavePath(), name});
    ASSERT_EQ(cli.readLine(), Begin);
    ASSERT_EQ(pty.read(1, 2000), Bytes{CrcRequest});

    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
        const Sent& s = c.blocks[i];
        const Bytes frame = Frame(s.number, Chunk(image, s.offset, s.size), s.badCrc,
                                  s.badComplement);
        if (static_cast<int>(i) == c.sigintWithinBlock) {
            // The capture is inside this block when Abort comes: the block is finished first.
            pty.write(Bytes(frame.begin(), frame.begin() + 100));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cli.signal(SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pty.write(Bytes(frame.begin() + 100, frame.end()));
        } else {
            pty.write(frame);
        }
        if (s.reply != NoReply) {
            ASSERT_EQ(pty.read(1, 2000), Bytes{s.reply}) << "block " << i;
        }
    }
    if (c.stallInNextBlock) {
        const Bytes next = Frame(9, Chunk(image, 0, BlockDataSize));
        pty.write(Bytes(next.begin(), next.begin() + 500));
    }
    if (c.sendEot) pty.write(Bytes{EOT});

    const Bytes tail = Concat({c.sendEot && c.codesPlayed ? Bytes{ACK} : Bytes{},
                               c.codesPlayed ? FlashCodes() : Bytes{}});
    EXPECT_EQ(pty.read(tail.size() + 1, 1500), tail);
    EXPECT_EQ(cli.wait(5000), c.exitCode);
    std::vector<std::string> log = c.log;
    if (!c.incomplete.empty())
        log.insert(log.end() - 1, std::regex_replace(c.incomplete, std::regex("NAME"), name));
    EXPECT_EQ(Lines(cli.output()), log);
    const Bytes captured(image.begin(), image.begin() + c.fileBytes);
    const bool complete = c.incomplete.empty();
    EXPECT_EQ(ReadFile(name), complete ? captured : older);
    // The bytes of an incomplete capture stay beside it; a .part that got none is removed.
    EXPECT_EQ(std::filesystem::exists(name + ".part"), !complete && c.fileBytes > 0);
    if (!complete && c.fileBytes > 0) {
        EXPECT_EQ(ReadFile(name + ".part"), captured);
    }
}

std::vector<std::string> Stated(const char* hex) {
    return {Begin, std::string("Принимаем ") + hex + " байт"};
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CaptureRun,
    testing::Values(
        CaptureCase{"StatedLengthZero", 12, {{0, 1024, 1, ACK}}, false, -1, true, 12,
                    Join({Stated("0000"), {EotSeen}, CaptureTail()}), "", true, 0},
        CaptureCase{"ExactlyOneBlock", 1024, {{0, 1024, 1, ACK}}, false, -1, true, 1024,
                    Join({Stated("03F4"), {EotSeen}, CaptureTail()}), "", true, 0},
        CaptureCase{"BadCrcAndBadComplementAreNakedAndReplaced", 1025,
                    {{0, 1024, 1, NAK, true}, {0, 1024, 1, ACK},
                     {1024, 1024, 2, NAK, false, true}, {1024, 1024, 2, ACK}},
                    false, -1, true, 1025, Join({Stated("03F5"), {EotSeen}, CaptureTail()}),
                    "", true, 0},
        CaptureCase{"RepeatedBlockAcknowledgedButWrittenOnce", 3000,
                    {{0, 1024, 1, ACK}, {1024, 1024, 2, ACK}, {1024, 1024, 2, ACK},
                     {2048, 1024, 3, ACK}},
                    false, -1, true, 3000, Join({Stated("0BAC"), {EotSeen}, CaptureTail()}),
                    "", true, 0},
        CaptureCase{"ShortSohBlocksAtTheEnd", 1224,
                    {{0, 1024, 1, ACK}, {1024, 128, 2, NAK, true}, {1024, 128, 2, ACK},
                     {1152, 128, 3, ACK}},
                    false, -1, true, 1224, Join({Stated("04BC"), {EotSeen}, CaptureTail()}),
                    "", true, 0},
        CaptureCase{"ExtraBlockInsteadOfEot", 12, {{0, 1024, 1, ACK}, {1024, 1024, 2, NoReply}},
                    false, -1, false, 12, Join({Stated("0000"), CaptureTail()}), "", true, 0},
        CaptureCase{"PauseInsideABlockIsAReadError", 3000, {{0, 1024, 1, ACK}}, true, -1, false,
                    1024, Join({Stated("0BAC"), {ReadError}, CaptureTail()}),
                    "Ошибка: приём не завершён: 1024 из 3000 байт; 'NAME' не тронут; принятые "
                    "байты лежат в 'NAME.part'",
                    true, 1},
        CaptureCase{"NoSenderIsAReadError", 3000, {}, false, -1, false, 0,
                    Join({{Begin, ReadError}, CaptureTail()}),
                    "Ошибка: образ не принят; 'NAME' не тронут", true, 1},
        CaptureCase{"AbortFinishesTheCurrentBlockThenStops", 5000,
                    {{0, 1024, 1, ACK}, {1024, 1024, 2, ACK}}, false, 1, false, 2048,
                    Join({Stated("137C"), {"Прервано ...", "Завершено"}}),
                    "Ошибка: приём не завершён: 2048 из 5000 байт; 'NAME' не тронут; принятые "
                    "байты лежат в 'NAME.part'",
                    false, run::ExitAborted}),
    PrintName);

// The file is made before anything goes on the line: a folder that cannot take it stops the
// capture with the reason, and the sender sees nothing at all.
// A file that cannot be made, or a NAME that is a folder: refused before "C" goes out.
TEST(CaptureFile, NotCreatableStopsBeforeAnythingGoesOnTheLine) {
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"/nonexistent-dir/got.upd",
         "не удаётся создать файл '/nonexistent-dir/got.upd.part': нет такого файла или папки"},
        {"/tmp", "'/tmp' — это папка; укажите файл, в который принять образ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        Process cli({Cli, "read", "--port", pty.slavePath(), c.name}, /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 1);
        EXPECT_TRUE(pty.read(1, 700).empty());
        EXPECT_EQ(Lines(cli.output()), (std::vector<std::string>{Begin, "Ошибка: " + c.reason,
                                                                 "Завершено",
                                                                 "ctflash-cli: " + c.reason}));
    }
}

}  // namespace
}  // namespace ctflash::test

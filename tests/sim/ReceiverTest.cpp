/*
 * Plays the sending side against the simulated receiver and checks its answers, flash report, exit
 * status and saved file. The main test walks a table: each case starts a new SimPeer, opens its
 * pty through SlaveLine, waits for the first "C", sends its steps one at a time and then compares
 * the saved file with the image. CheckReport takes apart what follows the EOT. Two smaller tests
 * cover the pace of the "C" requests and the life of the --link symlink.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "sim/ImageMaker.h"
#include "tests/sim/SimHarness.h"

namespace ctflash::test {
namespace {

// Lies outside 0 to 255, so it cannot be mistaken for a received byte; this is why Step::answer is
// an int.
constexpr int None = -1;  // no answer expected
constexpr std::uint8_t Refusal = 0x18;

// Each bad kind spoils one property of an otherwise valid block, so a wrong answer points to one
// check.
enum class Send { Good, BadCrc, BadComplement, WrongNumber, Eot };
struct Step {
    Send what;
    std::size_t block;  // 1-based block of the image
    int answer;         // byte expected back, or None
};

// lines and endByteExpected are compared only when reportExpected is set; without it the line must
// stay silent after the last step.
struct ReceiverCase {
    const char* name;
    std::vector<std::string> options;
    std::size_t imageSize;
    std::vector<Step> steps;
    bool reportExpected;   // after EOT: ACK, the flash report and the end byte
    bool endByteExpected;
    std::uint32_t lines;
    int exitStatus;
    std::size_t savedBlocks;  // 0: the whole image, trimmed to its stated length
};

// Splits the flash report into its visible lines and its progress codes, as the tool's
// line filter would see them.
void CheckReport(const Bytes& report, std::uint32_t lines) {
    std::vector<std::string> seen;
    std::vector<std::uint8_t> codes;
    std::string line;
    for (std::size_t i = 0; i < report.size(); ++i) {
        const std::uint8_t b = report[i];
        // Codes are taken out even in the middle of a line, so the text on both sides still joins
        // up. The ASSERT leaves only CheckReport, not the test that called it.
        if (b >= 0x80) {
            ASSERT_LT(i + 1, report.size());
            EXPECT_EQ(report[i + 1], 0x00) << "code " << int(b) << " without its 0x00";
            codes.push_back(b);
            // Steps over the 0x00 as well, or it would end up in the line's text.
            ++i;
        } else if (b == CR && i + 1 < report.size() && report[i + 1] == LF) {
            seen.push_back(line);
            line.clear();
            ++i;
        } else {
            // A CR without its LF lands here too and makes a comparison below fail.
            line.push_back(static_cast<char>(b));
        }
    }
    EXPECT_EQ(line, "") << "text after the last CR LF";
    std::vector<std::string> expected;
    // With 0 lines this list stays empty, yet the seven progress codes are still required.
    for (std::uint32_t i = 1; i <= lines; ++i)
        expected.push_back("Flash write " + std::to_string(i) + "/" + std::to_string(lines));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86}));
}

TEST(SimReceiver, AnswersEachBlockAsItsCaseRequires) {
    const ReceiverCase cases[] = {
        {"checks number, complement and CRC; a repeat is acknowledged once stored", {}, 3000,
         {{Send::Good, 1, ACK}, {Send::Good, 2, ACK}, {Send::Good, 2, ACK},
          {Send::BadCrc, 3, NAK}, {Send::BadComplement, 3, NAK}, {Send::WrongNumber, 3, NAK},
          {Send::Good, 3, ACK}, {Send::Eot, 0, None}},
         true, true, 3, 0, 0},
        {"--nak by arrival index, more lines", {"--nak", "2,3", "--lines", "5"}, 3000,
         {{Send::Good, 1, ACK}, {Send::Good, 2, NAK}, {Send::Good, 2, NAK},
          {Send::Good, 2, ACK}, {Send::Good, 3, ACK}, {Send::Eot, 0, None}},
         true, true, 5, 0, 0},
        {"an empty image, no lines", {"--lines", "0"}, 0, {{Send::Eot, 0, None}}, true, true, 0,
         0, 0},
        {"--refuse keeps what arrived untrimmed", {"--refuse", "2"}, 3000,
         {{Send::Good, 1, ACK}, {Send::Good, 2, Refusal}}, false, false, 3, 1, 1},
        {"--silent-after", {"--silent-after", "1"}, 3000,
         {{Send::Good, 1, ACK}, {Send::Good, 2, None}, {Send::Eot, 0, None}}, false, false, 3,
         1, 1},
        {"--no-end", {"--no-end", "--lines", "1"}, 2048,
         {{Send::Good, 1, ACK}, {Send::Good, 2, ACK}, {Send::Eot, 0, None}}, true, false, 1, 1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = TempPath("saved.upd");
        // The cases share one file name, so a leftover must not pass for this case's result.
        std::remove(saved.c_str());
        const Bytes image = c.imageSize ? sim::MakeImage(c.imageSize, 3) : Bytes{};
        std::vector<std::string> args{"receiver", "--save", saved, "--timeout", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SimPeer sim(args);
        SlaveLine line(sim.path);
        ASSERT_EQ(line.readThrough(CrcRequest, 2500).back(), CrcRequest);

        for (const Step& s : c.steps) {
            // An Eot step has block 0, which makes this unsigned value wrap around; the EOT frame
            // never uses it.
            const std::size_t offset = (s.block - 1) * BlockDataSize;
            // WrongNumber sends block 3 as number 5 with a matching complement and a valid CRC, so
            // only the sequence is wrong. One number too low would look like a repeat instead.
            Bytes frame = s.what == Send::Eot ? Bytes{EOT}
                          : s.what == Send::WrongNumber
                              ? Block(static_cast<std::uint8_t>(s.block + 2), image, offset)
                              : Block(static_cast<std::uint8_t>(s.block), image, offset);
            if (s.what == Send::BadCrc) frame.back() ^= 0x01;
            // The CRC covers the data only, so it still matches after this and the complement
            // alone is at fault.
            if (s.what == Send::BadComplement) frame[2] ^= 0x10;
            // The "C" the receiver may still send once a second is not an answer.
            line.write(frame);
            // The ACK to EOT is read below, together with the report that follows it.
            if (s.what == Send::Eot) break;
            Bytes reply;
            do reply = line.read(1, 1200);
            while (!reply.empty() && reply[0] == CrcRequest);
            if (s.answer == None) {
                // The message is built only when the check fails, and then reply has a byte to
                // show.
                EXPECT_TRUE(reply.empty()) << "unexpected answer " << int(reply[0]);
            } else {
                ASSERT_EQ(reply.size(), 1u) << "no answer to block " << s.block;
                EXPECT_EQ(reply[0], s.answer) << "block " << s.block;
            }
        }

        // Returns right after the end byte, or after 1200 ms of silence, which is how the report
        // of the --no-end case is collected.
        const Bytes after = line.readThrough(FlashDone, 1200);
        if (c.reportExpected) {
            ASSERT_FALSE(after.empty());
            EXPECT_EQ(after.front(), ACK);  // for the EOT
            const bool ended = after.back() == FlashDone;
            EXPECT_EQ(ended, c.endByteExpected);
            // Leaves out the leading ACK and, if it came, the end byte.
            CheckReport(Bytes(after.begin() + 1, after.end() - (ended ? 1 : 0)), c.lines);
            // What the tool does at the end: echo the last byte it received.
            line.write(after.back());
        } else {
            EXPECT_TRUE(after.empty());
        }
        EXPECT_EQ(sim.process.wait(10000), c.exitStatus);

        const Bytes got = ReadFile(saved);
        std::remove(saved.c_str());
        // With --refuse 2 one block was stored, so the first 1024 of the 3000 bytes are wanted. A
        // complete 3000-byte image must come back without the 72 SUB bytes that filled up block 3.
        const Bytes want = c.savedBlocks == 0
                               ? image
                               : Bytes(image.begin(), image.begin() + c.savedBlocks * BlockDataSize);
        EXPECT_EQ(got, want);
    }
}

struct RequestCase {
    std::vector<std::string> options;
    bool requests;
};

TEST(SimReceiver, AsksWithCOnceASecondUnlessTold) {
    for (const auto& c : {RequestCase{{}, true}, RequestCase{{"--no-c"}, false}}) {
        SCOPED_TRACE(c.requests ? "default" : "--no-c");
        std::vector<std::string> args{"receiver", "--timeout", "4"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SimPeer sim(args);
        SlaveLine line(sim.path);
        if (!c.requests) {
            // 1500 ms is longer than the one-second request period, so a "C" would show up within
            // it.
            EXPECT_TRUE(line.read(1, 1500).empty());
            continue;
        }
        ASSERT_EQ(line.read(1, 1500), Bytes{CrcRequest});
        ASSERT_EQ(line.read(1, 1500), Bytes{CrcRequest});
        // The clock starts once the second "C" is in, so start-up time is left out and one full
        // interval is measured.
        const double ms = ElapsedMs([&] { EXPECT_EQ(line.read(1, 1500), Bytes{CrcRequest}); });
        EXPECT_GT(ms, 800);
        EXPECT_LT(ms, 1300);
    }
}

TEST(SimReceiver, LinkPointsAtThePtyUntilTheExit) {
    const std::string link = TempPath("link");
    SimPeer sim({"receiver", "--link", link, "--timeout", "1", "--no-c"});
    char target[256] = {};
    // readlink adds no terminator; the zeroed buffer, with its last byte held back, supplies one.
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), sim.path);
    EXPECT_EQ(sim.process.wait(5000), 1);  // nothing happened before the time-out
    EXPECT_NE(::access(link.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace ctflash::test

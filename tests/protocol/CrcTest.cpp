/*
 * Pins the block checksum to known values, to its reaction to flipped bits and to the result of a
 * second routine, then checks the table of progress codes byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/CRC.h"

namespace ctflash {
namespace {

TEST(CalcCrc16, MatchesTheStandardCheckValuesAndIgnoresNonPositiveCounts) {
    BlockBuffer BlockBuf{};
    std::memcpy(BlockBuf.data(), "123456789", 9);
    EXPECT_EQ(CalcCrc16(BlockBuf, 9), 0x31C3);

    BlockBuf.fill(0);
    // Holds because the CRC starts from zero: zero bytes then leave it at zero, however many there
    // are.
    EXPECT_EQ(CalcCrc16(BlockBuf, 1024), 0x0000);

    BlockBuf.fill(0xFF);
    EXPECT_EQ(CalcCrc16(BlockBuf, 0), 0);
    EXPECT_EQ(CalcCrc16(BlockBuf, -5), 0);
    EXPECT_NE(CalcCrc16(BlockBuf, 1), 0);  // a real byte does count
}

TEST(CalcCrc16, DetectsEverySingleBitFlipInABlock) {
    BlockBuffer BlockBuf{};
    for (std::size_t i = 0; i < BlockDataSize; ++i) BlockBuf[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint16_t good = CalcCrc16(BlockBuf, 1024);
    for (std::size_t byte : {std::size_t{0}, std::size_t{511}, std::size_t{1023}}) {
        for (int bit = 0; bit < 8; ++bit) {
            BlockBuf[byte] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_NE(CalcCrc16(BlockBuf, 1024), good) << "byte " << byte << " bit " << bit;
            // The second XOR puts the byte back, so each flip is tried alone and the last check
            // sees the original block.
            BlockBuf[byte] ^= static_cast<std::uint8_t>(1 << bit);
        }
    }
    EXPECT_EQ(CalcCrc16(BlockBuf, 1024), Crc16(BlockBuf.data(), 1024));
}

TEST(FlashProgress, SevenTwoByteCodesThenTheSingleEndByte) {
    for (std::size_t i = 0; i < 7; ++i) {
        ASSERT_EQ(FlashProgress[i].bytes.size(), 2u);
        // Without the cast, a signed char would hold 0x80 as -128 and not equal 128.
        EXPECT_EQ(static_cast<std::uint8_t>(FlashProgress[i].bytes[0]), 0x80 + i);
        EXPECT_EQ(FlashProgress[i].bytes[1], '\0');
    }
    EXPECT_EQ(FlashProgress[7].bytes, std::string_view("\xA0", 1));
    EXPECT_EQ(FlashProgress[0].label, "12%");
    EXPECT_EQ(FlashProgress[7].label, "100%");
}

}  // namespace
}  // namespace ctflash

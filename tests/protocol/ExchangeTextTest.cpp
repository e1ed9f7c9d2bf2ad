/*
 * Checks two text helpers against fixed strings: the zero-padded length in the Russian message,
 * and the filter that edits a string in place.
 */
#include <gtest/gtest.h>

#include "protocol/Capture.h"
#include "protocol/Upload.h"
#include "text/Catalogue.h"

namespace ctflash {
namespace {

TEST(ReceivingText, StatedLengthInUpperCaseHexWithAtLeastFourDigits) {
    const struct {
        std::uint32_t stated;
        const char* text;
    } cases[] = {
        {0, "Принимаем 0000 байт"},         {500, "Принимаем 01F4 байт"},
        {0xABCD, "Принимаем ABCD байт"},    {0x10000, "Принимаем 10000 байт"},
        {0x1FFFF4, "Принимаем 1FFFF4 байт"}, {0xFFFFFF, "Принимаем FFFFFF байт"},
    };
    for (const auto& c : cases) EXPECT_EQ(Catalogue::Russian()(ReceivingText(c.stated)), c.text);
}

TEST(StripNonPrintable, KeepsOnly0x20To0x7FInOrder) {
    // The explicit 13 keeps the NUL inside the literal and the ~ after it.
    std::string line("\x01 a\tb\x7f\x80\xA0\r\nc\0~", 13);
    StripNonPrintable(line);
    // Split in two because \x7fc would be read as one hex escape.
    EXPECT_EQ(line, " ab\x7f" "c~");
}

}  // namespace
}  // namespace ctflash

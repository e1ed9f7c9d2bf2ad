/*
 * Decodes a text as UTF-8, one code point at a time, and turns the outcome into a message, empty
 * when the text is acceptable. Both public checks share one helper and differ only in the text ids
 * they hand it. An empty string passes, so a caller that needs an id must test for that itself.
 */
#include "run/UnitIdentity.h"

#include <cstdint>

namespace ctflash::run {

namespace {

// Counts the characters of `text`; false when it is not UTF-8 or holds a control character.
bool PrintableCharacters(const std::string& text, std::size_t& characters) {
    characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 1;
        std::uint32_t code = lead;
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) return false;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is refused before the loop reads past it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
        static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9, above the two-byte least of 0x80; C0 80
        // gives 0 and is refused.
        if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
            (code >= 0x80 && code <= 0x9F))
            return false;
        i += length;
    }
    return true;
}

Message Problem(const std::string& text, TextId notText, TextId tooLong) {
    std::size_t characters = 0;
    if (!PrintableCharacters(text, characters)) return Message(notText);
    // Only text already found printable gets here, so the message can quote it.
    if (characters > MaxIdentityCharacters)
        return Message(tooLong, {text, std::to_string(MaxIdentityCharacters)});
    return {};
}

}  // namespace

Message UnitIdProblem(const std::string& id) {
    return Problem(id, TextId::UnitIdNotText, TextId::UnitIdTooLong);
}

Message OperatorProblem(const std::string& name) {
    return Problem(name, TextId::OperatorNotText, TextId::OperatorTooLong);
}

}  // namespace ctflash::run

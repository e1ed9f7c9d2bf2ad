/*
 * Measures and cuts UTF-8 text by counting the bytes that begin a character.
 */
#include "cli/TextColumns.h"

namespace ctflash {

namespace {

// Continuation bytes have the form 10xxxxxx, so the mask leaves 0x80 for them alone.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    for (const char c : text)
        if (StartsCharacter(c)) ++columns;
    return columns;
}

std::string FitToColumns(const std::string& text, int width) {
    if (width <= 0) return {};
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!StartsCharacter(text[i])) continue;
        // Cutting where the next character starts keeps the last one whole: "aбв" at width 2 gives
        // 3 bytes.
        if (columns == static_cast<std::size_t>(width)) return text.substr(0, i);
        ++columns;
    }
    return text;
}

}  // namespace ctflash

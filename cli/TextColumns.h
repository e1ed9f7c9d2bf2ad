#pragma once
// How wide a UTF-8 text is on a terminal, for the lines that must fit it (the progress bar,
// the board, the summary's columns): one column a character, whatever its bytes. The
// console's texts hold no wide (East Asian) or combining characters.
#include <cstddef>
#include <string>

namespace ctflash {

// The columns `text` takes.
std::size_t Columns(const std::string& text);

// The start of `text` that fits `width` columns, never cut inside a character.
std::string FitToColumns(const std::string& text, int width);

}  // namespace ctflash

#pragma once
// What the console asks of the terminal it draws its progress bar on; one implementation
// per system (cli/posix/, cli/win32/).
#include <chrono>

namespace ctflash {

// Redrawing on every block would spend more on the terminal than on the line.
inline constexpr auto ProgressRedrawPeriod = std::chrono::milliseconds(100);

// The widest progress line for a terminal `columns` wide (0: not known, taken as 80). Three
// columns stay free: the terminal echoes Ctrl-C as "^C" after the line, and a wrap there would
// leave the line behind on the one above once it is erased.
inline int ProgressLineLimit(int columns) { return (columns > 0 ? columns : 80) - 3; }

// True when stderr is a terminal that takes the redraw sequences: only then is a progress bar
// (or a board) drawn.
bool StderrIsTerminal();

// The width in columns of the terminal on stderr, asked afresh on every call so that a
// resized window is noticed at the next redraw; 0 when it cannot be told.
int TerminalColumns();

}  // namespace ctflash

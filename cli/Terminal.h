#pragma once
// What the console asks of the terminal it draws its progress bar on; one implementation
// per system (cli/posix/, cli/win32/).
namespace ctflash {

// True when stderr is a terminal: only then is a progress bar drawn.
bool StderrIsTerminal();

// The width in columns of the terminal on stderr, asked afresh on every call so that a
// resized window is noticed at the next redraw; 0 when it cannot be told.
int TerminalColumns();

}  // namespace ctflash

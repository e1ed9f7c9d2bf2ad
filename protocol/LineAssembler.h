#pragma once
// Gathers what the receiver prints after EOT into log lines. A line ends where CR is directly
// followed by LF; it is handed out filtered by StripNonPrintable, also when that leaves it
// empty. A lone CR or LF stays in the line (and the filter removes it).
//
// The receiver's own lines are short, but the line is outside input (a broken receiver, a
// server on the network): of a line, only its first MaxLineBytes raw bytes are kept, the
// rest up to its CR LF is dropped, and the line is handed out marked as cut. Memory stays
// bounded whatever comes; a line within the limit is handed out exactly as it came.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ctflash {

class LineAssembler {
  public:
    // Raw bytes (before the filter, CR LF not counted) a line keeps.
    static constexpr std::size_t MaxLineBytes = 4096;

    enum class Push {
        Pending,  // no line ended
        Line,     // a whole line is in `line`
        Cut,      // a line longer than MaxLineBytes ended; its kept part is in `line`
    };

    // Appends b. When b completed a line, that line is then in `line`.
    Push push(std::uint8_t b, std::string& line);

  private:
    std::string pending_;   // at most MaxLineBytes + 1: room for the CR after a full line
    bool cut_ = false;      // bytes of this line were dropped
    bool afterCr_ = false;  // the last byte pushed was CR
};

}  // namespace ctflash

#pragma once
// Gathers what the receiver prints after EOT into log lines. A line ends where CR is directly
// followed by LF; it is handed out filtered by StripNonPrintable, also when that leaves it
// empty. A lone CR or LF stays in the line (and the filter removes it). No length limit.
#include <cstdint>
#include <string>

namespace ctflash {

class LineAssembler {
  public:
    // Appends b. True when b completed a line, which is then in `line`.
    bool push(std::uint8_t b, std::string& line);

  private:
    std::string pending_;
};

}  // namespace ctflash

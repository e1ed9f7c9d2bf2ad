#include "protocol/LineAssembler.h"

#include "protocol/CRC.h"
#include "protocol/Upload.h"

namespace ctflash {

bool LineAssembler::push(std::uint8_t b, std::string& line) {
    pending_.push_back(static_cast<char>(b));
    const std::size_t n = pending_.size();
    if (n < 2 || static_cast<std::uint8_t>(pending_[n - 2]) != CR || b != LF) return false;
    pending_.resize(n - 2);
    StripNonPrintable(pending_);
    line.swap(pending_);
    pending_.clear();
    return true;
}

}  // namespace ctflash

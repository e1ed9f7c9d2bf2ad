#include "protocol/LineAssembler.h"

#include "protocol/CRC.h"
#include "protocol/Upload.h"

namespace ctflash {

LineAssembler::Push LineAssembler::push(std::uint8_t b, std::string& line) {
    const bool ends = afterCr_ && b == LF;
    afterCr_ = b == CR;
    if (!ends) {
        if (pending_.size() <= MaxLineBytes)
            pending_.push_back(static_cast<char>(b));
        else
            cut_ = true;
        return Push::Pending;
    }
    // Not cut, the buffer holds the whole line and its CR. Cut (at least MaxLineBytes + 2
    // bytes came, the CR among them), the line keeps its first MaxLineBytes.
    const bool cut = cut_;
    pending_.resize(cut ? MaxLineBytes : pending_.size() - 1);
    StripNonPrintable(pending_);
    line.swap(pending_);
    pending_.clear();
    cut_ = false;
    return cut ? Push::Cut : Push::Line;
}

}  // namespace ctflash

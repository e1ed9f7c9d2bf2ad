/*
 * Maps each upload result to the catalogue text that describes it, leaving the choice of language
 * to whoever looks the message up.
 */
#include "cli/PortResultWords.h"

namespace ctflash {

Message PortResultWords(run::UnitResult result) {
    using run::UnitResult;
    switch (result) {
        case UnitResult::Passed:
            return TextId::ResultCompleted;
        case UnitResult::Aborted:
            return TextId::ResultAborted;
        case UnitResult::Refused:
            return TextId::ResultRefused;
        case UnitResult::FlashTimeout:
            return TextId::ResultFlashTimeout;
        case UnitResult::PortGone:
            return TextId::ResultGone;
        case UnitResult::PortBusy:
            return TextId::ResultBusy;
        case UnitResult::PortNotOpened:
            return TextId::ResultNotOpened;
        // Shares the general failure text below with any value that has no case, so the function
        // returns a message on every path.
        case UnitResult::LineFailed:
            break;
    }
    return TextId::ResultFailed;
}

}  // namespace ctflash

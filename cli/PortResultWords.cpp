#include "cli/PortResultWords.h"

namespace ctflash {

Message PortResultWords(PortResult result) {
    switch (result) {
        case PortResult::Completed:
            return TextId::ResultCompleted;
        case PortResult::Aborted:
            return TextId::ResultAborted;
        case PortResult::Refused:
            return TextId::ResultRefused;
        case PortResult::FlashTimeout:
            return TextId::ResultFlashTimeout;
        case PortResult::Gone:
            return TextId::ResultGone;
        case PortResult::Busy:
            return TextId::ResultBusy;
        case PortResult::NotOpened:
            return TextId::ResultNotOpened;
        case PortResult::Failed:
            break;
    }
    return TextId::ResultFailed;
}

}  // namespace ctflash

/*
 * Builds the fixed English wording for port results, the summary's total and the messages of a
 * search over several ports.
 */
#include "cli/MultiPortWords.h"

namespace ctflash {

// The pointers are to string literals, so they stay valid for the whole run and nobody frees them.
const char* ResultWords(PortResult result) {
    switch (result) {
        case PortResult::Completed:
            return "completed";
        case PortResult::Aborted:
            return "aborted";
        case PortResult::Refused:
            return "refused by the receiver";
        case PortResult::FlashTimeout:
            return "flash write not confirmed (time-out)";
        case PortResult::Gone:
            return "port went away";
        case PortResult::Busy:
            return "busy (not opened)";
        case PortResult::NotOpened:
            return "did not open";
        case PortResult::Failed:
            // Leaves the switch for the shared last line, which also answers a value that matches
            // no case.
            break;
    }
    return "failed";
}

std::string SummaryTotal(std::size_t completed, std::size_t ports) {
    return std::to_string(completed) + " of " + std::to_string(ports) + " ports completed";
}

// `names` goes in as it comes; joining several ports into one string is up to the caller.
std::string AnyWaitingMessage(const std::string& names) {
    return "waiting for a receiver to ask on " + names + "; switch it on";
}

std::string AnySkippedMessage(const std::string& name, const std::string& reason) {
    return name + " skipped: " + reason;
}

std::string AnyFoundLine(const std::string& name) { return "Receiver found on " + name; }

}  // namespace ctflash

#pragma once
// What is wrong with the console's command line, in the user's words: the console shows
// message() in the chosen language; what() is its English text, for whoever reads a report.
#include <stdexcept>
#include <utility>

#include "text/Catalogue.h"
#include "text/Message.h"

namespace ctflash {

class UsageError : public std::invalid_argument {
public:
    explicit UsageError(Message message)
        : std::invalid_argument(Catalogue::English()(message)), message_(std::move(message)) {}
    const Message& message() const { return message_; }

private:
    Message message_;
};

}  // namespace ctflash

#pragma once
// Something to tell the user, not yet in words: a text's name and what fills its places,
// which may be free text (a file name, a number, an OS message) or further messages (a
// reason inside a sentence). Whoever shows it puts it in the user's language (Catalogue);
// nothing below decides anything by a message's words.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "text/TextId.h"

namespace ctflash {

struct Message {
    TextId id = TextId::Verbatim;
    std::string text;           // Verbatim: the free text itself
    std::vector<Message> args;  // what fills {1}, {2}...

    Message() = default;
    // Free text: shown as it is in every language.
    Message(std::string verbatim) : text(std::move(verbatim)) {}
    Message(const char* verbatim) : text(verbatim) {}
    Message(TextId name, std::initializer_list<Message> fill = {}) : id(name), args(fill) {}

    bool empty() const { return id == TextId::Verbatim && text.empty(); }
};

// "CAUSE; NOTE", or whichever of the two there is.
inline Message WithNote(const Message& cause, const Message& note) {
    if (note.empty()) return cause;
    if (cause.empty()) return note;
    return Message(TextId::CauseAndNote, {cause, note});
}

}  // namespace ctflash

#pragma once
// One language's words for every TextId, read from its file in text/lang/. The catalogues
// are made once and never change; any thread may use them.
#include <string>
#include <vector>

#include "text/Message.h"

namespace ctflash {

class Catalogue {
public:
    // The catalogue of `code` ("ru", "en", ...); English for a code that has no file.
    static const Catalogue& For(const std::string& code);
    static const Catalogue& Russian() { return For("ru"); }
    static const Catalogue& English() { return For("en"); }
    // The codes that have a file, sorted.
    static std::vector<std::string> Codes();

    const std::string& code() const { return code_; }

    // The message in words: its text with {1}, {2}... replaced by its args. A name this
    // language lacks falls back to English.
    std::string operator()(const Message& message) const;
    std::string operator()(TextId id, std::initializer_list<Message> args = {}) const {
        return (*this)(Message(id, args));
    }

    // The raw text of `id` as the file has it (the catalogue's test); empty when missing.
    const std::string& Raw(TextId id) const { return texts_[static_cast<std::size_t>(id)]; }

    // Reads a language file: `Name = text` lines, '#' comments, \n \r \\ escapes. Names it
    // does not know go to `unknown` (the test's check); the texts are filled by name.
    static Catalogue Parse(const std::string& code, const std::string& content,
                           std::vector<std::string>* unknown = nullptr);

private:
    std::string code_;
    std::vector<std::string> texts_;  // by TextId; empty: this language lacks it
};

}  // namespace ctflash

/*
 * Turns the embedded language files into tables of texts indexed by TextId, and renders messages
 * from them. The first lookup parses every file into one map keyed by code, which later lookups
 * share and never modify. Parse takes a name's position in TextIdNames as its TextId value; the
 * two agree because one macro list generates both.
 */
#include "text/Catalogue.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

#include "text/LanguageFiles.h"

namespace ctflash {

namespace {

// An unknown escape loses only its backslash, and a lone backslash at the end stays: `a\qb\` gives
// `aqb\`.
std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        const char c = s[++i];
        out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c);
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Dropping '\r' here lets a file with CRLF line ends parse like one with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Every catalogue the build carries, made on first use.
const std::map<std::string, Catalogue>& All() {
    // Initialisation of a local static runs once even if several threads arrive together, so no
    // lock is needed.
    static const std::map<std::string, Catalogue> all = [] {
        std::map<std::string, Catalogue> made;
        for (const LanguageFile& f : LanguageFiles())
            made.emplace(std::string(f.code),
                         Catalogue::Parse(std::string(f.code), std::string(f.content)));
        return made;
    }();
    return all;
}

}  // namespace

Catalogue Catalogue::Parse(const std::string& code, const std::string& content,
                           std::vector<std::string>* unknown) {
    Catalogue c;
    c.code_ = code;
    // Gives each id a slot, so indexing by TextId stays in range; a name the file omits leaves its
    // slot empty, which rendering treats as missing.
    c.texts_.resize(static_cast<std::size_t>(TextId::Count));
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        const std::string_view line = Trim(std::string_view(content).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            if (unknown) unknown->push_back(std::string(line));
            continue;
        }
        const std::string name(Trim(line.substr(0, eq)));
        const auto* names = std::begin(TextIdNames);
        const auto* found = std::find(names, std::end(TextIdNames), name);
        if (found == std::end(TextIdNames)) {
            if (unknown) unknown->push_back(name);
            continue;
        }
        // Trimming comes before unescaping, so a line break written as `\n` at the end of a text
        // survives. Only the first '=' splits the line, and a repeated name keeps its last text.
        c.texts_[static_cast<std::size_t>(found - names)] = Unescape(Trim(line.substr(eq + 1)));
    }
    return c;
}

const Catalogue& Catalogue::For(const std::string& code) {
    const auto& all = All();
    const auto it = all.find(code);
    if (it != all.end()) return it->second;
    return all.at("en");
}

std::vector<std::string> Catalogue::Codes() {
    std::vector<std::string> codes;
    for (const auto& [code, catalogue] : All()) codes.push_back(code);
    return codes;
}

std::string Catalogue::operator()(const Message& message) const {
    if (message.id == TextId::Verbatim) return message.text;
    const auto index = static_cast<std::size_t>(message.id);
    const std::string* text = &texts_[index];
    if (text->empty() && code_ != "en") text = &English().texts_[index];
    std::string out;
    for (std::size_t i = 0; i < text->size(); ++i) {
        const char c = (*text)[i];
        // {N}: the N-th arg (1-based, one digit); anything else stays as it is.
        if (c == '{' && i + 2 < text->size() && (*text)[i + 2] == '}' &&
            (*text)[i + 1] >= '1' && (*text)[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>((*text)[i + 1] - '1');
            // The arg is rendered by this same catalogue, and its output is not scanned again for
            // places. A place without an arg vanishes: "{1}: {2}" with the single arg "x" gives
            // "x: ".
            if (n < message.args.size()) out += (*this)(message.args[n]);
            i += 2;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace ctflash

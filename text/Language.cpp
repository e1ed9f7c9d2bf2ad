/*
 * Reduces a locale name to a language code and checks codes against the catalogues that exist.
 */
#include "text/Language.h"

#include <algorithm>

#include "text/Catalogue.h"

namespace ctflash {

std::string LanguageOfLocale(const std::string& locale) {
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
        return "ru";
    // "de_DE.UTF-8@euro" -> "de"
    return LanguageNamed(locale.substr(0, locale.find_first_of("_.@-"))).value_or("en");
}

std::optional<std::string> LanguageNamed(const std::string& name) {
    const auto codes = Catalogue::Codes();
    if (std::find(codes.begin(), codes.end(), name) != codes.end()) return name;
    return std::nullopt;
}

std::string KnownLanguages() {
    std::string codes;
    for (const std::string& code : Catalogue::Codes()) codes += (codes.empty() ? "" : ", ") + code;
    return codes;
}

}  // namespace ctflash

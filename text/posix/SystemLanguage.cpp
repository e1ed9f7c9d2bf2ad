/*
 * Picks the language from the first of three locale variables that is set and not empty.
 */
#include <cstdlib>

#include "text/Language.h"

namespace ctflash {

std::string SystemLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return LanguageOfLocale(value);
    }
    return LanguageOfLocale("");
}

}  // namespace ctflash

#include <windows.h>

#include "text/Language.h"

namespace ctflash {

// The user's interface language, as a locale name ("ru-RU", "de-DE"), read as POSIX reads
// LANG. A user who set LC_ALL or LANG (a Unix habit, or a script) gets that instead.
std::string SystemLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        char value[64];
        const DWORD n = ::GetEnvironmentVariableA(name, value, sizeof value);
        if (n > 0 && n < sizeof value) return LanguageOfLocale(value);
    }
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = L"";
    const LANGID ui = ::GetUserDefaultUILanguage();
    if (::LCIDToLocaleName(MAKELCID(ui, SORT_DEFAULT), locale, LOCALE_NAME_MAX_LENGTH, 0) <= 0)
        return "en";
    std::string name;
    for (const wchar_t* p = locale; *p; ++p) name.push_back(static_cast<char>(*p));
    // An interface language is always set: an unknown one is English, not the C locale.
    return name.empty() ? "en" : LanguageOfLocale(name);
}

}  // namespace ctflash

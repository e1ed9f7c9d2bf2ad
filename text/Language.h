#pragma once
// Which language the user reads: chosen once at start from the system, or named on the
// command line (--lang).
#include <optional>
#include <string>

namespace ctflash {

// The language a locale name asks for (the value of LC_ALL, LC_MESSAGES or LANG): unset, "C",
// "C.UTF-8", "POSIX" and every "ru..." give Russian, the texts these programs were first made
// with, so that existing scripts and logs keep matching; "de_DE.UTF-8" gives "de" where a
// catalogue for it exists; anything else English.
std::string LanguageOfLocale(const std::string& locale);

// The system's choice: on POSIX the first set one of LC_ALL, LC_MESSAGES, LANG; on Windows
// the user's interface language, read the same way.
std::string SystemLanguage();

// The code that --lang NAME names, if a catalogue has it ("ru", "en", ...).
std::optional<std::string> LanguageNamed(const std::string& name);

// The codes a catalogue exists for, as a list to show ("en, ru").
std::string KnownLanguages();

}  // namespace ctflash

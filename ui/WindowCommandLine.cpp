#include "ui/WindowCommandLine.h"

#include <optional>

#include "text/Language.h"

namespace ctflash {

namespace {

// The value of OPTION at args[i] ("OPTION VALUE" or "OPTION=VALUE"), with `i` moved past it;
// nullopt when args[i] is another argument. `ending` tells an OPTION with no value after it:
// it ends the line, or another option follows.
std::optional<std::string> ValueOf(const std::string& option,
                                   const std::vector<std::string>& args, std::size_t& i,
                                   bool& ending) {
    ending = false;
    if (args[i] == option) {
        ending = i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0;
        return ending ? std::string() : args[++i];
    }
    if (args[i].rfind(option + "=", 0) == 0) return args[i].substr(option.size() + 1);
    return std::nullopt;
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& args) {
    WindowCommandLine line;
    line.language = SystemLanguage();
    if (args.size() == 1 && args[0] == "--version") {
        line.version = true;
        return line;
    }
    // The language first, wherever it is named: what is wrong with the rest is said in it.
    bool ending = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto named = ValueOf("--lang", args, i, ending);
        if (!named || ending) continue;  // a --lang with no value names nothing
        const std::optional<std::string> known = LanguageNamed(*named);
        if (!known) {
            line.problem = {TextId::UsageUnknownLanguage, {*named, KnownLanguages()}};
            return line;
        }
        line.language = *known;
        line.languageNamed = true;
    }
    bool journalNamed = false;
    for (std::size_t i = 0; i < args.size() && line.problem.empty(); ++i) {
        if (ValueOf("--lang", args, i, ending)) continue;
        const auto file = ValueOf("--journal", args, i, ending);
        if (!file) continue;
        if (journalNamed)
            line.problem = {TextId::UsageOptionTwice, {"--journal"}};
        else if (file->empty())
            line.problem = {TextId::UsageOptionNeedsValue, {"--journal", "FILE"}};
        line.journal = *file;
        journalNamed = true;
    }
    // --station alone, or with its station file after it.
    for (std::size_t i = 0; i < args.size() && line.problem.empty(); ++i) {
        if (args[i] == "--station") {
            line.station = true;
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) line.stationFile = args[++i];
        } else if (args[i].rfind("--station=", 0) == 0) {
            line.station = true;
            line.stationFile = args[i].substr(10);
        }
    }
    return line;
}

}  // namespace ctflash

#pragma once
// The language files as the build embedded them (text/Embed.cmake): code and content.
#include <string_view>
#include <vector>

namespace ctflash {

struct LanguageFile {
    std::string_view code;     // the file's name: "ru", "en", ...
    std::string_view content;  // the file as it is
};

const std::vector<LanguageFile>& LanguageFiles();

}  // namespace ctflash

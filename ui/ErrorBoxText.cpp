/*
 * Works out the error box's title and text on plain byte strings, without a toolkit.
 */
#include "ui/ErrorBoxText.h"

#include <cctype>

namespace ctflash {

std::string ApplicationTitle(const std::string& programPath) {
    // Both separators count, so a Windows path is cut as well.
    const auto slash = programPath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    // The cast matters: tolower does not accept the negative values that bytes from 0x80 up can
    // have as char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

std::string ErrorBoxText(const std::string& message) {
    std::string text;
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Only a CR directly before LF is dropped; a lone CR stays.
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
        text += message[i];
    }
    // Compared as bytes: a UTF-8 letter (0x80 and up) comes after '.' as well.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace ctflash

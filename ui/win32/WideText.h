#pragma once
// The logic's texts are UTF-8; Windows's wide-character API takes UTF-16.
#include <string>

namespace ctflash {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
// A path as the C runtime's narrow file functions take it (the process's ANSI code page:
// UTF-8 under the programs' manifest, else the system's own).
std::string PathForRuntime(const std::wstring& path);
std::wstring PathFromRuntime(const std::string& path);

}  // namespace ctflash

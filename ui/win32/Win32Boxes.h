#pragma once
// The message boxes every native window shows: the error box, and the Yes/No question whose
// buttons say the catalogue's Yes and No. Both are titled with the program's name.
#include <windows.h>

#include <string>

#include "text/Catalogue.h"

namespace ctflash {

// ApplicationTitle of this program's file: "Ctflash".
std::string ProgramTitle();
// Yes and No, No the default; true for Yes.
bool AskYesNoBox(HWND owner, const Catalogue& texts, const std::string& question);
// The error box (ErrorBoxText of `message`), owned by `owner` (none: before any window).
void ErrorBox(HWND owner, const std::string& message);

}  // namespace ctflash

#pragma once
// The application's error box, for an error that leaves window creation.
#include <QString>
#include <string>

class QWidget;

namespace ctflash {

// The program file's name without its folder, cut at its first full stop, lower case but
// for its first letter: "/usr/bin/ctflash" gives "Ctflash".
QString ApplicationTitle(const QString& programPath);

// The message as the box shows it: CR LF as a line break, and a full stop added when its
// last character comes after "." in character code order.
QString ErrorBoxText(const std::string& message);

// Modal box with the stop icon and OK, titled with the application's title.
void ShowErrorBox(QWidget* parent, const std::string& message);

}  // namespace ctflash

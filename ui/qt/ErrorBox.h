#pragma once
// The application's error box on Qt: stop icon, OK, titled with the application's title.
#include <string>

class QWidget;

namespace ctflash {

void ShowErrorBox(QWidget* parent, const std::string& message);

}  // namespace ctflash

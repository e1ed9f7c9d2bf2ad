/*
 * Shows a modal message box titled from the program's own path and returns once the user has
 * dismissed it; `parent` may be null.
 */
#include "ui/qt/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/ErrorBoxText.h"

namespace ctflash {

void ShowErrorBox(QWidget* parent, const std::string& message) {
    const auto title = ApplicationTitle(QApplication::applicationFilePath().toStdString());
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                    QString::fromStdString(ErrorBoxText(message)), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

}  // namespace ctflash

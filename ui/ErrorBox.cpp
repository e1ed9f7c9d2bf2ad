/*
 * Turns an error message into a modal Qt box. The title comes from the running program's own path
 * and the text from the message, and both are ready before the box opens.
 */
#include "ui/ErrorBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace ctflash {

QString ApplicationTitle(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    name = name.section(QLatin1Char('.'), 0, 0).toLower();
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

QString ErrorBoxText(const std::string& message) {
    QString text = QString::fromStdString(message);
    // Tested before the CR LF replacement: a message ending in a line break gets no stop, as LF
    // sorts below '.'.
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

void ShowErrorBox(QWidget* parent, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(QApplication::applicationFilePath()),
                    ErrorBoxText(message), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

}  // namespace ctflash

#include "ui/qt/DialogFileChooser.h"

namespace ctflash {

namespace {

const QStringList UpdateFilesFilters{QStringLiteral("CT update files (*.upd)"),
                                     QStringLiteral("all files (*.*)")};

std::optional<std::string> Run(QFileDialog& dialog, const std::string& last) {
    dialog.selectNameFilter(UpdateFilesFilters.constFirst());
    if (!last.empty()) dialog.selectFile(QString::fromStdString(last));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace

DialogFileChooser::DialogFileChooser(QWidget* parent)
    : openDialog1_(parent), saveDialog1_(parent) {
    openDialog1_.setObjectName(QStringLiteral("OpenDialog1"));
    openDialog1_.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist; the upload reports a missing file by ending at once.
    openDialog1_.setFileMode(QFileDialog::AnyFile);
    openDialog1_.setNameFilters(UpdateFilesFilters);

    saveDialog1_.setObjectName(QStringLiteral("SaveDialog1"));
    saveDialog1_.setAcceptMode(QFileDialog::AcceptSave);
    saveDialog1_.setFileMode(QFileDialog::AnyFile);
    saveDialog1_.setNameFilters(UpdateFilesFilters);
    saveDialog1_.setDefaultSuffix(QStringLiteral("upd"));
    saveDialog1_.setOption(QFileDialog::DontConfirmOverwrite);
}

std::optional<std::string> DialogFileChooser::ChooseUploadFile(const std::string& last) {
    return Run(openDialog1_, last);
}

std::optional<std::string> DialogFileChooser::ChooseCaptureFile(const std::string& last) {
    return Run(saveDialog1_, last);
}

}  // namespace ctflash

#include "ui/qt/DialogFileChooser.h"

#include <QFileDialog>

namespace ctflash {

namespace {

// "*" and not "*.*": on Linux a file name need not have a dot.
const QStringList UpdateFilesFilters{QStringLiteral("CT update files (*.upd)"),
                                     QStringLiteral("all files (*)")};

std::optional<std::string> Run(QFileDialog& dialog, const std::string& last) {
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(UpdateFilesFilters);
    dialog.selectNameFilter(UpdateFilesFilters.constFirst());
    if (!last.empty()) dialog.selectFile(QString::fromStdString(last));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace

std::optional<std::string> DialogFileChooser::ChooseUploadFile(const std::string& last) {
    QFileDialog openDialog1(parent_);
    openDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    // A typed name need not exist; the upload reports a missing file itself.
    openDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    return Run(openDialog1, last);
}

std::optional<std::string> DialogFileChooser::ChooseCaptureFile(const std::string& last) {
    QFileDialog saveDialog1(parent_);
    saveDialog1.setObjectName(QStringLiteral("SaveDialog1"));
    saveDialog1.setAcceptMode(QFileDialog::AcceptSave);
    saveDialog1.setDefaultSuffix(QStringLiteral("upd"));
    saveDialog1.setOption(QFileDialog::DontConfirmOverwrite);
    return Run(saveDialog1, last);
}

}  // namespace ctflash

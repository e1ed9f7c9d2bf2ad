/*
 * Asks for an image file name through a QFileDialog. Each chooser sets its dialog's accept mode
 * and title, then hands it to Run, which adds the filters and the earlier name, blocks until the
 * user is done and turns the outcome into a name or nothing.
 */
#include "ui/qt/DialogFileChooser.h"

#include <QFileDialog>

namespace ctflash {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::optional<std::string> Run(QFileDialog& dialog, const Catalogue& texts,
                               const std::string& last) {
    // "*" and not "*.*": on Linux a file name need not have a dot.
    const QStringList filters{Q(texts(TextId::FilterImages)) + QStringLiteral(" (*.upd)"),
                              Q(texts(TextId::FilterAll)) + QStringLiteral(" (*)")};
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.constFirst());
    // With no earlier name the dialog opens with nothing preselected.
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
    openDialog1.setWindowTitle(Q(texts_(TextId::DialogOpenTitle)));
    return Run(openDialog1, texts_, last);
}

std::optional<std::string> DialogFileChooser::ChooseCaptureFile(const std::string& last) {
    QFileDialog saveDialog1(parent_);
    saveDialog1.setObjectName(QStringLiteral("SaveDialog1"));
    saveDialog1.setAcceptMode(QFileDialog::AcceptSave);
    // Added only to a name typed without a suffix: "dump" comes back as "dump.upd", "dump.bin" as
    // it is.
    saveDialog1.setDefaultSuffix(QStringLiteral("upd"));
    // The name of an existing file is returned without a question, so the caller must expect one.
    saveDialog1.setOption(QFileDialog::DontConfirmOverwrite);
    saveDialog1.setWindowTitle(Q(texts_(TextId::DialogSaveTitle)));
    return Run(saveDialog1, texts_, last);
}

}  // namespace ctflash

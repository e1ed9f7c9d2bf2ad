#pragma once
// The window's file dialogs: OpenDialog1 for the image to send and SaveDialog1 for the
// captured image. Both offer "CT update files (*.upd)" first and open with the last name.
#include <QFileDialog>

#include "ui/qt/FileChooser.h"

namespace ctflash {

class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* parent);

    std::optional<std::string> ChooseUploadFile(const std::string& last) override;
    std::optional<std::string> ChooseCaptureFile(const std::string& last) override;

    QFileDialog* OpenDialog1() { return &openDialog1_; }
    QFileDialog* SaveDialog1() { return &saveDialog1_; }

private:
    QFileDialog openDialog1_;
    QFileDialog saveDialog1_;
};

}  // namespace ctflash

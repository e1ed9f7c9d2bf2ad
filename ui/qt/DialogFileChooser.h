#pragma once
// The window's file dialogs: OpenDialog1 for the image to send and SaveDialog1 for the
// captured image. Both offer the update images (*.upd) first and open with the name chosen
// last. Each showing is a fresh dialog, so a name typed and then cancelled does not come
// back the next time.
#include <QWidget>

#include "text/Catalogue.h"
#include "ui/qt/FileChooser.h"

namespace ctflash {

class DialogFileChooser : public FileChooser {
public:
    DialogFileChooser(QWidget* parent, const Catalogue& texts) : parent_(parent), texts_(texts) {}

    std::optional<std::string> ChooseUploadFile(const std::string& last) override;
    std::optional<std::string> ChooseCaptureFile(const std::string& last) override;

private:
    QWidget* parent_;
    const Catalogue& texts_;
};

}  // namespace ctflash

#pragma once
// How the Qt window asks the user for an image file. The window's own chooser shows the file
// dialogs; a test puts a scripted one in its place.
#include <optional>
#include <string>

namespace ctflash {

class FileChooser {
public:
    virtual ~FileChooser() = default;

    // The image to send. `last` is the name chosen last, the one the dialog opens with.
    // Empty when the user cancelled.
    virtual std::optional<std::string> ChooseUploadFile(const std::string& last) = 0;
    // The file to capture into; as above.
    virtual std::optional<std::string> ChooseCaptureFile(const std::string& last) = 0;
};

}  // namespace ctflash

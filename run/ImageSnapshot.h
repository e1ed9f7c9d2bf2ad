#pragma once
// The image every port of a run on several ports is sent: one private copy taken right
// after the image was checked, so that all receivers get the same, checked bytes even if the
// file is replaced while they are being written (1 MiB takes a minute and a half at 115200
// baud). Removed again when this object goes.
#include <string>

#include "protocol/ImageCheck.h"
#include "text/Message.h"

namespace ctflash {

class ImageSnapshot {
public:
    ImageSnapshot() = default;
    ~ImageSnapshot();
    ImageSnapshot(const ImageSnapshot&) = delete;
    ImageSnapshot& operator=(const ImageSnapshot&) = delete;

    // Copies `image`, whose check gave `checked`. False with `problem` when the copy cannot
    // be made or does not match that check (the file changed in between).
    bool Take(const std::string& image, const ImageCheck& checked, Message& problem);

    // The copy's path, for the exchanges' UploadFileName.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace ctflash

#pragma once
// The image a run sends, checked and pinned: whether it may be sent (it must be readable and
// agree with its header, unless forced), then one private copy taken right after the check
// with its SHA-256, so that the bytes sent, and the digest recorded, are those checked.
#include <string>

#include "protocol/ImageCheck.h"
#include "run/ImageSnapshot.h"
#include "run/RunUnit.h"
#include "text/Message.h"

namespace ctflash::run {

struct ImageApproval {
    ImageCheck check;
    bool mayBeSent = false;
    Message refusal;  // why not, when it may not be sent
    Message warning;  // said before a forced image is sent
};

// `refused` words the refusal of an image that fails the check: a station has no --force to
// point to.
ImageApproval ApproveImage(const std::string& image, bool force,
                           TextId refused = TextId::ImageRefused);

class PinnedImage {
public:
    // Copies `image`, whose check gave `checked`, and hashes the copy. False with `problem`.
    bool Take(const std::string& image, const ImageCheck& checked, Message& problem);
    // A write of the copy, named as the user named the image.
    const UnitJob& job() const { return job_; }

private:
    ImageSnapshot snapshot_;
    UnitJob job_;
};

}  // namespace ctflash::run

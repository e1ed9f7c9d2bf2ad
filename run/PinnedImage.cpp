/*
 * Decides whether an image may be sent, then fixes what is sent: Take copies it through
 * `snapshot_`, hashes the copy and fills a write job that points to the copy.
 */
#include "run/PinnedImage.h"

#include "run/Sha256.h"

namespace ctflash::run {

ImageApproval ApproveImage(const std::string& image, bool force, TextId refused) {
    ImageApproval a;
    a.check = CheckImage(image);
    // Tested before `force`, which therefore can't let an unreadable image through.
    if (!a.check.readable) {
        a.refusal = a.check.problem;
    } else if (a.check.agrees) {
        a.mayBeSent = true;
    } else if (!force) {
        a.refusal = {refused, {a.check.problem}};
    } else {
        a.mayBeSent = true;
        a.warning = {TextId::ImageSentAnyway, {a.check.problem}};
    }
    return a;
}

bool PinnedImage::Take(const std::string& image, const ImageCheck& checked, Message& problem) {
    if (!snapshot_.Take(image, checked, problem)) return false;
    const FileDigest digest = Sha256OfFile(snapshot_.Path());
    // An empty digest means hashing failed; `job_` is still unchanged then.
    if (digest.hex.empty()) {
        problem = digest.problem;
        return false;
    }
    job_.direction = Direction::Write;
    job_.uploadFile = snapshot_.Path();
    job_.image = image;
    job_.imageSize = checked.size;
    job_.imageSha256 = digest.hex;
    return true;
}

}  // namespace ctflash::run

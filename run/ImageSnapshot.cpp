/*
 * Copies an image into the temp folder under a random name and checks the copy against the earlier
 * result. Take stores the path as soon as the copy succeeds, so the destructor removes it even
 * when that comparison fails.
 */
#include "run/ImageSnapshot.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "protocol/FailureText.h"

namespace ctflash {

ImageSnapshot::~ImageSnapshot() {
    std::error_code ec;
    // The error_code form of remove does not throw when the file cannot be deleted.
    if (!path_.empty()) std::filesystem::remove(path_, ec);
}

bool ImageSnapshot::Take(const std::string& image, const ImageCheck& checked,
                         Message& problem) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec);
    if (ec) {
        problem = {TextId::SnapshotNoTempFolder, {SystemReason(ec)}};
        return false;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path copy = dir / ("ctflash-image-" + std::to_string(random()) + ".upd");
        // Fails when the name is taken: never overwrites anything.
        if (fs::copy_file(image, copy, fs::copy_options::none, ec)) {
            path_ = copy.string();
            break;
        }
        // Only a taken name is worth another random number; any other error ends the tries and
        // stays in ec for the message.
        if (ec != std::errc::file_exists) break;
    }
    if (path_.empty()) {
        problem = {TextId::SnapshotCannotCopy, {image, SystemReason(ec)}};
        return false;
    }
    const ImageCheck copied = CheckImage(path_);
    if (!copied.readable || copied.size != checked.size ||
        copied.hasStatedLength != checked.hasStatedLength ||
        copied.statedLength != checked.statedLength) {
        problem = TextId::ImageChanged;
        return false;
    }
    return true;
}

}  // namespace ctflash

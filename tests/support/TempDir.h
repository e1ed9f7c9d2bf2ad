#pragma once
// A scratch folder in the system's temporary folder (/tmp unless TMPDIR says otherwise; the
// user's temporary folder on Windows), removed with everything in it when the test is done.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ctflash::test {

class TempDir {
public:
    TempDir() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        // A new name each try: create_directory says false when the folder is there already,
        // so two tests never share one.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path candidate = base / ("ctflash-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = std::move(candidate);
                return;
            }
        }
        throw std::runtime_error("no new scratch folder in " + base.string());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace ctflash::test

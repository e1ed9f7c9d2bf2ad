#pragma once
// A scratch folder in the system's temporary folder, for the tests of every system; removed
// with everything in it when the test is done.
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace ctflash::test {

class Scratch {
  public:
    Scratch() {
        std::random_device random;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("ctflash-run-" + std::to_string(stamp) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace ctflash::test

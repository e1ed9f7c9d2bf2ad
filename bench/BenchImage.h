#pragma once
// Images for the benchmark's runs: made by ctflash-sim, compared whole.
#include <cstddef>
#include <string>

#include "bench/Child.h"
#include "tests/support/Files.h"

namespace ctflash::bench {

// WORK/image-SIZE.upd, made by `ctflash-sim mkimage`; its path.
inline std::string MakeImage(const std::string& sim, const std::string& work, std::size_t size) {
    const std::string path = work + "/image-" + std::to_string(size) + ".upd";
    Child mk({sim, "mkimage", path, std::to_string(size)}, -1, -1, false);
    mk.wait(60000);
    return path;
}

// The file's bytes (empty when it cannot be read).
using test::FileText;

}  // namespace ctflash::bench

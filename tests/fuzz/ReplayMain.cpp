// Runs the fuzz target once over each file named (or each file in each folder named): the
// stored corpus keeps the paths the fuzzer found exercised in every ordinary build. A path
// that is missing or unreadable, or a folder without inputs, fails the run: a mistyped corpus
// path must not pass as one empty input.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

static bool RunFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", p.string().c_str());
        return false;
    }
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(f), {});
    if (f.bad()) {
        std::fprintf(stderr, "cannot read %s\n", p.string().c_str());
        return false;
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

int main(int argc, char** argv) {
    std::size_t runs = 0;
    bool ok = argc > 1;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::size_t inFolder = 0;
            for (const auto& e : fs::directory_iterator(arg)) {
                if (!e.is_regular_file()) continue;
                ok = RunFile(e.path()) && ok;
                ++inFolder;
            }
            if (inFolder == 0) {
                std::fprintf(stderr, "no inputs in the folder %s\n", argv[i]);
                ok = false;
            }
            runs += inFolder;
        } else if (fs::is_regular_file(arg, ec)) {
            ok = RunFile(arg) && ok;
            ++runs;
        } else {
            std::fprintf(stderr, "no such input file or folder: %s\n", argv[i]);
            ok = false;
        }
    }
    std::printf("replayed %zu inputs\n", runs);
    return ok ? 0 : 1;
}

#pragma once
// ctflash-sim as a real peer beside a test: started with its arguments, its first stdout line
// is the pseudo-terminal to open. The suite that includes this defines CTFLASH_SIM, the path
// of the build's ctflash-sim.
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Process.h"

namespace ctflash::test {

struct SimPeer {
    explicit SimPeer(std::vector<std::string> args)
        : process(WithProgram(std::move(args))), path(process.readLine(5000)) {
        if (path.empty()) throw std::runtime_error("ctflash-sim printed no device path");
    }
    static std::vector<std::string> WithProgram(std::vector<std::string> args) {
        args.insert(args.begin(), CTFLASH_SIM);
        return args;
    }
    Process process;
    std::string path;
};

// `ctflash-sim mkimage FILE SIZE --seed SEED`; throws when it fails, so a test stops there.
inline void SimMakeImage(const std::string& file, std::size_t size, unsigned seed = 1) {
    Process mk({CTFLASH_SIM, "mkimage", file, std::to_string(size), "--seed",
                std::to_string(seed)});
    if (mk.wait(10000) != 0) throw std::runtime_error("ctflash-sim mkimage failed for " + file);
}

}  // namespace ctflash::test

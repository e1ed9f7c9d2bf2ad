#pragma once
// Makes the standard streams carry the same bytes on every system: the log lines are UTF-8
// with LF endings. Made once, before anything is written; what it changed in the console
// (which outlives the program) is put back when it goes.
#include <memory>

namespace ctflash {

class ConsoleSetup {
public:
    ConsoleSetup();
    ~ConsoleSetup();
    ConsoleSetup(const ConsoleSetup&) = delete;
    ConsoleSetup& operator=(const ConsoleSetup&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace ctflash

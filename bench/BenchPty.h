#pragma once
// A raw pseudo-terminal: the master stays with the benchmark, a program under test opens
// the slave path as it would open a serial port.
#include <string>

namespace ctflash::bench {

class BenchPty {
  public:
    BenchPty();
    ~BenchPty();
    BenchPty(const BenchPty&) = delete;
    BenchPty& operator=(const BenchPty&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    // A descriptor of the slave, opened raw, for a child's stdin/stdout (sx, rx).
    int openSlave() const;

  private:
    int master_ = -1;
    int keep_ = -1;  // our own slave descriptor: the master never sees a hang-up in between
    std::string slavePath_;
};

// Opens a tty path raw (a peer's slave that the benchmark relays to).
int OpenRawTty(const std::string& path);

}  // namespace ctflash::bench

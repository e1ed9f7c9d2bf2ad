#pragma once
// The far end of the line for the soak: plays the receiver's loader (for an upload) or
// another sender (for a capture) on a pty master, and spoils the exchange with one fault
// drawn from a seeded random source. Every wait has a deadline, so a peer never hangs.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "PtyPair.h"

namespace ctflash::soak {

enum class Fault {
    None,
    FlipBit,        // a bit of one block (or of one answer) flipped on the line
    DropByte,       // one byte of a block lost on the line
    Pause,          // the line goes quiet for 600..900 ms inside a block or before an answer
    NakBurst,       // a burst of NAKs, or of corrupted copies, for one block
    WrongNumber,    // a block that carries a wrong number
    CloseMidBlock,  // the far end goes away in the middle of a block
    EarlyEot,       // the sender ends with EOT before the image is complete
};
inline constexpr int FaultKinds = 8;
const char* FaultName(Fault f);

struct FaultPlan {
    Fault fault = Fault::None;
    std::uint32_t block = 1;   // 1-based block the fault hits
    std::uint32_t amount = 1;  // burst length, flipped bit, pause ms ... as the fault needs
    static FaultPlan Draw(std::mt19937& rng, std::uint32_t blocks);
};

class FaultyPeer {
  public:
    // Holds a slave descriptor of its own for its life: without one the master reports a
    // hang-up until the tool has opened the port, and every wait would end at once.
    FaultyPeer(test::PtyPair& line, FaultPlan plan);
    ~FaultyPeer();
    FaultyPeer(const FaultyPeer&) = delete;
    FaultyPeer& operator=(const FaultyPeer&) = delete;

    // The receiver's loader for an upload. Returns the data it stored (SUB fill included).
    // The peer closes its end itself only for CloseMidBlock (closed() says so).
    std::vector<std::uint8_t> receive();
    // Another sender for a capture: sends `image`, then answers the flash-progress codes.
    void send(const std::vector<std::uint8_t>& image);

    bool closed() const { return line_.master() < 0; }

  private:
    bool readExact(std::uint8_t* p, std::size_t n, int gapMs);
    int readByte(int timeoutMs);
    void drainQuiet(int quietMs);
    void put(const std::uint8_t* p, std::size_t n);
    void put(std::uint8_t b) { put(&b, 1); }
    void close();

    int fd() const { return line_.master(); }

    test::PtyPair& line_;
    FaultPlan plan_;
    int keep_ = -1;
};

}  // namespace ctflash::soak

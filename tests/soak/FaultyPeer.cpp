/*
 * Plays the far end of a block transfer over a pseudo-terminal, as the receiver in receive() or
 * the sender in send(), and disturbs it as a FaultPlan says. A plan is drawn first and handed to
 * the constructor; one of the two roles then runs the whole exchange, from the first "C" to the
 * end byte. Both are built on put(), readByte() and readExact(), whose waits are all limited, so a
 * silent or stuck partner ends the run instead of hanging it.
 */
#include "FaultyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "protocol/CRC.h"

namespace ctflash::soak {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::uint8_t CAN = 0x18;

// Never negative, because poll takes a negative time-out as no limit at all.
int MsLeft(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void Sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Builds block index, counted from 1, which must lie within the image or n would underflow. The
// buffer starts out full of SUB, so a short last block is already padded: of 2500 bytes, block 3
// copies 452 from offset 2048 and keeps 572 SUB. The number byte wraps, so block 256 goes out as
// 0.
std::vector<std::uint8_t> Frame(const std::vector<std::uint8_t>& image, std::uint32_t index) {
    std::vector<std::uint8_t> f(BlockSize, SUB);
    f[0] = STX;
    f[1] = static_cast<std::uint8_t>(index);
    f[2] = static_cast<std::uint8_t>(255 - f[1]);
    const std::size_t from = (index - 1) * BlockDataSize;
    const std::size_t n = std::min(BlockDataSize, image.size() - from);
    std::memcpy(&f[3], image.data() + from, n);
    const std::uint16_t crc = Crc16(&f[3], BlockDataSize);
    f[1027] = static_cast<std::uint8_t>(crc >> 8);
    f[1028] = static_cast<std::uint8_t>(crc & 0xFF);
    return f;
}
}  // namespace

const char* FaultName(Fault f) {
    switch (f) {
        case Fault::None:
            return "none";
        case Fault::FlipBit:
            return "flipped bit";
        case Fault::DropByte:
            return "dropped byte";
        case Fault::Pause:
            return "pause";
        case Fault::NakBurst:
            return "NAK burst";
        case Fault::WrongNumber:
            return "wrong number";
        case Fault::CloseMidBlock:
            return "closed mid-block";
        case Fault::EarlyEot:
            return "early EOT";
    }
    return "?";
}

FaultPlan FaultPlan::Draw(std::mt19937& rng, std::uint32_t blocks) {
    FaultPlan p;
    // Relies on the Fault values running from 0 to FaultKinds - 1 without gaps.
    p.fault = static_cast<Fault>(std::uniform_int_distribution<int>(0, FaultKinds - 1)(rng));
    // An empty image has 0 blocks; the max keeps the range from turning into 1 to 0, which the
    // distribution does not allow.
    p.block = std::uniform_int_distribution<std::uint32_t>(1, std::max(1u, blocks))(rng);
    switch (p.fault) {
        case Fault::Pause:  // mostly over the 500 ms read time-out, sometimes just under it
            p.amount = std::uniform_int_distribution<std::uint32_t>(300, 900)(rng);
            break;
        case Fault::NakBurst:  // up to past the sender's ten tries
            p.amount = std::uniform_int_distribution<std::uint32_t>(1, 12)(rng);
            break;
        default:
            // A raw number that receive() and send() cut down with a modulo to a byte position, a
            // bit or an offset.
            p.amount = std::uniform_int_distribution<std::uint32_t>(0, 10000)(rng);
    }
    return p;
}

// Holds the slave open as well: on Linux the master reports a hang-up while nobody has the slave
// open, which would end reads before the other side has opened it.
FaultyPeer::FaultyPeer(test::PtyPair& line, FaultPlan plan) : line_(line), plan_(plan) {
    keep_ = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

FaultyPeer::~FaultyPeer() {
    if (keep_ >= 0) ::close(keep_);
}

void FaultyPeer::close() { line_.closeMaster(); }

// Returns 0 to 255, or -1 when no byte came, so a received 0x00 stays distinct from a failure.
int FaultyPeer::readByte(int timeoutMs) {
    std::uint8_t b;
    return readExact(&b, 1, timeoutMs) ? b : -1;
}

// gapMs limits each wait for more bytes, not the whole read, so a slow but steady line is
// accepted. On false, the bytes that did arrive are already in p.
bool FaultyPeer::readExact(std::uint8_t* p, std::size_t n, int gapMs) {
    std::size_t got = 0;
    while (got < n) {
        if (fd() < 0) return false;
        pollfd pf{fd(), POLLIN, 0};
        int r = ::poll(&pf, 1, gapMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(pf.revents & POLLIN)) return false;
        ssize_t k = ::read(fd(), p + got, n - got);
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (k <= 0) return false;
        got += static_cast<std::size_t>(k);
    }
    return true;
}

// Returns after quietMs of silence; the 3 s limit covers a partner that never stops sending.
void FaultyPeer::drainQuiet(int quietMs) {
    const auto end = Clock::now() + std::chrono::seconds(3);
    std::uint8_t buf[2048];
    while (MsLeft(end) > 0 && fd() >= 0) {
        pollfd pf{fd(), POLLIN, 0};
        if (::poll(&pf, 1, quietMs) <= 0 || !(pf.revents & POLLIN)) return;
        if (::read(fd(), buf, sizeof buf) <= 0) return;
    }
}

// Writes without blocking, so a partner that does not read can hold this side for about 3 s at
// most; after that the rest is dropped without notice. The descriptor stays non-blocking, which is
// why readExact has to accept EAGAIN.
void FaultyPeer::put(const std::uint8_t* p, std::size_t n) {
    const auto end = Clock::now() + std::chrono::seconds(3);
    std::size_t done = 0;
    ::fcntl(fd(), F_SETFL, ::fcntl(fd(), F_GETFL) | O_NONBLOCK);
    while (done < n && fd() >= 0 && MsLeft(end) > 0) {
        ssize_t k = ::write(fd(), p + done, n - done);
        if (k > 0) {
            done += static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd pf{fd(), POLLOUT, 0};
        ::poll(&pf, 1, 50);
    }
}

// Returns the stored blocks whole, padding included, and whatever was stored so far if the
// transfer breaks off. first always holds the byte that may open the next frame. EarlyEot changes
// nothing in this role.
std::vector<std::uint8_t> FaultyPeer::receive() {
    std::vector<std::uint8_t> data;
    const auto end = Clock::now() + std::chrono::seconds(60);
    std::uint8_t expected = 1;
    std::uint32_t arrivals = 0;
    std::uint32_t naksLeft = 0;
    bool fired = false;
    int first = -1;
    for (int tries = 0; tries < 30 && first < 0; ++tries) {
        put(CrcRequest);
        first = readByte(1000);
    }
    while (first >= 0 && MsLeft(end) > 0) {
        if (first == EOT) break;
        if (first != STX) {  // stray byte between blocks (echoed end byte, noise)
            first = readByte(2000);
            continue;
        }
        std::uint8_t f[BlockSize];
        f[0] = STX;
        ++arrivals;
        // Counts frames as they arrive, resends included, so plan_.block is not a block number
        // here. fired limits the hit to one frame.
        const bool hit = !fired && arrivals >= plan_.block;
        if (hit) fired = true;
        if (hit && plan_.fault == Fault::CloseMidBlock) {
            readExact(f + 1, BlockSize / 2, 1000);
            close();
            return data;
        }
        bool whole = readExact(f + 1, BlockSize - 1, 1000);
        if (hit && plan_.fault == Fault::DropByte && whole) {
            // The line lost one byte: what should be the block's last byte is the first of
            // whatever comes next, if anything comes.
            const std::size_t lost = 1 + plan_.amount % (BlockSize - 1);
            // lost lies between 1 and 1028, so the STX is never the lost byte. For an amount of
            // 10000 it is 749: the 279 bytes after it move down one place and f[1028] waits for a
            // new byte.
            std::memmove(f + lost, f + lost + 1, BlockSize - lost - 1);
            whole = readExact(f + BlockSize - 1, 1, 1000);
        }
        // An even amount damages the data, an odd one the answer further down: 5000 flips bit 0 of
        // f[907], 5001 flips bit 1 of the answer.
        if (hit && plan_.fault == Fault::FlipBit && plan_.amount % 2 == 0)
            f[3 + plan_.amount % BlockDataSize] ^=
                static_cast<std::uint8_t>(1u << (plan_.amount % 8));
        // This frame is counted too: an amount of 3 refuses it and the next two.
        if (hit && plan_.fault == Fault::NakBurst) naksLeft = plan_.amount;
        if (hit && plan_.fault == Fault::Pause) Sleep(plan_.amount);

        const std::uint16_t crc = Crc16(f + 3, BlockDataSize);
        const bool intact = whole && f[2] == static_cast<std::uint8_t>(255 - f[1]) &&
                            f[1027] == (crc >> 8) && f[1028] == (crc & 0xFF);
        std::uint8_t answer;
        // WrongNumber refuses one frame, even a good one. Nothing is stored and expected stays, so
        // the resend fits in again.
        if (!intact || naksLeft > 0 || (hit && plan_.fault == Fault::WrongNumber)) {
            if (naksLeft > 0) --naksLeft;
            drainQuiet(100);  // let the rest of a broken block pass before asking again
            answer = NAK;
        } else if (f[1] == expected) {
            data.insert(data.end(), f + 3, f + 3 + BlockDataSize);
            // Wraps from 255 to 0 just as the number byte in the frames does.
            ++expected;
            answer = ACK;
        } else if (f[1] == static_cast<std::uint8_t>(expected - 1)) {
            answer = ACK;  // a repeat of the block just stored
        } else {
            put(CAN);  // out of sequence: a loader gives up
            return data;
        }
        // The block is already stored by now, so if the sender repeats it, it is acknowledged as a
        // repeat and not stored twice.
        if (hit && plan_.fault == Fault::FlipBit && plan_.amount % 2 == 1)
            answer ^= static_cast<std::uint8_t>(1u << (plan_.amount % 8));
        put(answer);
        first = readByte(2000);
    }
    // Silence or the time limit ended the loop, so there is no flash write to report.
    if (first != EOT) return data;
    // The flash write: text lines with progress codes among them, then the end byte, which
    // must come back.
    static const std::uint8_t report[] = {ACK,  'F', 'l', 'a',  's',  'h',  0x80, 0x00,     '\r',
                                          '\n', 'o', 'k', 0x86, 0x00, '\r', '\n', FlashDone};
    put(report, sizeof report);
    for (int b = readByte(3000); b >= 0 && b != FlashDone; b = readByte(3000)) {
    }
    return data;
}

void FaultyPeer::send(const std::vector<std::uint8_t>& image) {
    int b = -1;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (b != CrcRequest && MsLeft(end) > 0) b = readByte(MsLeft(end));
    if (b != CrcRequest) return;
    // Rounds up: 2500 bytes make 3 blocks. An empty image makes none and goes straight to EOT.
    const std::uint32_t blocks = static_cast<std::uint32_t>((image.size() + 1023) / 1024);
    bool stopped = false;
    for (std::uint32_t i = 1; i <= blocks && !stopped; ++i) {
        const bool hit = i == plan_.block;
        // Leaves stopped false, so the EOT below goes out in place of this block.
        if (hit && plan_.fault == Fault::EarlyEot) break;
        for (std::uint32_t sending = 1;; ++sending) {
            // Built anew for each sending, so a fault put into the first one does not carry over
            // to the resend.
            std::vector<std::uint8_t> f = Frame(image, i);
            if (hit && sending == 1) {
                switch (plan_.fault) {
                    case Fault::FlipBit:
                        // Hits the data or the CRC, f[3] to f[1028], never the header.
                        f[3 + plan_.amount % (BlockSize - 3)] ^=
                            static_cast<std::uint8_t>(1u << (plan_.amount % 8));
                        break;
                    case Fault::DropByte:
                        f.erase(f.begin() + 1 + plan_.amount % (BlockSize - 1));
                        break;
                    case Fault::WrongNumber:
                        // Adds 1 to 255, so the number always changes, and the complement is made
                        // to match; only the sequence gives the fault away.
                        f[1] = static_cast<std::uint8_t>(f[1] + 1 + plan_.amount % 255);
                        f[2] = static_cast<std::uint8_t>(255 - f[1]);
                        break;
                    default:
                        break;
                }
            }
            // Spoils the CRC to provoke the NAKs. With an amount of 9 the tenth sending is good;
            // from 10 on, the limit of ten is reached first.
            if (hit && plan_.fault == Fault::NakBurst && sending <= plan_.amount) f[1028] ^= 0x55;
            if (hit && sending == 1 &&
                (plan_.fault == Fault::Pause || plan_.fault == Fault::CloseMidBlock)) {
                put(f.data(), f.size() / 2);
                if (plan_.fault == Fault::CloseMidBlock) {
                    close();
                    return;
                }
                Sleep(plan_.amount);
                put(f.data() + f.size() / 2, f.size() - f.size() / 2);
            } else {
                put(f.data(), f.size());
            }
            const int reply = readByte(1500);
            if (reply == ACK) break;
            // Only a NAK earns a resend; another byte, such as a CAN, ends the transfer too.
            if (reply != NAK || sending >= 10) {  // no answer, or too many tries: give up
                stopped = true;
                break;
            }
        }
    }
    // After giving up no EOT is sent. The answer to EOT is read off the line but not checked.
    if (!stopped) {
        put(EOT);
        readByte(1500);
    }
    // The capture's flash-progress codes, up to its end byte.
    const auto codesEnd = Clock::now() + std::chrono::seconds(8);
    for (b = readByte(2000); b >= 0 && b != FlashDone && MsLeft(codesEnd) > 0; b = readByte(2000)) {
    }
}

}  // namespace ctflash::soak

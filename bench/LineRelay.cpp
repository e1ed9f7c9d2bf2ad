/*
 * A thread polls both sides: fromA queues bytes for B and follows the block framing, fromB queues
 * bytes for A, and Flush writes the queues as far as the descriptors accept. The queues and the
 * frame counter belong to that thread; the recorded times are shared with the caller under a
 * mutex, and the flags and byte count are atomic. The destructor joins the thread but closes
 * neither descriptor, so the caller must keep both open until then.
 */
#include "bench/LineRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "protocol/BlockFrame.h"
#include "protocol/CRC.h"

namespace ctflash::bench {

namespace {
constexpr char FlashEnd = static_cast<char>(FlashDone);

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes what the descriptor takes now; false when it is gone.
bool Flush(int fd, std::string& pending) {
    while (!pending.empty()) {
        ssize_t n = ::write(fd, pending.data(), pending.size());
        if (n > 0) {
            pending.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means full, not gone: what is left stays queued for a later round.
        return n < 0 && errno == EAGAIN;
    }
    return true;
}
}  // namespace

LineRelay::LineRelay(int sideA, int sideB, bool feedFlashDone)
    : a_(sideA), b_(sideB), feedFlashDone_(feedFlashDone) {
    SetNonBlocking(a_);
    SetNonBlocking(b_);
    // Started in the body, when all members the thread uses are initialised.
    thread_ = std::thread([this] { run(); });
}

LineRelay::~LineRelay() {
    // The loop's poll lasts at most 10 ms, so the flag is soon seen and the join is short.
    stop_ = true;
    thread_.join();
}

std::optional<double> LineRelay::blocksToEot() const {
    std::lock_guard<std::mutex> lock(times_);
    if (!firstBlock_ || !eot_) return std::nullopt;
    return std::chrono::duration<double>(*eot_ - *firstBlock_).count();
}

std::vector<double> LineRelay::blockPhases() const {
    std::lock_guard<std::mutex> lock(times_);
    return phases_;
}

void LineRelay::fromA(const std::uint8_t* p, std::size_t n) {
    // One time for the whole read: a block start and an EOT that arrive together get the same
    // instant.
    const auto now = Clock::now();
    for (std::size_t i = 0; i < n; ++i) {
        // The count outlives the call, so a block split over several reads is still skipped to its
        // end.
        if (frameLeft_ > 0) {
            --frameLeft_;
            continue;
        }
        std::lock_guard<std::mutex> lock(times_);
        if (p[i] == STX || p[i] == SOH) {
            // For a 128-byte block this is 132: two number bytes, 128 of data and two of CRC. The
            // byte after them is taken as a control byte again.
            frameLeft_ = BlockDataLength(p[i]) + 4;  // number, complement, data, CRC
            if (!firstBlock_) firstBlock_ = now;
            if (!phaseStart_) phaseStart_ = now;
        } else if (p[i] == EOT && firstBlock_) {
            // A repeated EOT neither moves the first time nor adds a phase, as phaseStart_ is
            // empty until the next block begins.
            if (!eot_) eot_ = now;
            eotSeen_ = true;
            if (phaseStart_) {
                phases_.push_back(std::chrono::duration<double>(now - *phaseStart_).count());
                phaseStart_.reset();
            }
        }
    }
    toB_.append(reinterpret_cast<const char*>(p), n);
    bytesAtoB_ += n;
}

void LineRelay::fromB(const std::uint8_t* p, std::size_t n) {
    if (!released_) return;  // a receiver repeats "C"; only one may meet a ready sender
    toA_.append(reinterpret_cast<const char*>(p), n);
    // The end byte goes out once per relay, behind the first bytes B sends after EOT.
    if (!feedFlashDone_ || !eotSeen_ || flashDoneFed_) return;
    if (n > 0) {
        toA_.push_back(FlashEnd);
        flashDoneFed_ = true;
    }
}

void LineRelay::run() {
    bool aOpen = true, bOpen = true;
    std::uint8_t buf[8192];
    while (!stop_ && (aOpen || bOpen)) {
        pollfd p[2] = {{a_, 0, 0}, {b_, 0, 0}};
        // POLLOUT is asked for only with bytes queued; a writable descriptor would otherwise end
        // each poll at once and the loop would spin.
        if (aOpen) p[0].events = POLLIN | (toA_.empty() ? 0 : POLLOUT);
        if (bOpen) p[1].events = POLLIN | (toB_.empty() ? 0 : POLLOUT);
        // poll ignores a negative descriptor; a side that hung up would otherwise wake it every
        // time.
        if (!aOpen) p[0].fd = -1;
        if (!bOpen) p[1].fd = -1;
        if (::poll(p, 2, 10) < 0 && errno != EINTR) break;
        // Input is tested before hang-up, so bytes still waiting from a side that has closed are
        // read first.
        if (aOpen && (p[0].revents & POLLIN)) {
            ssize_t n = ::read(a_, buf, sizeof buf);
            if (n > 0)
                fromA(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno == EIO)
                aOpen = false;
        } else if (aOpen && (p[0].revents & (POLLHUP | POLLERR))) {
            aOpen = false;
        }
        if (bOpen && (p[1].revents & POLLIN)) {
            ssize_t n = ::read(b_, buf, sizeof buf);
            if (n > 0)
                fromB(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno == EIO)
                bOpen = false;
        } else if (bOpen && (p[1].revents & (POLLHUP | POLLERR))) {
            bOpen = false;
        }
        // Flushed in the same round as the reads, so bytes just received need not wait for another
        // poll.
        if (bOpen && !Flush(b_, toB_)) bOpen = false;
        if (aOpen && !Flush(a_, toA_)) aOpen = false;
    }
}

}  // namespace ctflash::bench

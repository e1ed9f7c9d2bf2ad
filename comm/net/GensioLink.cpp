/*
 * Runs one gensio connection on top of an event loop shared by the process. Callbacks, which may
 * run in any thread servicing that loop, change the link's state under its lock and wake its
 * waiter; the calling thread starts an operation, then services the loop until the state it waits
 * for appears or time runs out. Received bytes go through an inbox that pauses reading when full
 * and resumes it once enough is taken. Flags an operation waits on are set before the gensio call
 * that can change them, and gensio is called without the link's lock held.
 */
#include "comm/net/GensioLink.h"

#include <gensio/gensio.h>
#include <gensio/sergensio.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "comm/net/GensioCallGuard.h"

namespace ctflash::net {

// The header spells this type out because it only forward-declares gensio's structs; where
// gensiods is another type, Event would not match gensio's callback signature, and the build stops
// here.
static_assert(std::is_same_v<gensiods, unsigned long>, "the event callback's length type");

namespace {

// What a connection may hold for reads that have not come yet; beyond it the server is not
// read until a read takes some (it then waits, as a full driver queue would make it).
constexpr std::size_t InboxLimit = 64 * 1024;

// Splits milliseconds into seconds and nanoseconds: 1500 gives 1 s and 500000000 ns. The remainder
// is at most 999, so the product fits 32 bits.
gensio_time GensioTime(int ms) {
    return gensio_time{ms / 1000, static_cast<std::int32_t>(ms % 1000) * 1000000};
}

// gensio's event loop for the whole process, made on first use and kept by gensio.
int SharedEventLoop(gensio_os_funcs*& os) {
    // The handler has to be in place before the loop exists, as a wake-up signal without one would
    // end the process.
    GensioCallGuard::PrepareWakeSignal();
    GensioCallGuard guard;
    return gensio_default_os_hnd(GensioWakeSignal, &os);
}

}  // namespace

// The connection goes first: closing it still waits on the waiter, and its callbacks wake it.
GensioLink::~GensioLink() {
    Close(Deadline(CloseTime));
    if (waiter_) gensio_os_funcs_free_waiter(os_, waiter_);
}

int GensioLink::Event(gensio* io, void* self, int event, int err, unsigned char* buf,
                      unsigned long* len, const char* const*) {
    auto& link = *static_cast<GensioLink*>(self);
    switch (event) {
        case GENSIO_EVENT_READ: {
            // No call into gensio under the link's lock: gensio may hold its own meanwhile.
            bool stopReading = true;
            {
                std::lock_guard lock(link.mutex_);
                // The first error is kept, since later ones tend to be consequences of it. Bytes
                // already in the inbox stay readable.
                if (err) {
                    // Closed by the server, reset, or any other end of the connection.
                    if (!link.goneErr_) link.goneErr_ = err;
                } else if (link.WaitingLocked() >= InboxLimit) {
                    *len = 0;
                    // A length of 0 tells gensio that nothing was taken, so it keeps the bytes for
                    // later. The limit is tested before adding, so the inbox can pass it by one
                    // buffer: with 65535 bytes waiting, a whole further buffer is still accepted.
                    link.readPaused_ = true;
                } else {
                    link.inbox_.insert(link.inbox_.end(), buf, buf + *len);
                    stopReading = false;
                }
            }
            if (stopReading) gensio_set_read_callback_enable(io, false);
            link.Wake();
            return 0;
        }
        case GENSIO_EVENT_WRITE_READY:
            // Switched off after one report, or it would fire again and again while the socket has
            // room. Write switches it on when it next needs it.
            gensio_set_write_callback_enable(io, false);
            link.Update([&link] { link.writeReady_ = true; });
            return 0;
        case GENSIO_EVENT_SER_FLUSH:
            link.Update([&link] { ++link.flushAnswers_; });
            return 0;
        default:
            // Modem and line state reports of an RFC 2217 server: nothing here needs them.
            return GE_NOTSUP;
    }
}

void GensioLink::Opened(gensio*, int err, void* self) {
    auto& link = *static_cast<GensioLink*>(self);
    // Both fields change under one lock, so Connect can't see the open finished with an old error.
    link.Update([&link, err] {
        link.opening_ = false;
        link.openErr_ = err;
    });
}

void GensioLink::Closed(gensio*, void* self) {
    auto& link = *static_cast<GensioLink*>(self);
    link.Update([&link] { link.closing_ = false; });
}

void GensioLink::Wake() {
    if (waiter_) gensio_os_funcs_wake(os_, waiter_);
}

void GensioLink::Update(const std::function<void()>& change) {
    {
        std::lock_guard lock(mutex_);
        change();
    }
    Wake();
}

// The condition is tested before the time, so one that already holds succeeds even when the limit
// has passed. A wake-up only means that something changed: each pass tests again and waits just
// for the time that remains.
bool GensioLink::Service(const Deadline& limit, const std::function<bool()>& done) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (done()) return true;
        }
        const int ms = limit.remainingMs();
        if (ms <= 0) return false;
        gensio_time timeout = GensioTime(ms);
        GensioCallGuard guard;
        // Services the loop until this link is woken or the time is up.
        gensio_os_funcs_wait(os_, waiter_, 1, &timeout);
    }
}

// The lambda also stops Service when the connection is gone, so Service's own result can't be
// returned; met tells whether the condition itself held. It is tested first, so data that came
// before the end still counts.
bool GensioLink::WaitUntil(const Deadline& limit, const std::function<bool()>& done) {
    bool met = false;
    Service(limit, [&] {
        met = done();
        return met || goneErr_ != 0;
    });
    return met;
}

int GensioLink::Connect(const std::string& target, bool rfc2217, const Deadline& limit) {
    Close(limit);
    {
        // The old connection is closed by now, so none of its callbacks should leave marks in the
        // state reset here.
        std::lock_guard lock(mutex_);
        goneErr_ = 0;
        inbox_.clear();
        head_ = 0;
        flushAnswers_ = 0;
        comPortAnswer_ = ComPortAnswer::None;
    }
    if (!os_) {
        if (const int err = SharedEventLoop(os_)) {
            os_ = nullptr;
            return err;
        }
        waiter_ = gensio_os_funcs_alloc_waiter(os_);
        if (!waiter_) return GE_NOMEM;
    }
    int err;
    {
        GensioCallGuard guard;
        if (rfc2217) {
            // TCP, the watch for the answer to the COM-PORT offer, telnet on top.
            gensio* tcp = nullptr;
            gensio* watch = nullptr;
            err = str_to_gensio(target.c_str(), os_, nullptr, nullptr, &tcp);
            if (!err) {
                const auto noted = [this](ComPortAnswer answer) {
                    Update([this, answer] { comPortAnswer_ = answer; });
                };
                err = WatchComPortAnswer(os_, tcp, noted, &watch);
                // Each failed step frees the topmost layer made so far: the plain TCP gensio while
                // the watch has not taken it, afterwards the watch, which owns it.
                if (err) gensio_free(tcp);
            }
            if (!err) {
                err = str_to_gensio_child(watch, "telnet(rfc2217)", os_, &GensioLink::Event, this,
                                          &io_);
                if (err) gensio_free(watch);
            }
        } else {
            err = str_to_gensio(target.c_str(), os_, &GensioLink::Event, this, &io_);
        }
        if (err) {
            io_ = nullptr;
            return err;
        }
        {
            std::lock_guard lock(mutex_);
            // Set before gensio_open, because another thread servicing the loop may run Opened
            // before that call returns.
            opening_ = true;
            openErr_ = 0;
        }
        err = gensio_open(io_, &GensioLink::Opened, this);
    }
    if (err) {
        Free();
        return err;
    }
    WaitUntil(limit, [this] { return !opening_; });
    bool stillOpening;
    int openErr;
    {
        std::lock_guard lock(mutex_);
        stillOpening = opening_;
        openErr = openErr_;
    }
    if (stillOpening) {
        // Closing stops the open; its own callback still comes first.
        Close(Deadline(CloseTime));
        return GE_TIMEDOUT;
    }
    if (openErr) {
        Free();
        return openErr;
    }
    // Received bytes are delivered to Event only once this is switched on.
    ResumeReading();
    return 0;
}

bool GensioLink::Gone() {
    std::lock_guard lock(mutex_);
    return goneErr_ != 0;
}

// Taking bytes moves head_ forward instead of shifting the inbox: with 100 bytes held, taking 40
// leaves head_ at 40 and 60 waiting. The used front is erased only when the inbox is empty or
// head_ passes the limit, which keeps small reads cheap.
std::size_t GensioLink::Take(std::uint8_t* out, std::size_t n) {
    std::size_t count;
    bool resume = false;
    {
        std::lock_guard lock(mutex_);
        count = std::min(n, WaitingLocked());
        if (count > 0) std::memcpy(out, inbox_.data() + head_, count);
        head_ += count;
        if (head_ == inbox_.size()) {
            inbox_.clear();
            head_ = 0;
        } else if (head_ > InboxLimit) {
            inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        // Reading resumes below half the limit, not just under it, so that it does not switch on
        // and off with every small read. From 65536 bytes, taking 30000 leaves 35536 and stays
        // paused; taking 40000 leaves 25536 and resumes.
        resume = ResumeLocked(WaitingLocked() < InboxLimit / 2);
    }
    if (resume) ResumeReading();
    return count;
}

bool GensioLink::WaitForData(const Deadline& limit) {
    return WaitUntil(limit, [this] { return WaitingLocked() > 0; });
}

std::string GensioLink::TakeText() {
    std::lock_guard lock(mutex_);
    std::string text(inbox_.begin() + static_cast<std::ptrdiff_t>(head_), inbox_.end());
    inbox_.clear();
    head_ = 0;
    return text;
}

void GensioLink::Drop() {
    if (io_) {
        // One pass of the loop: what already reached this machine goes too.
        gensio_time now{0, 0};
        GensioCallGuard guard;
        gensio_os_funcs_service(os_, &now);
    }
    bool resume;
    {
        // Cleared after the pass above, because that pass may itself have put bytes in the inbox.
        std::lock_guard lock(mutex_);
        inbox_.clear();
        head_ = 0;
        resume = ResumeLocked(true);
    }
    if (resume) ResumeReading();
}

bool GensioLink::ResumeLocked(bool room) {
    if (!readPaused_ || !io_ || !room) return false;
    // Clearing the flag here, under the lock, makes one caller responsible for switching reading
    // on.
    readPaused_ = false;
    return true;
}

void GensioLink::ResumeReading() {
    GensioCallGuard guard;
    gensio_set_read_callback_enable(io_, true);
}

// gensio may take only part of the data: if 300 of 1000 bytes go, the next round offers the 700
// from buf + 300. A short count with gone false means that the limit passed.
std::size_t GensioLink::Write(const std::uint8_t* buf, std::size_t n, const Deadline& limit,
                              bool& gone) {
    std::size_t count = 0;
    gone = Gone();
    while (!gone && count < n) {
        gensiods put = 0;
        int err;
        {
            GensioCallGuard guard;
            err = gensio_write(io_, &put, buf + count, n - count, nullptr);
        }
        if (err) {
            Update([this, err] {
                if (!goneErr_) goneErr_ = err;
            });
            gone = true;
            break;
        }
        count += put;
        if (count == n) break;
        // The socket is full: wait until it takes more; what comes meanwhile is read.
        {
            std::lock_guard lock(mutex_);
            // Cleared before the callback is enabled; the other way round, a report that came at
            // once would be wiped out and the wait would run to its limit.
            writeReady_ = false;
        }
        {
            GensioCallGuard guard;
            gensio_set_write_callback_enable(io_, true);
        }
        const bool ready = WaitUntil(limit, [this] { return writeReady_; });
        gone = Gone();
        if (!ready) {
            GensioCallGuard guard;
            gensio_set_write_callback_enable(io_, false);
            break;
        }
    }
    return count;
}

ComPortAnswer GensioLink::WaitForComPortAnswer(const Deadline& limit) {
    ComPortAnswer answer = ComPortAnswer::None;
    WaitUntil(limit, [this, &answer] {
        answer = comPortAnswer_;
        return answer != ComPortAnswer::None;
    });
    return answer;
}

bool GensioLink::FlushServer(const Deadline& limit) {
    sergensio* sio = Serial();
    if (!sio || Gone()) return false;
    unsigned before;
    {
        std::lock_guard lock(mutex_);
        // The count is read before the request goes out, so an answer that arrives before the wait
        // begins is still noticed. Testing for a difference also works when the counter wraps.
        before = flushAnswers_;
    }
    {
        GensioCallGuard guard;
        if (sergensio_flush(sio, SERGENSIO_FLUSH_RCV_XMIT_BUFFERS) != 0) return false;
    }
    return WaitUntil(limit, [this, before] { return flushAnswers_ != before; });
}

sergensio* GensioLink::Serial() const { return io_ ? gensio_to_sergensio(io_) : nullptr; }

bool GensioLink::Close(const Deadline& limit) {
    if (!io_) return false;
    int err;
    {
        std::lock_guard lock(mutex_);
        // Set before gensio_close, since Closed may run in another thread before that call
        // returns.
        closing_ = true;
    }
    {
        GensioCallGuard guard;
        err = gensio_close(io_, &GensioLink::Closed, this);
    }
    if (err) {
        // Not open (any more): nothing to wait for.
        std::lock_guard lock(mutex_);
        // With the flag cleared, the Service call below returns at its first test.
        closing_ = false;
    }
    // The wait must not end early because the connection is gone: WaitUntil stops at that.
    Service(limit, [this] { return !closing_; });
    Free();
    return true;
}

// The inbox and goneErr_ are left alone, so what the server sent and whether it hung up can still
// be asked after closing; Connect resets them. The lock is taken only after gensio_free, to keep
// gensio calls outside it.
void GensioLink::Free() {
    if (io_) {
        GensioCallGuard guard;
        gensio_free(io_);
        io_ = nullptr;
    }
    std::lock_guard lock(mutex_);
    opening_ = closing_ = writeReady_ = readPaused_ = false;
}

}  // namespace ctflash::net

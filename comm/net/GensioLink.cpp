#include "comm/net/GensioLink.h"

#include <gensio/gensio.h>
#include <gensio/gensio_unix.h>
#include <gensio/sergensio.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "comm/net/SigpipeGuard.h"

namespace ctflash::net {

static_assert(std::is_same_v<gensiods, unsigned long>, "the event callback's length type");

namespace {

// What a connection may hold for reads that have not come yet; beyond it the server is not
// read until a read takes some (it then waits, as a full driver queue would make it).
constexpr std::size_t InboxLimit = 64 * 1024;

gensio_time GensioTime(int ms) {
    return gensio_time{ms / 1000, static_cast<std::int32_t>(ms % 1000) * 1000000};
}

}  // namespace

GensioLink::~GensioLink() {
    Close(Deadline(std::chrono::milliseconds(1000)));
    Free();
}

int GensioLink::Event(gensio* io, void* self, int event, int err, unsigned char* buf,
                      unsigned long* len, const char* const*) {
    auto& link = *static_cast<GensioLink*>(self);
    switch (event) {
        case GENSIO_EVENT_READ:
            if (err) {
                // Closed by the server, reset, or any other end of the connection.
                if (!link.goneErr_) link.goneErr_ = err;
                gensio_set_read_callback_enable(io, false);
                return 0;
            }
            if (link.Waiting() >= InboxLimit) {
                *len = 0;
                link.readPaused_ = true;
                gensio_set_read_callback_enable(io, false);
                return 0;
            }
            link.inbox_.insert(link.inbox_.end(), buf, buf + *len);
            return 0;
        case GENSIO_EVENT_WRITE_READY:
            link.writeReady_ = true;
            gensio_set_write_callback_enable(io, false);
            return 0;
        case GENSIO_EVENT_SER_FLUSH:
            ++link.flushAnswers_;
            return 0;
        default:
            // Modem and line state reports of an RFC 2217 server: nothing here needs them.
            return GE_NOTSUP;
    }
}

void GensioLink::Opened(gensio*, int err, void* self) {
    auto& link = *static_cast<GensioLink*>(self);
    link.opening_ = false;
    link.openErr_ = err;
}

void GensioLink::Closed(gensio*, void* self) { static_cast<GensioLink*>(self)->closing_ = false; }

void GensioLink::Service(int ms) {
    gensio_time timeout = GensioTime(ms);
    SigpipeGuard guard;
    gensio_os_funcs_service(os_, &timeout);
}

bool GensioLink::ServiceUntil(const Deadline& limit, const std::function<bool()>& done) {
    while (!done() && !Gone()) {
        const int ms = limit.remainingMs();
        if (ms <= 0) break;
        Service(ms);
    }
    return done();
}

int GensioLink::Connect(const std::string& spec, const Deadline& limit) {
    Close(limit);
    Free();
    goneErr_ = 0;
    inbox_.clear();
    head_ = 0;
    // Without a wake-up signal: this handler only ever runs in one thread at a time.
    int err = gensio_unix_funcs_alloc(nullptr, 0, &os_);
    if (err) {
        os_ = nullptr;
        return err;
    }
    {
        SigpipeGuard guard;
        err = str_to_gensio(spec.c_str(), os_, &GensioLink::Event, this, &io_);
        if (err) {
            io_ = nullptr;
            return err;
        }
        opening_ = true;
        openErr_ = 0;
        err = gensio_open(io_, &GensioLink::Opened, this);
    }
    if (err) {
        opening_ = false;
        Free();
        return err;
    }
    ServiceUntil(limit, [this] { return !opening_; });
    if (opening_) {
        // The open's own callback still comes once the close has stopped it.
        Close(Deadline(std::chrono::milliseconds(1000)));
        Free();
        return GE_TIMEDOUT;
    }
    if (openErr_) {
        const int failed = openErr_;
        Free();
        return failed;
    }
    gensio_set_read_callback_enable(io_, true);
    return 0;
}

std::size_t GensioLink::Take(std::uint8_t* out, std::size_t n) {
    const std::size_t count = std::min(n, Waiting());
    std::memcpy(out, inbox_.data() + head_, count);
    head_ += count;
    if (head_ == inbox_.size()) {
        inbox_.clear();
        head_ = 0;
    } else if (head_ > InboxLimit) {
        inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    if (readPaused_ && io_ && Waiting() < InboxLimit / 2) {
        readPaused_ = false;
        gensio_set_read_callback_enable(io_, true);
    }
    return count;
}

std::string GensioLink::TakeText() {
    std::string text(inbox_.begin() + static_cast<std::ptrdiff_t>(head_), inbox_.end());
    inbox_.clear();
    head_ = 0;
    return text;
}

void GensioLink::Drop() {
    if (io_) Service(0);  // what already reached this machine goes too
    inbox_.clear();
    head_ = 0;
    if (readPaused_ && io_) {
        readPaused_ = false;
        gensio_set_read_callback_enable(io_, true);
    }
}

std::size_t GensioLink::Write(const std::uint8_t* buf, std::size_t n, const Deadline& limit,
                              bool& gone) {
    std::size_t count = 0;
    gone = Gone();
    while (!gone && count < n) {
        gensiods put = 0;
        int err;
        {
            SigpipeGuard guard;
            err = gensio_write(io_, &put, buf + count, n - count, nullptr);
        }
        if (err) {
            if (!goneErr_) goneErr_ = err;
            gone = true;
            break;
        }
        count += put;
        if (count == n) break;
        // The socket is full: wait until it takes more, reading what comes meanwhile.
        writeReady_ = false;
        gensio_set_write_callback_enable(io_, true);
        ServiceUntil(limit, [this] { return writeReady_; });
        gone = Gone();
        if (!writeReady_) {
            gensio_set_write_callback_enable(io_, false);
            break;
        }
    }
    return count;
}

bool GensioLink::FlushServer(const Deadline& limit) {
    sergensio* sio = Serial();
    if (!sio || Gone()) return false;
    const unsigned before = flushAnswers_;
    {
        SigpipeGuard guard;
        if (sergensio_flush(sio, SERGENSIO_FLUSH_RCV_XMIT_BUFFERS) != 0) return false;
    }
    return ServiceUntil(limit, [this, before] { return flushAnswers_ != before; });
}

sergensio* GensioLink::Serial() const { return io_ ? gensio_to_sergensio(io_) : nullptr; }

bool GensioLink::Close(const Deadline& limit) {
    if (!io_) return false;
    closing_ = true;
    int err;
    {
        SigpipeGuard guard;
        err = gensio_close(io_, &GensioLink::Closed, this);
    }
    if (err) closing_ = false;  // not open (any more): nothing to wait for
    while (closing_) {
        const int ms = limit.remainingMs();
        if (ms <= 0) break;
        Service(ms);
    }
    Free();
    return true;
}

void GensioLink::Free() {
    if (io_) {
        SigpipeGuard guard;
        gensio_free(io_);
        io_ = nullptr;
    }
    if (os_) {
        gensio_os_funcs_free(os_);
        os_ = nullptr;
    }
    opening_ = closing_ = writeReady_ = readPaused_ = false;
}

}  // namespace ctflash::net

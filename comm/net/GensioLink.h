#pragma once
// One client connection through gensio (a TCP connection, with telnet above it for RFC 2217).
// gensio has one event loop for the whole process (its own default OS handler; it must live
// as long as the process, so it is never freed), serviced by whichever threads wait in it:
// the events of this connection may be handled in any of them. So everything the events
// change here is guarded by a lock, and each change wakes this link's own waiter; a thread
// waits for its connection with a time limit, servicing the loop meanwhile. Nothing here
// waits without a time-out and no thread of its own exists.
//
// What the server sends is kept in an inbox until a read takes it; a connection that ends
// (the server closed it, a reset, a write that failed) is remembered as gone. One thread at a
// time uses a link (the port's owner while it opens or closes, the exchange's worker while it
// transfers).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm/Deadline.h"
#include "comm/net/ComPortWatch.h"

struct gensio;
struct gensio_os_funcs;
struct gensio_waiter;
struct sergensio;

namespace ctflash::net {

class GensioLink {
public:
    // Long enough for what was written last (the echoed end byte) to leave cleanly.
    static constexpr std::chrono::milliseconds CloseTime{1000};

    GensioLink() = default;
    ~GensioLink();
    GensioLink(const GensioLink&) = delete;
    GensioLink& operator=(const GensioLink&) = delete;

    // Connects by the gensio connection string `target` (a TCP connection) before `limit`,
    // with telnet and the COM-PORT option above it when `rfc2217`. 0 on success, else a gensio
    // error (GE_TIMEDOUT when the limit came first); the link is then closed again.
    int Connect(const std::string& target, bool rfc2217, const Deadline& limit);

    // Runs the event loop until `done` holds, the connection is gone or `limit` passes;
    // returns done(). `done` is called with the link's lock held.
    bool WaitUntil(const Deadline& limit, const std::function<bool()>& done);
    // Wakes a WaitUntil: for what an event changes outside the link (under its lock).
    void Wake();
    // Runs `change` under the link's lock, then wakes it.
    void Update(const std::function<void()>& change);

    // Waits until a received byte waits, the connection is gone or `limit` passes.
    bool WaitForData(const Deadline& limit);
    // Moves up to n received bytes to out; returns how many.
    std::size_t Take(std::uint8_t* out, std::size_t n);
    // What the server sent and no read took, as text (for a message), and forgotten.
    std::string TakeText();
    // Drops every received byte, also what reached this machine but was not taken in yet.
    void Drop();

    // Writes n bytes before `limit`. Returns the count written; `gone` when the connection
    // ended first (the count then tells how far it got).
    std::size_t Write(const std::uint8_t* buf, std::size_t n, const Deadline& limit, bool& gone);

    // Waits (until `limit`) for an RFC 2217 server's answer to the COM-PORT option that
    // connecting offered; what a server offers of its own is no answer. None when none came
    // in time or the connection ended first.
    ComPortAnswer WaitForComPortAnswer(const Deadline& limit);

    // Has an RFC 2217 server drop what it holds for the device both ways, and waits (until
    // `limit`) for its answer, which comes after whatever it sent before; false when none came.
    bool FlushServer(const Deadline& limit);

    bool IsOpen() const { return io_ != nullptr; }
    bool Gone();
    // The serial side of an RFC 2217 connection; null for raw TCP.
    sergensio* Serial() const;

    // Closes the connection, giving it `limit` to end cleanly (what was written still goes
    // out), and frees it. False when nothing was open.
    bool Close(const Deadline& limit);

private:
    static int Event(gensio* io, void* self, int event, int err, unsigned char* buf,
                     unsigned long* len, const char* const* aux);
    static void Opened(gensio* io, int err, void* self);
    static void Closed(gensio* io, void* self);
    std::size_t WaitingLocked() const { return inbox_.size() - head_; }
    // Runs the event loop until `done` holds (called under the lock) or `limit` passes.
    bool Service(const Deadline& limit, const std::function<bool()>& done);
    // Reading paused for a full inbox goes on once `room` holds (under the lock); true when
    // it is to be switched on again, which ResumeReading then does outside the lock.
    bool ResumeLocked(bool room);
    void ResumeReading();
    void Free();

    gensio_os_funcs* os_ = nullptr;
    gensio_waiter* waiter_ = nullptr;
    gensio* io_ = nullptr;
    std::mutex mutex_;  // guards everything below
    bool opening_ = false;
    int openErr_ = 0;
    bool closing_ = false;
    bool writeReady_ = false;
    bool readPaused_ = false;
    int goneErr_ = 0;
    unsigned flushAnswers_ = 0;
    ComPortAnswer comPortAnswer_ = ComPortAnswer::None;
    std::vector<std::uint8_t> inbox_;
    std::size_t head_ = 0;
};

}  // namespace ctflash::net

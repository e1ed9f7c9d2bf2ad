#pragma once
// The server's answer to the client's offer of the telnet COM-PORT option (RFC 2217), seen in
// the bytes as they come off the TCP connection, below gensio's telnet layer.
//
// gensio's telnet layer ends its wait for the negotiation at the first COM-PORT command of
// any kind, and no call tells whether the option is on. A server that offers the option itself
// (WILL, as pyserial's PortManager does) before it answers the client's offer (DO, a moment
// later) then looks like a server without it, and one that refused (DONT) looks the same as
// one whose answer is still on its way. The watch is a filter of our own between TCP and
// telnet: it passes every byte on unchanged and notes the answer, DO or DONT, once the telnet
// layer above has taken it (so that the option is on there when the answer is seen here).
#include <cstddef>
#include <cstdint>
#include <functional>

struct gensio;
struct gensio_os_funcs;

namespace ctflash::net {

enum class ComPortAnswer {
    None,  // no answer yet
    Do,    // the server takes line settings
    Dont,  // the server refused the option
};

// Finds the server's DO or DONT for the COM-PORT option in what the server sends, across any
// split of the stream; data bytes, other commands and subnegotiations are skipped.
class ComPortAnswerScanner {
  public:
    // Reads the next n bytes from the server; the answer once one came (it then stays).
    ComPortAnswer Feed(const std::uint8_t* bytes, std::size_t n);

  private:
    enum class State { Data, Iac, Command, Sub, SubIac };
    State state_ = State::Data;
    std::uint8_t command_ = 0;
    ComPortAnswer answer_ = ComPortAnswer::None;
};

// Puts the watch on top of `child` (a TCP gensio not yet open), which it then owns. `noted` is
// called once, in whichever thread handles the connection, with the answer when it came.
// 0 or a gensio error (the child is then still the caller's).
int WatchComPortAnswer(gensio_os_funcs* os, gensio* child, std::function<void(ComPortAnswer)> noted,
                       gensio** watch);

}  // namespace ctflash::net

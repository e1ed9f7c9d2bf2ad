#pragma once
// A telnet server of the test's own on 127.0.0.1 (tests/support/rfc2217_server.py, run by the
// system's /usr/bin/python3): pyserial's RFC 2217 PortManager in front of a device, which
// offers the COM-PORT option itself before it answers the client's offer; a telnet server that
// refuses the option; or one that takes the connection and never says a word.
#include <stdexcept>
#include <string>

#include "tests/support/Process.h"

#ifndef CTFLASH_RFC2217_SERVER
#define CTFLASH_RFC2217_SERVER "tests/support/rfc2217_server.py"
#endif

namespace ctflash::test {

class TelnetTestServer {
  public:
    enum class Kind { Pyserial, Refuses, Silent };

    // `device` is the pyserial server's device (a pty slave); the others take none.
    explicit TelnetTestServer(Kind kind, const std::string& device = {})
        : process_(Args(kind, device), /*mergeStderr=*/true) {
        const std::string port = process_.readLine(10000);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("the test server did not start: " + process_.output());
        name_ = "rfc2217://127.0.0.1:" + port;
    }

    const std::string& Name() const { return name_; }
    // The next line setting the pyserial server applied ("baud 115200", "datasize 8",
    // "parity N", "stopbits 1"), or "" when none came in time.
    std::string NextSetting(int timeoutMs = 2000) { return process_.readLine(timeoutMs); }
    std::string Output() const { return process_.output(); }

  private:
    static std::vector<std::string> Args(Kind kind, const std::string& device) {
        std::vector<std::string> args{"/usr/bin/python3", CTFLASH_RFC2217_SERVER};
        args.push_back(kind == Kind::Pyserial  ? "pyserial"
                       : kind == Kind::Refuses ? "refuses"
                                               : "silent");
        if (kind == Kind::Pyserial) args.push_back(device);
        return args;
    }

    Process process_;
    std::string name_;
};

}  // namespace ctflash::test

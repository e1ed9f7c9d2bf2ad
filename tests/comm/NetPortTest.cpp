// What only network ports do, against a real ser2net on 127.0.0.1: names that are no
// network port, a server that refuses a second client, the line settings an RFC 2217 server
// puts on its device, a server that stops mid-transfer; and RFC 2217 servers of the test's own
// told apart by how they answer the COM-PORT offer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <thread>

#include "comm/Port.h"
#include "tests/comm/PortTestSupport.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Ser2net.h"
#include "tests/support/TelnetTestServer.h"
#include "tests/support/TempDir.h"

namespace ctflash::test {
namespace {

using namespace std::chrono_literals;
constexpr std::uint32_t Baud = 115200;

TEST(NetPort, NamesThatAreNoNetworkPortFailAtTheNameStepAndSayTheForm) {
    const struct {
        std::string name;
        std::string step;
        std::string reason;
    } cases[] = {
        {"rfc2217://127.0.0.1", "name", "the name must have the form rfc2217://HOST:PORT"},
        {"socket://:4000", "name",
         "the name must have the form socket://HOST:PORT, with a host name or address"},
        {"socket://127.0.0.1:0", "name",
         "the TCP port in socket://HOST:PORT must be a number from 1 to 65535"},
        {"rfc2217://127.0.0.1:65536", "name",
         "the TCP port in rfc2217://HOST:PORT must be a number from 1 to 65535"},
        {"rfc2217://[::1:4000", "name",
         "the name must have the form rfc2217://HOST:PORT ([ADDRESS] for IPv6)"},
        {"telnet://127.0.0.1:4000", "name",
         "unknown kind of port 'telnet://'; known kinds: rfc2217://HOST:PORT, "
         "socket://HOST:PORT, or a serial device name"},
        {"rfc2217://ctflash-no-such-host.invalid:4000", "open",
         "unknown host 'ctflash-no-such-host.invalid'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Port port;
        EXPECT_FALSE(port.OpenPort(c.name, Baud));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.LastOpenFailure().step, c.step);
        EXPECT_EQ(English(port.LastOpenFailure().reason), c.reason);
        EXPECT_NE(port.LastOpenFailure().err, 0);
    }
}

TEST(NetPort, ASecondClientIsRefusedAsBusyAndTheFirstKeepsTheLine) {
    const struct {
        bool rfc2217;
        std::vector<std::string> reasons;  // how the refusal may read
    } cases[] = {
        // A telnet open may end before the server's words can be read, or just after.
        {true,
         {"busy (the server said: Port already in use)",
          "busy (the server closed the connection at once: another client holds the port, or "
          "its device did not open)"}},
        {false, {"busy (the server said: Port already in use)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rfc2217 ? "rfc2217" : "socket");
        TempDir dir;
        PtyPair pty;
        Ser2net server({{c.rfc2217, pty.slavePath(), "115200n81"}}, dir.path());
        Port first, second;
        ASSERT_TRUE(first.OpenPort(server.Name(0), Baud))
            << English(first.LastOpenFailure().reason);
        EXPECT_FALSE(second.OpenPort(server.Name(0), Baud));
        EXPECT_EQ(second.LastOpenFailure().err, EBUSY) << English(second.LastOpenFailure().reason);
        EXPECT_EQ(second.LastOpenFailure().step, "open");
        EXPECT_NE(
            std::find(c.reasons.begin(), c.reasons.end(), English(second.LastOpenFailure().reason)),
            c.reasons.end())
            << English(second.LastOpenFailure().reason);
        EXPECT_EQ(first.PortSendText("ok"), 2u);
        EXPECT_EQ(pty.read(3, 500), (std::vector<std::uint8_t>{'o', 'k'}));

        first.ClosePort();
        ASSERT_TRUE(second.OpenPort(server.Name(0), Baud))
            << English(second.LastOpenFailure().reason);
        pty.write("up");
        std::uint8_t buf[2] = {};
        EXPECT_EQ(Failure([&] { second.PortReceive(buf, 2); }), "none");
        EXPECT_EQ(std::string(buf, buf + 2), "up");
    }
}

// ser2net opens its device at 9600 baud with two stop bits; only RFC 2217 can make it 115200
// with one. (A pty keeps the rate and the stop bits it is given, but forces 8 data bits and no
// parity whatever it is asked, so those two cannot be seen here.)
TEST(NetPort, AnRfc2217ServerSetsItsDeviceTo115200_8N1AndARawOneLeavesItsOwnSettings) {
    const struct {
        bool rfc2217;
        speed_t speed;
        bool twoStopBits;
    } cases[] = {
        {true, B115200, false},
        {false, B9600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rfc2217 ? "rfc2217" : "socket");
        TempDir dir;
        PtyPair pty;
        Ser2net server({{c.rfc2217, pty.slavePath(), "9600n82"}}, dir.path());
        Port port;
        ASSERT_TRUE(port.OpenPort(server.Name(0), Baud)) << English(port.LastOpenFailure().reason);
        // The master reports the termios of its slave, which ser2net holds open now.
        termios t{};
        ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & PARENB, 0u);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
        // And data passes as set.
        EXPECT_EQ(port.PortSendText("x"), 1u);
        EXPECT_EQ(pty.read(2, 500), (std::vector<std::uint8_t>{'x'}));
    }
}

// ser2net drops what its device has not taken yet when the connection ends (its close
// flushes the device's output), so the connection outlives the last bytes written by a
// moment: a close right after a write waits that long; one after a quiet line does not.
TEST(NetPort, TheConnectionOutlivesTheLastBytesWrittenByAMoment) {
    for (const bool rfc2217 : {true, false}) {
        SCOPED_TRACE(rfc2217 ? "rfc2217" : "socket");
        TempDir dir;
        PtyPair pty;
        Ser2net server({{rfc2217, pty.slavePath(), "115200n81"}}, dir.path());
        for (const bool quietFirst : {false, true}) {
            SCOPED_TRACE(quietFirst ? "closed after a quiet line" : "closed right after a write");
            Port port;
            ASSERT_TRUE(port.OpenPort(server.Name(0), Baud))
                << English(port.LastOpenFailure().reason);
            EXPECT_EQ(port.PortSendText("\xA0"), 1u);
            if (quietFirst) std::this_thread::sleep_for(300ms);
            const double ms = ElapsedMs([&] { port.ClosePort(); });
            std::printf("[ measured ] close %s: %.0f ms\n",
                        quietFirst ? "after a quiet line" : "right after a write", ms);
            EXPECT_EQ(pty.read(1, 1000), (std::vector<std::uint8_t>{0xA0}));
            if (quietFirst) {
                EXPECT_LT(ms, 150);
            } else {
                EXPECT_GE(ms, 150);
                EXPECT_LT(ms, 1000);
            }
            // ser2net takes the next connection once it has closed the device.
            std::this_thread::sleep_for(200ms);
        }
    }
}

// The server itself goes (stopped, or killed): a read under way ends at once, and writes
// that follow fail as on a vanished device instead of ending the program by SIGPIPE.
TEST(NetPort, AServerThatStopsMidTransferIsAPortThatWentAway) {
    for (const bool rfc2217 : {true, false}) {
        for (const int sig : {SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(rfc2217 ? "rfc2217 " : "socket ") + strsignal(sig));
            TempDir dir;
            PtyPair pty;
            Ser2net server({{rfc2217, pty.slavePath(), "115200n81"}}, dir.path());
            Port port;
            ASSERT_TRUE(port.OpenPort(server.Name(0), Baud))
                << English(port.LastOpenFailure().reason);
            std::thread stopper([&] {
                std::this_thread::sleep_for(200ms);
                server.Stop(sig);
            });
            std::vector<std::uint8_t> buf(4000);
            std::string failure;
            const double ms =
                ElapsedMs([&] { failure = Failure([&] { port.PortReceive(buf.data(), 4000); }); });
            stopper.join();
            EXPECT_EQ(failure, "EAbort/Gone: Abort Async");
            EXPECT_GE(ms, 150);
            EXPECT_LT(ms, 1500);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Failure([&] { port.PortSendText("late"); }), "EAbort/Gone: Abort Async");
        }
    }
}

// Writes into a connection the server has closed, before any read has noticed: the first
// may still go out, the ones after it meet a reset socket. The program lives on.
TEST(NetPort, WritesIntoAConnectionTheServerClosedFailWithoutEndingTheProgram) {
    TempDir dir;
    PtyPair pty;
    Ser2net server({{false, pty.slavePath(), "115200n81"}}, dir.path());
    Port port;
    ASSERT_TRUE(port.OpenPort(server.Name(0), Baud)) << English(port.LastOpenFailure().reason);
    server.Stop(SIGKILL);
    std::this_thread::sleep_for(100ms);
    std::string last;
    for (int i = 0; i < 20 && last != "EAbort/Gone: Abort Async"; ++i) {
        last = Failure([&] { port.PortSendText(std::string(1024, 'x')); });
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(last, "EAbort/Gone: Abort Async");
}

// An RFC 2217 server is told apart by its answer to the COM-PORT offer, each with its own
// words: one that offers the option itself first and answers DO a moment later (pyserial's
// PortManager) sets the line; one that answers DONT fails at once; one that never answers
// telnet fails when the open's time is up. The pyserial server's device is a pty, which has
// no modem lines.
TEST(NetPort, TelnetServersAreToldApartByTheirAnswerToTheComPortOffer) {
    const std::string noOption =
        "the server does not take serial settings (no RFC 2217 COM-PORT option); for a raw TCP "
        "port use socket://";
    const std::string noTelnet =
        "no answer to the RFC 2217 offer (the telnet COM-PORT option) in 6 s: the server speaks "
        "no telnet, or not RFC 2217; for a raw TCP port use socket://";
    enum class Server { Pyserial, Refuses, Silent, NeverServes };
    const struct {
        const char* what;
        Server server;
        int err;  // 0: it opens
        std::string reason;
        double minMs, maxMs;  // how long the open takes
    } cases[] = {
        {"offers the option first, answers DO later", Server::Pyserial, 0, "", 0, 1500},
        {"answers DONT", Server::Refuses, EPROTO, noOption, 0, 1500},
        {"takes the connection, never says a word", Server::Silent, ETIMEDOUT, noTelnet, 5500,
         7000},
        {"listens, never takes the connection", Server::NeverServes, ETIMEDOUT, noTelnet, 5500,
         7000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyPair pty;
        std::unique_ptr<TelnetTestServer> server;
        int listener = -1;
        std::string name;
        if (c.server == Server::NeverServes) {
            listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(listener, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            ASSERT_EQ(::listen(listener, 4), 0);  // connections queue up, never served
            ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
            name = "rfc2217://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        } else {
            server = std::make_unique<TelnetTestServer>(
                c.server == Server::Pyserial  ? TelnetTestServer::Kind::Pyserial
                : c.server == Server::Refuses ? TelnetTestServer::Kind::Refuses
                                              : TelnetTestServer::Kind::Silent,
                pty.slavePath());
            name = server->Name();
        }
        Port port;
        bool opened = false;
        const double ms = ElapsedMs([&] { opened = port.OpenPort(name, Baud); });
        if (listener >= 0) ::close(listener);
        std::printf("[ measured ] %s: %.0f ms\n", c.what, ms);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, c.maxMs);
        if (c.err != 0) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(port.LastOpenFailure().err, c.err);
            EXPECT_EQ(port.LastOpenFailure().step, "configure");
            EXPECT_EQ(English(port.LastOpenFailure().reason), c.reason);
            continue;
        }
        ASSERT_TRUE(opened) << English(port.LastOpenFailure().reason);
        // The server opened its device at 9600 baud with two stop bits.
        termios t{};
        ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
        EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
        for (const char* setting : {"baud 115200", "datasize 8", "parity N", "stopbits 1"})
            EXPECT_EQ(server->NextSetting(), setting) << server->Output();
        // 0xFF both ways, which telnet doubles on the line.
        EXPECT_EQ(port.PortSendText("\xff\x01\xff"), 3u);
        EXPECT_EQ(pty.read(3, 1000), (std::vector<std::uint8_t>{0xFF, 0x01, 0xFF}));
        pty.write("\xff\xffz");
        std::uint8_t buf[3] = {};
        EXPECT_EQ(Failure([&] { port.PortReceive(buf, 3); }), "none");
        EXPECT_EQ(std::string(buf, buf + 3), "\xff\xffz");
    }
}

}  // namespace
}  // namespace ctflash::test

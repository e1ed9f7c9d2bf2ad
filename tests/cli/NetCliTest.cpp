// ctflash-cli through a real ser2net on 127.0.0.1 in front of a ctflash-sim pty, as a
// workshop reaches receivers in a rack, and through a pyserial RFC 2217 server: an upload and
// a capture byte for byte with images full of 0xFF (which a telnet line must double), over
// RFC 2217 and raw TCP; several receivers served at the same time; the server stopped midway;
// a TCP port nobody listens on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "run/RunSink.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/Ser2net.h"
#include "tests/support/TelnetTestServer.h"
#include "tests/support/Timing.h"

namespace ctflash::test {
namespace {

const std::string Start = "Начинаем передавать данные...";

// The servers a receiver is reached through.
enum class Server {
    Ser2netRfc2217,   // as README configures it
    Ser2netRaw,       // the same, raw TCP
    Ser2netDefaults,  // RFC 2217 with ser2net's defaults (chardelay on)
    Pyserial,         // pyserial's RFC 2217 PortManager (offers the option first)
};

// A ctflash-sim peer (receiver or sender) and a server in front of its pty.
struct ServedPeer {
    ServedPeer(const TempDir& dir, Server kind, std::vector<std::string> simArgs)
        : sim(WithSim(std::move(simArgs))) {
        const std::string pty = sim.readLine();
        if (kind == Server::Pyserial) {
            pyserial = std::make_unique<TelnetTestServer>(TelnetTestServer::Kind::Pyserial, pty);
        } else {
            ser2net = std::make_unique<Ser2net>(
                std::vector<Ser2net::Device>{{kind != Server::Ser2netRaw, pty, "115200n81",
                                              kind == Server::Ser2netDefaults}},
                dir.path());
        }
    }
    static std::vector<std::string> WithSim(std::vector<std::string> args) {
        args.insert(args.begin(), Sim);
        return args;
    }
    std::string Name() const { return ser2net ? ser2net->Name(0) : pyserial->Name(); }
    std::string Log() const { return ser2net ? ser2net->Log() : pyserial->Output(); }
    Process sim;
    std::unique_ptr<Ser2net> ser2net;
    std::unique_ptr<TelnetTestServer> pyserial;
};

TEST(NetworkPort, UploadAndCaptureOf0xFFImagesArriveByteForByte) {
    const std::pair<Server, const char*> servers[] = {
        {Server::Ser2netRfc2217, "ser2net rfc2217"},
        {Server::Ser2netRaw, "ser2net socket"},
        {Server::Ser2netDefaults, "ser2net rfc2217 with its defaults"},
        {Server::Pyserial, "pyserial rfc2217"},
    };
    for (const auto& [server, what] : servers) {
        for (const bool upload : {true, false}) {
            SCOPED_TRACE(std::string(what) + (upload ? " upload" : " capture"));
            TempDir dir;
            // Not a whole number of blocks: the last one is filled up with SUB.
            const Bytes image = FilledImage(10 * 1024 + 100, 0xFF);
            WriteFile(dir / "image.upd", image);
            std::vector<std::string> simArgs =
                upload ? std::vector<std::string>{"receiver", "--save", dir / "got.upd",
                                                  "--timeout", "20"}
                       : std::vector<std::string>{"sender", dir / "image.upd", "--timeout", "20"};
            ServedPeer peer(dir, server, simArgs);
            Process cli({Cli, upload ? "write" : "read", "--port", peer.Name(),
                         upload ? dir / "image.upd" : dir / "got.upd"},
                        /*mergeStderr=*/true);
            EXPECT_EQ(cli.wait(30000), 0) << cli.output() << peer.Log();
            // The receiver ends with 0 only when the end byte came back through the server.
            EXPECT_EQ(peer.sim.wait(10000), 0);
            EXPECT_EQ(ReadFile(dir / "got.upd"), image);
            if (peer.pyserial) {
                // The line as the server set its device.
                for (const char* setting : {"baud 115200", "datasize 8", "parity N", "stopbits 1"})
                    EXPECT_EQ(peer.pyserial->NextSetting(), setting) << peer.Log();
            }
        }
    }
}

// Several network ports in one run share gensio's one event loop from several threads, and
// their uploads run at the same time: each port is under way (from its first line to its
// last, as the test reads them come) while every other one is. Paced receivers make each
// upload last about 1.5 s, so ports served one after another could not overlap.
TEST(NetworkPort, ReceiversBehindOneServerAreFlashedAtOnce) {
    using Clock = std::chrono::steady_clock;
    TempDir dir;
    const Bytes image = FilledImage(16 * 1024, 0xFF);
    WriteFile(dir / "image.upd", image);
    std::vector<std::unique_ptr<Process>> sims;
    std::vector<Ser2net::Device> devices;
    for (int i = 0; i < 3; ++i) {
        sims.push_back(std::make_unique<Process>(std::vector<std::string>{
            Sim, "receiver", "--save", dir / ("got" + std::to_string(i) + ".upd"), "--lines", "1",
            "--baud", "115200", "--timeout", "20"}));
        devices.push_back({i != 1, sims.back()->readLine(), "115200n81"});
    }
    Ser2net server(devices, dir.path());
    Process cli({Cli, "write", "--port", server.Name(0), "--port", server.Name(1), "--port",
                 server.Name(2), dir / "image.upd"},
                /*mergeStderr=*/true);
    // Each port's first and last line, timed as they come.
    std::map<std::string, std::pair<Clock::time_point, Clock::time_point>> active;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
        const auto asked = Clock::now();
        const std::string line = cli.readLine(1000);
        if (line.empty()) {
            // Its output ended (an empty answer before the second was up), or nothing yet.
            if (Clock::now() - asked < std::chrono::milliseconds(900)) break;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            if (line.rfind(server.Name(i) + ": ", 0) != 0) continue;
            const auto now = Clock::now();
            auto [at, added] = active.try_emplace(server.Name(i), now, now);
            at->second.second = now;
        }
    }
    EXPECT_EQ(cli.wait(30000), 0) << cli.output();
    EXPECT_NE(cli.output().find("завершено на 3 из 3 портов"), std::string::npos) << cli.output();
    ASSERT_EQ(active.size(), 3u) << cli.output();
    Clock::time_point lastStart = Clock::time_point::min(), firstEnd = Clock::time_point::max();
    for (const auto& [name, span] : active) {
        lastStart = std::max(lastStart, span.first);
        firstEnd = std::min(firstEnd, span.second);
    }
    const auto together =
        std::chrono::duration_cast<std::chrono::milliseconds>(firstEnd - lastStart);
    std::printf("[ measured ] all three ports under way together for %lld ms\n",
                static_cast<long long>(together.count()));
    EXPECT_GT(together.count(), 500) << cli.output();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sims[i]->wait(10000), 0)
            << i << ": " << server.DeviceTrace(i) << "\n" << server.Log();
        EXPECT_EQ(ReadFile(dir / ("got" + std::to_string(i) + ".upd")), image) << i;
    }
}

TEST(NetworkPort, AServerStoppedMidwayEndsTheRunAsAPortThatWentAway) {
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "capture");
        TempDir dir;
        WriteFile(dir / "image.upd", MakeImage(40 * 1024));  // about 4 s at 115200 baud
        std::vector<std::string> simArgs =
            upload ? std::vector<std::string>{"receiver", "--baud", "115200", "--timeout", "10"}
                   : std::vector<std::string>{"sender", dir / "image.upd", "--baud", "115200",
                                              "--timeout", "10"};
        ServedPeer peer(dir, Server::Ser2netRfc2217, simArgs);
        Process cli({Cli, upload ? "write" : "read", "--port", peer.Name(),
                     upload ? dir / "image.upd" : dir / "got.upd"},
                    /*mergeStderr=*/true);
        // Midway: the transfer has begun (upload) or the first bytes are in (capture).
        if (upload) {
            std::string line;
            do line = cli.readLine(10000);
            while (!line.empty() && line != Start);
            ASSERT_EQ(line, Start) << cli.output();
        } else {
            std::error_code ec;
            for (int i = 0; i < 200 && std::filesystem::file_size(dir / "got.upd.part", ec) < 4096;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        peer.ser2net->Stop(SIGTERM);
        const double ms = ElapsedMs([&] { EXPECT_EQ(cli.wait(10000), 1); });
        EXPECT_LT(ms, 3000) << cli.output();
        EXPECT_NE(cli.output().find("последовательный порт пропал (Abort Async)"), std::string::npos)
            << cli.output();
        if (!upload) {
            // The capture keeps what came, and the image name is not taken.
            EXPECT_GT(std::filesystem::file_size(dir / "got.upd.part"), 0u);
            EXPECT_FALSE(std::filesystem::exists(dir / "got.upd"));
        }
    }
}

TEST(NetworkPort, ATcpPortNobodyListensOnIsAPortThatDoesNotOpen) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(3000));
    const std::string where = "127.0.0.1:" + std::to_string(FreeTcpPort());
    for (const std::string scheme : {"rfc2217://", "socket://"}) {
        Process cli({Cli, "write", "--port", scheme + where, dir / "image.upd"},
                    /*mergeStderr=*/true);
        const double ms =
            ElapsedMs([&] { EXPECT_EQ(cli.wait(10000), run::ExitPortNotOpened); });
        EXPECT_LT(ms, 2000);
        EXPECT_EQ(cli.output(), "ctflash-cli: не удаётся открыть порт " + scheme + where +
                                    ": в соединении отказано (на " + where +
                                    " никто не ждёт подключений)\n");
    }
}

}  // namespace
}  // namespace ctflash::test

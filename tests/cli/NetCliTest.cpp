// ctflash-cli through a real ser2net on 127.0.0.1 in front of a ctflash-sim pty, as a
// workshop reaches receivers in a rack, and through a pyserial RFC 2217 server: an upload and
// a capture byte for byte with images full of 0xFF (which a telnet line must double), over
// RFC 2217 and raw TCP; several receivers served at the same time; the server stopped midway;
// a TCP port nobody listens on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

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

// Milliseconds since the epoch of an event's time ("YYYY-MM-DDThh:mm:ss.mmm+hh:mm"); -1 for
// anything else.
long long EventMs(const std::string& time) {
    int y, mo, d, h, mi, s, ms, oh, om;
    char sign;
    if (time.size() != 29 || std::sscanf(time.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &y,
                                         &mo, &d, &h, &mi, &s, &ms, &sign, &oh, &om) != 10)
        return -1;
    using namespace std::chrono;
    const auto day = sys_days(year{y} / month(static_cast<unsigned>(mo)) /
                              std::chrono::day(static_cast<unsigned>(d)));
    const long long offset = (sign == '-' ? -1 : 1) * (oh * 60 + om) * 60000LL;
    return duration_cast<milliseconds>(day.time_since_epoch()).count() +
           ((h * 60 + mi) * 60 + s) * 1000LL + ms - offset;
}

// Several network ports in one run share gensio's one event loop from several threads, and
// their uploads run at the same time: each port's block phase (its "sending" stage, just
// before the first block, to its "flashing" stage, just after the last block's
// acknowledgement, by the run's own event times) overlaps every other port's. Paced
// receivers make each block phase about 1.5 s; ports whose blocks went one port after
// another could not overlap at all, whenever their greetings came.
TEST(NetworkPort, ReceiversBehindOneServerAreFlashedAtOnce) {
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
    Process cli(ErrTo({Cli, "write", "--json", "--port", server.Name(0), "--port",
                       server.Name(1), "--port", server.Name(2), dir / "image.upd"},
                      dir / "cli.err"));
    const int exit = cli.wait(30000);
    const std::string said = cli.output() + FileText(dir / "cli.err");
    EXPECT_EQ(exit, 0) << said;
    struct Phase {
        long long from = -1, to = -1;  // ms since the epoch
        std::string result;
    };
    std::map<std::string, Phase> phases;
    for (const std::string& line : Lines(cli.output())) {
        const auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        ASSERT_TRUE(j.is_object()) << line;
        if (!j.value("port", nlohmann::json()).is_string()) continue;
        Phase& p = phases[j["port"].get<std::string>()];
        const std::string event = j.value("event", ""), stage = j.value("stage", "");
        if (event == "stage" && stage == "sending") p.from = EventMs(j.value("time", ""));
        if (event == "stage" && stage == "flashing") p.to = EventMs(j.value("time", ""));
        if (event == "unit_end") p.result = j.value("result", "");
    }
    ASSERT_EQ(phases.size(), 3u) << said;
    long long firstStart = LLONG_MAX, lastStart = LLONG_MIN, firstEnd = LLONG_MAX;
    for (const auto& [port, p] : phases) {
        EXPECT_EQ(p.result, "passed") << port << "\n" << said;
        ASSERT_GT(p.from, 0) << port << "\n" << said;
        ASSERT_GT(p.to, p.from) << port << "\n" << said;
        firstStart = std::min(firstStart, p.from);
        lastStart = std::max(lastStart, p.from);
        firstEnd = std::min(firstEnd, p.to);
    }
    std::string measured;
    for (const auto& [port, p] : phases)
        measured += " " + port + " " + std::to_string(p.from - firstStart) + ".." +
                    std::to_string(p.to - firstStart) + ";";
    std::printf("[ measured ] block phases (ms from the first one's start):%s all three together "
                "for %lld ms\n",
                measured.c_str(), firstEnd - lastStart);
    // Blocks sent one port after another leave no time at all when all three are under way;
    // the margin leaves room for a receiver that asks late on a loaded machine.
    EXPECT_GT(firstEnd - lastStart, 300) << measured << "\n" << said;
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

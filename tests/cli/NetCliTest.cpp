// ctflash-cli through a real ser2net on 127.0.0.1 in front of a ctflash-sim pty, as a
// workshop reaches receivers in a rack: an upload and a capture byte for byte with images
// full of 0xFF (which a telnet line must double), over RFC 2217 and raw TCP; the server
// stopped midway; a TCP port nobody listens on.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/Timing.h"
#include "tests/support/Ser2net.h"

namespace ctflash::test {
namespace {

const std::string Start = "Начинаем передавать данные...";

// A ctflash-sim peer (receiver or sender) and a ser2net serving its pty.
struct ServedPeer {
    ServedPeer(const TempDir& dir, bool rfc2217, std::vector<std::string> simArgs)
        : sim(WithSim(std::move(simArgs))),
          server({{rfc2217, sim.readLine(), "115200n81"}}, dir.path()) {}
    static std::vector<std::string> WithSim(std::vector<std::string> args) {
        args.insert(args.begin(), Sim);
        return args;
    }
    Process sim;
    Ser2net server;
};

TEST(NetworkPort, UploadAndCaptureOf0xFFImagesArriveByteForByte) {
    for (const bool rfc2217 : {true, false}) {
        for (const bool upload : {true, false}) {
            SCOPED_TRACE(std::string(rfc2217 ? "rfc2217 " : "socket ") +
                         (upload ? "upload" : "capture"));
            TempDir dir;
            // Not a whole number of blocks: the last one is filled up with SUB.
            const Bytes image = FilledImage(10 * 1024 + 100, 0xFF);
            WriteFile(dir / "image.upd", image);
            std::vector<std::string> simArgs =
                upload ? std::vector<std::string>{"receiver", "--save", dir / "got.upd",
                                                  "--timeout", "20"}
                       : std::vector<std::string>{"sender", dir / "image.upd", "--timeout", "20"};
            ServedPeer peer(dir, rfc2217, simArgs);
            Process cli({Cli, upload ? "write" : "read", "--port", peer.server.Name(0),
                         upload ? dir / "image.upd" : dir / "got.upd"},
                        /*mergeStderr=*/true);
            EXPECT_EQ(cli.wait(30000), 0) << cli.output() << peer.server.Log();
            // The receiver ends with 0 only when the end byte came back through the server.
            EXPECT_EQ(peer.sim.wait(10000), 0);
            EXPECT_EQ(ReadFile(dir / "got.upd"), image);
        }
    }
}

// Several network ports in one run share gensio's one event loop from several threads.
TEST(NetworkPort, ReceiversBehindOneServerAreFlashedAtOnce) {
    TempDir dir;
    const Bytes image = FilledImage(6 * 1024, 0xFF);
    WriteFile(dir / "image.upd", image);
    std::vector<std::unique_ptr<Process>> sims;
    std::vector<Ser2net::Device> devices;
    for (int i = 0; i < 3; ++i) {
        sims.push_back(std::make_unique<Process>(std::vector<std::string>{
            Sim, "receiver", "--save", dir / ("got" + std::to_string(i) + ".upd"), "--lines",
            "1", "--timeout", "20"}));
        devices.push_back({i != 1, sims.back()->readLine(), "115200n81"});
    }
    Ser2net server(devices, dir.path());
    Process cli({Cli, "write", "--port", server.Name(0), "--port", server.Name(1), "--port",
                 server.Name(2), dir / "image.upd"},
                /*mergeStderr=*/true);
    EXPECT_EQ(cli.wait(30000), 0) << cli.output();
    EXPECT_NE(cli.output().find("завершено на 3 из 3 портов"), std::string::npos) << cli.output();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sims[i]->wait(10000), 0) << i;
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
        ServedPeer peer(dir, true, simArgs);
        Process cli({Cli, upload ? "write" : "read", "--port", peer.server.Name(0),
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
        peer.server.Stop(SIGTERM);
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
        const double ms = ElapsedMs([&] { EXPECT_EQ(cli.wait(10000), 1); });
        EXPECT_LT(ms, 2000);
        EXPECT_EQ(cli.output(), "ctflash-cli: не удаётся открыть порт " + scheme + where +
                                    ": в соединении отказано (на " + where +
                                    " никто не ждёт подключений)\n");
    }
}

}  // namespace
}  // namespace ctflash::test

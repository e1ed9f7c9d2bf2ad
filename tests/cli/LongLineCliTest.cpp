// A broken receiver floods its line after the data: one line of 32 MiB before its report,
// as fast as the line takes it. Over a pty and through a raw TCP port of a real ser2net (a
// serial server is outside input), the line is logged once, cut to its first 4096 bytes and
// marked, the report's lines follow as usual, and the program's memory stays far below the
// line's size: a line kept whole took 1.9 GB within the 25 s flash time-out.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/Ser2net.h"

namespace ctflash::test {
namespace {

constexpr const char* LineBytes = "33554432";  // 32 MiB

TEST(LongLine, AFloodedLineIsLoggedOnceCutAndMemoryStaysBounded) {
    // The line as ctflash-sim prints it: the letters A to Z over and over, behind the ACK of
    // EOT, which counts among the 4096 raw bytes and is then filtered out.
    std::string kept(4095, ' ');
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<char>('A' + i % 26);
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "socket://" : "pty");
        TempDir dir;
        WriteFile(dir / "image.upd", MakeImage(3000));
        // One upload to a receiver that prints its report with or without the flooded line in
        // front; returns the console's peak memory and its output.
        auto upload = [&](bool flood) {
            std::vector<std::string> simArgs{Sim, "receiver", "--lines", "1", "--timeout", "30"};
            if (flood) simArgs.insert(simArgs.end(), {"--long-line", LineBytes});
            Process sim(simArgs);
            std::string port = sim.readLine();
            EXPECT_FALSE(port.empty());
            std::unique_ptr<Ser2net> server;
            if (network) {
                server = std::make_unique<Ser2net>(
                    std::vector<Ser2net::Device>{{false, port, "115200n81"}}, dir.path());
                port = server->Name(0);
            }
            Process cli({Cli, "write", "--port", port, dir / "image.upd"}, /*mergeStderr=*/true);
            EXPECT_EQ(cli.wait(90000), 0) << cli.output().substr(0, 8192);
            // The end byte came back: the sim ends with 0 only then.
            EXPECT_EQ(sim.wait(10000), 0);
            return std::make_pair(cli.peakKiB(), cli.output());
        };
        const long ordinaryKiB = upload(false).first;
        const auto [floodKiB, output] = upload(true);
        const std::vector<std::string> lines = Lines(output);
        const std::vector<std::string> expected{
            "Включай ресивер ;)",     "Начинаем передавать данные...",
            "Данные переданы в ОЗУ.", kept + " [...строка обрезана после 4096 байт]",
            "Flash write 1/1",        "Завершено."};
        // Line by line, so that a failure does not print megabytes.
        ASSERT_EQ(lines.size(), expected.size()) << output.substr(0, 8192);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i] == expected[i]) << "line " << i << ": " << lines[i].substr(0, 200)
                                                 << " (" << lines[i].size() << " bytes)";
        std::printf("[ measured ] %s: peak memory %ld KiB with a line of %s bytes, %ld KiB "
                    "without it\n",
                    network ? "socket://" : "pty", floodKiB, LineBytes, ordinaryKiB);
        // Against the same upload without the flood, so that a sanitizer's own memory counts on
        // both sides: the line kept whole would add 32 MiB and more.
        EXPECT_LT(floodKiB, ordinaryKiB + 16 * 1024);
    }
}

}  // namespace
}  // namespace ctflash::test

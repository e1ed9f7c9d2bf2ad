// Fault soak. A seeded random mix of line faults against uploads and captures:
//  - as ctflash-cli processes, several at once (a capture's flash-progress play-back alone
//    takes ~4 s): a run that exits 0 delivered the image byte for byte, any other run exits
//    1 with an error line, a run on a clean line completes, and none outlives the exchange's
//    own time-outs. Each run is a process of its own, so what it leaks ends with it; the
//    descriptor and memory figures there are this test process's (ptys, peers, the programs
//    it starts and reaps), and the tool's own peak resident size is printed beside them;
//  - inside this process, through WritesExecute / ReadsExecute and the port layer: a run on
//    a clean line completes and delivers, and the descriptors and memory in use are the same
//    after the last run as after the first.
// CTFLASH_SOAK_RUNS (default 200) sets the runs of each kind through ctflash-cli (half as
// many uploads, and a capture per 25 of them, run in process); CTFLASH_SOAK_SEED the seed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FaultyPeer.h"
#include "Process.h"
#include "PtyPair.h"
#include "RecordingHost.h"
#include "Files.h"
#include "Images.h"
#include "comm/Port.h"
#include "protocol/CRC.h"
#include "protocol/Exchange.h"

namespace ctflash::soak {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::MakeImage;
using test::ReadFile;
using test::WriteFile;

std::uint32_t EnvNumber(const char* name, std::uint32_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

// Under AddressSanitizer freed memory waits in a quarantine, so the resident size grows
// whatever the code does; LeakSanitizer checks for leaks there instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ResidentSizeIsMeaningful = false;
#else
constexpr bool ResidentSizeIsMeaningful = true;
#endif

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The largest peak resident size among the programs this process started and reaped.
long ChildrenPeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}


// What the receiving peer stored is the image followed by SUB fill up to a whole block.
bool Delivered(const Bytes& stored, const Bytes& image) {
    if (stored.size() != (image.size() + 1023) / 1024 * 1024) return false;
    if (!std::equal(image.begin(), image.end(), stored.begin())) return false;
    return std::all_of(stored.begin() + static_cast<std::ptrdiff_t>(image.size()), stored.end(),
                       [](std::uint8_t b) { return b == SUB; });
}

struct Case {
    bool upload;
    FaultPlan plan;
    Bytes image;
};

std::vector<Case> MakeCases(std::uint32_t runs, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Case> cases;
    for (std::uint32_t i = 0; i < 2 * runs; ++i) {
        Case c;
        c.upload = i % 2 == 0;
        const std::size_t size =
            std::uniform_int_distribution<std::size_t>(c.upload ? 0 : 12, 6 * 1024)(rng);
        c.image = MakeImage(size, static_cast<std::uint32_t>(rng()));
        c.plan = FaultPlan::Draw(rng, static_cast<std::uint32_t>((size + 1023) / 1024));
        cases.push_back(std::move(c));
    }
    return cases;
}

// How a run ended, for the tally and the checks.
struct Outcome {
    int status = -1;
    bool intact = false;
    std::string output;
};

std::string Kind(const Case& c, const Outcome& o) {
    if (o.status == 0) return "completed";
    const std::string& out = o.output;
    if (out.find("the serial port") != std::string::npos) return "failed: port gone";
    if (out.find("Прервано.") != std::string::npos) return "failed: refused";
    if (out.find("Ошибка чтения") != std::string::npos) return "failed: read error";
    if (out.find("Таймаут записи") != std::string::npos) return "failed: flash time-out";
    return c.upload ? "failed: other (upload)" : "failed: other (capture)";
}

Outcome RunProcess(const Case& c, const std::string& dir, std::size_t index) {
    const std::string image = dir + "/image-" + std::to_string(index) + ".upd";
    const std::string captured = dir + "/captured-" + std::to_string(index) + ".upd";
    WriteFile(image, c.image);
    test::PtyPair line;
    FaultyPeer peer(line, c.plan);
    Bytes stored;
    std::thread far([&] {
        if (c.upload)
            stored = peer.receive();
        else
            peer.send(c.image);
    });
    // The images include ones too short for a header: the soak is about the line, so the
    // console's image check is passed over.
    std::vector<std::string> args{CTFLASH_CLI, c.upload ? "write" : "read", "--port",
                                  line.slavePath(), c.upload ? image : captured};
    if (c.upload) args.insert(args.begin() + 2, "--force");
    test::Process tool(args, /*mergeStderr=*/true);
    Outcome o;
    // Longest legitimate run: an upload whose flash report never comes (25 s + a poll).
    o.status = tool.wait(c.upload ? 40000 : 20000);
    far.join();
    o.output = tool.output();
    o.intact = c.upload ? Delivered(stored, c.image) : ReadFile(captured) == c.image;
    fs::remove(image);
    fs::remove(captured);
    fs::remove(captured + ".part");
    return o;
}

TEST(Soak, CliRunsUnderLineFaultsEndHonestly) {
    const std::uint32_t runs = EnvNumber("CTFLASH_SOAK_RUNS", 200);
    const std::vector<Case> cases = MakeCases(runs, EnvNumber("CTFLASH_SOAK_SEED", 20261215));
    const std::string dir =
        fs::temp_directory_path() / ("ctflash-soak-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<Outcome> outcomes(cases.size());

    constexpr std::size_t Slots = 8;
    auto runRange = [&](std::size_t from, std::size_t to) {
        std::atomic<std::size_t> next{from};
        std::vector<std::thread> pool;
        for (std::size_t s = 0; s < Slots; ++s)
            pool.emplace_back([&] {
                for (std::size_t i = next++; i < to; i = next++)
                    outcomes[i] = RunProcess(cases[i], dir, i);
            });
        for (auto& t : pool) t.join();
    };
    const std::size_t warmUp = std::min(Slots, cases.size());
    runRange(0, warmUp);
    const std::size_t fdsAfterFirst = OpenDescriptors();
    const long rssAfterFirst = ResidentKiB();
    runRange(warmUp, cases.size());
    // This process's own: each run's pty, peer and pipe must be gone with the run.
    EXPECT_EQ(OpenDescriptors(), fdsAfterFirst) << "the harness kept descriptors of its runs";
    if (ResidentSizeIsMeaningful) {
        EXPECT_LE(ResidentKiB() - rssAfterFirst, 2048) << "the harness grew over the runs";
    }
    fs::remove_all(dir);

    std::map<std::string, int> tally;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(std::string(c.upload ? "upload" : "capture") + " #" + std::to_string(i) +
                     ", " + FaultName(c.plan.fault) + " at block " + std::to_string(c.plan.block) +
                     " (" + std::to_string(c.plan.amount) + "), " + std::to_string(c.image.size()) +
                     " bytes\n" + o.output);
        ASSERT_TRUE(o.status == 0 || o.status == 1) << "hung, crashed or misused: " << o.status;
        if (o.status == 0) {
            EXPECT_TRUE(o.intact) << "reported success without delivering the image";
        } else {
            EXPECT_NE(o.output.find("ctflash-cli: "), std::string::npos)
                << "failed without saying why";
        }
        ++tally[std::string(c.upload ? "upload  " : "capture ") + Kind(c, o)];
        if (c.plan.fault == Fault::None) {
            EXPECT_EQ(o.status, 0) << "failed on a clean line";
        }
    }
    std::printf(
        "soak: %zu runs through ctflash-cli, each at most %ld KiB resident; this test "
        "process: descriptors %zu -> %zu, resident %ld -> %ld KiB\n",
        cases.size(), ChildrenPeakKiB(), fdsAfterFirst, OpenDescriptors(), rssAfterFirst,
        ResidentKiB());
    for (const auto& [kind, n] : tally) std::printf("  %-40s %d\n", kind.c_str(), n);
}

// The same mix run by this process itself, through the port layer.
TEST(Soak, InProcessExchangesKeepDescriptorsAndMemory) {
    // Half the runs of the process soak: these run one at a time.
    const std::uint32_t uploads = std::max(2u, EnvNumber("CTFLASH_SOAK_RUNS", 200) / 2);
    const std::uint32_t captures = std::max(2u, uploads / 25);  // ~4 s each
    std::mt19937 rng(EnvNumber("CTFLASH_SOAK_SEED", 20261215) + 1);
    const std::string captured =
        fs::temp_directory_path() / ("ctflash-soak-in-" + std::to_string(getpid()) + ".upd");
    const std::string image = captured + ".src";

    std::size_t fdsAfterFirst = 0;
    long rssAfterFirst = 0;
    std::map<std::string, int> tally;
    int cleanRuns = 0;
    for (std::uint32_t i = 0; i < uploads + captures; ++i) {
        if (i == 1) {  // after the first run, with nothing of a run in scope
            fdsAfterFirst = OpenDescriptors();
            rssAfterFirst = ResidentKiB();
        }
        const bool upload = i < uploads;
        const std::size_t size = std::uniform_int_distribution<std::size_t>(12, 4096)(rng);
        const Bytes img = MakeImage(size, static_cast<std::uint32_t>(rng()));
        FaultPlan plan =
            FaultPlan::Draw(rng, static_cast<std::uint32_t>((img.size() + 1023) / 1024));
        // The first run of each kind is on a clean line, so however few runs there are, the
        // check that a clean run completes always has one to look at.
        if (i == 0 || i == uploads) plan.fault = Fault::None;
        WriteFile(image, img);
        test::PtyPair line;
        Port port;
        ASSERT_TRUE(port.OpenPort(line.slavePath(), 115200));
        FaultyPeer peer(line, plan);
        Bytes stored;
        std::thread far([&] {
            if (upload)
                stored = peer.receive();
            else
                peer.send(img);
        });
        test::RecordingHost host(captured);
        bool completed = false;
        std::string error;  // a faulty line may end an exchange with an error
        {
            Exchange exchange(port, host);
            try {
                if (upload) {
                    exchange.UploadFileName = image;
                    completed = exchange.WritesExecute() == UploadEnd::Completed;
                } else {
                    completed = exchange.ReadsExecute().end == CaptureEnd::Completed;
                }
            } catch (const std::exception& e) {
                error = e.what();
            }
            // The finish step's part: the job's file is closed whichever way it ended.
            exchange.CloseFiles();
        }
        far.join();
        port.ClosePort();
        const std::string what = std::string(upload ? "upload" : "capture") + " #" +
                                 std::to_string(i) + " " + FaultName(plan.fault);
        if (plan.fault == Fault::None) {
            ++cleanRuns;
            std::string log;
            for (const auto& line : host.log()) log += line + "\n";
            EXPECT_TRUE(completed) << what << " failed on a clean line: " << error << "\n" << log;
        }
        if (completed) {
            EXPECT_TRUE(upload ? Delivered(stored, img) : ReadFile(captured) == img) << what;
        }
        ++tally[std::string(upload ? "upload  " : "capture ") +
                (completed ? "completed" : "failed")];
    }
    EXPECT_EQ(OpenDescriptors(), fdsAfterFirst);
    if (ResidentSizeIsMeaningful) {
        EXPECT_LE(ResidentKiB() - rssAfterFirst, 512) << "resident memory grew over the runs";
    }
    fs::remove(captured);
    fs::remove(image);
    std::printf("soak: %u exchanges in process (%d on a clean line); descriptors %zu -> %zu, "
                "resident %ld -> %ld KiB\n",
                uploads + captures, cleanRuns, fdsAfterFirst, OpenDescriptors(), rssAfterFirst,
                ResidentKiB());
    for (const auto& [kind, n] : tally) std::printf("  %-40s %d\n", kind.c_str(), n);
}

}  // namespace
}  // namespace ctflash::soak

// The journal between real processes on Linux: two programs appending to one journal (records
// larger than 8 KiB among them) never mix their lines and a CSV journal gets one header even
// when both start on an empty file; a writer killed with SIGKILL in a tight append loop
// leaves nothing but whole records and at most the start of the one it was writing, which the
// next program takes off; a journal that cannot be written says so at once, and one that
// fails later stops. Also: libcrypto's digest against sha256sum, our CSV through Python's
// csv module, and the host's name against uname's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "run/HostName.h"
#include "run/Journal.h"
#include "run/Sha256.h"
#include "tests/run/JournalReading.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace ctflash::run {
namespace {

using namespace std::chrono_literals;

const JournalFormat Formats[] = {JournalFormat::Csv, JournalFormat::JsonLines};

std::string Name(JournalFormat format) {
    return format == JournalFormat::Csv ? "units.csv" : "units.jsonl";
}

// A child process that waits for the start (the parent closing the pipe `start`), runs
// `body` and ends: 0 when body returned, 1 when it threw.
pid_t Child(const int start[2], const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    close(start[1]);
    char c;
    while (read(start[0], &c, 1) < 0 && errno == EINTR) {
    }
    int status = 0;
    try {
        body();
    } catch (...) {
        status = 1;
    }
    _exit(status);
}

// The child's exit status; a child still running after the bound is killed and fails.
int Finish(pid_t pid, std::chrono::seconds bound = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "a writer did not end within " << bound.count() << " s";
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Kills a child that is still running when the test leaves early.
struct Reaper {
    pid_t pid;
    ~Reaper() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// The file's size; 0 while it is not there.
std::uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// Two writers started at the same moment, each appending `count` records of its own.
void TwoWriters(const std::string& path, int count, const std::function<std::size_t(int)>& size) {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w)
        writers[w] = Child(start, [&, w] {
            auto journal = Journal::Open(path);
            for (int i = 0; i < count; ++i)
                journal->Append(test::NumberedRecord(w, static_cast<std::uint64_t>(i), size(i)));
        });
    close(start[0]);
    close(start[1]);  // both go
    for (pid_t w : writers) EXPECT_EQ(Finish(w), 0);
}

// Each writer's records in the order it wrote them, all there, and the CSV header once.
void ExpectWholeAndInOrder(JournalFormat format, const std::string& path, int count) {
    test::ExpectTwoWritersWholeAndInOrder(format, test::FileText(path), count);
}

TEST(JournalProcesses, TwoProgramsStartingOnOneEmptyJournalWriteOneHeader) {
    for (JournalFormat format : Formats) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(Name(format) + ", round " + std::to_string(round));
            test::TempDir dir;
            TwoWriters(dir / Name(format), 1, [](int) { return 100; });
            ExpectWholeAndInOrder(format, dir / Name(format), 1);
        }
    }
}

TEST(JournalProcesses, TwoProgramsAppendingManyRecordsSomeOver8KiBNeverMixTheirLines) {
    const int count = 150;
    for (JournalFormat format : Formats) {
        SCOPED_TRACE(Name(format));
        test::TempDir dir;
        TwoWriters(dir / Name(format), count, [](int i) {
            return i % 4 == 0 ? 8193 + static_cast<std::size_t>(i) * 7919 % 40000
                              : 100 + static_cast<std::size_t>(i) % 300;
        });
        ExpectWholeAndInOrder(format, dir / Name(format), count);
    }
}

TEST(JournalProcesses, AWriterKilledMidLoopLeavesWholeRecordsAndTheNextProgramTakesOffACut) {
    for (JournalFormat format : Formats) {
        SCOPED_TRACE(Name(format));
        test::TempDir dir;
        const std::string path = dir / Name(format);
        std::string kept = format == JournalFormat::Csv ? CsvHeader() : "";
        std::mt19937 random(11);
        int cutsSeen = 0;
        const int rounds = 12;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            auto size = [](std::uint64_t i) {
                return 1000 + static_cast<std::size_t>(i) * 9973 % 64000;
            };
            int start[2];
            ASSERT_EQ(pipe(start), 0);
            const pid_t writer = Child(start, [&] {
                auto journal = Journal::Open(path);
                for (std::uint64_t i = 0;; ++i)
                    journal->Append(test::NumberedRecord(round, i, size(i)));
            });
            Reaper reaper{writer};
            close(start[0]);
            close(start[1]);
            // Kill it once it is well into its loop, at a moment of no particular record.
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (SizeOf(path) < kept.size() + 200000 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            ASSERT_GE(SizeOf(path), kept.size() + 200000) << "the writer stalled";
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            kill(writer, SIGKILL);
            EXPECT_EQ(Finish(writer), 128 + SIGKILL);
            reaper.pid = 0;

            // What it could have written: the journal so far, then its records in order.
            std::string expected = kept;
            std::vector<std::size_t> ends;
            const std::string now = test::FileText(path);
            for (std::uint64_t i = 0; expected.size() < now.size(); ++i) {
                expected += FormatRecord(format, test::NumberedRecord(round, i, size(i)));
                ends.push_back(expected.size());
            }
            ASSERT_EQ(now, expected.substr(0, now.size())) << "bytes no writer meant";
            const bool cut = now.size() != kept.size() &&
                             std::find(ends.begin(), ends.end(), now.size()) == ends.end();
            cutsSeen += cut;

            // The next program to open the journal.
            Journal::Open(path);
            const std::string mended = test::FileText(path);
            const std::size_t whole =
                cut ? *std::prev(std::lower_bound(ends.begin(), ends.end(), now.size()))
                    : now.size();
            ASSERT_EQ(mended, expected.substr(0, whole));
            ASSERT_TRUE(test::ReadJournalBytes(format, mended)) << "the journal does not read back";
            kept = mended;
        }
        std::printf("%s: %d of %d kills landed inside a record\n", Name(format).c_str(), cutsSeen,
                    rounds);
    }
}

// Runs `body` in a child process and gives back what it printed into `out`.
std::string InChild(const std::function<void(std::string& out)>& body) {
    int words[2];
    if (pipe(words) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(words[0]);
        std::string what;
        try {
            body(what);
        } catch (const std::exception& e) {
            what += std::string("unexpected: ") + e.what();
        }
        if (write(words[1], what.data(), what.size()) < 0) _exit(2);
        _exit(0);
    }
    close(words[1]);
    std::string what;
    char buf[512];
    for (ssize_t n; (n = read(words[0], buf, sizeof buf)) > 0;)
        what.append(buf, static_cast<std::size_t>(n));
    close(words[0]);
    Finish(pid);
    return what;
}

// What `body` threw, run as the user nobody when the test runs as root (root may write a
// read-only file).
std::string ErrorAsOrdinaryUser(const std::function<void()>& body) {
    return InChild([&](std::string& out) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) out = "no setuid: ";
        try {
            body();
            out += "no error";
        } catch (const std::exception& e) {
            out += e.what();
        }
    });
}

TEST(JournalProcesses, AShortWriteLeavesNoPartOfTheRecordAndTheJournalStops) {
    for (JournalFormat format : Formats) {
        SCOPED_TRACE(Name(format));
        test::TempDir dir;
        const std::string path = dir / Name(format);
        Journal::Open(path)->Append(test::NumberedRecord(1, 0, 100));
        const std::string before = test::FileText(path);
        // A file size limit lets the system take the first 1000 bytes of the next record and
        // refuse the rest (EFBIG), as a disk that fills up mid-record does.
        const std::string seen = InChild([&](std::string& out) {
            signal(SIGXFSZ, SIG_IGN);
            auto journal = Journal::Open(path);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit tight{before.size() + 1000, limit.rlim_max};
            setrlimit(RLIMIT_FSIZE, &tight);
            for (std::uint64_t unit = 1; unit <= 2; ++unit) {
                try {
                    journal->Append(test::NumberedRecord(1, unit, 5000));
                    out += "recorded;";
                } catch (const JournalError& e) {
                    out += std::string(e.what()) + ";";
                }
                setrlimit(RLIMIT_FSIZE, &limit);  // room again: the journal stays stopped
            }
        });
        const std::string words = "cannot write to the journal '" + path + "': File too large;";
        EXPECT_EQ(seen, words + words);
        EXPECT_EQ(test::FileText(path), before);
    }
}

TEST(JournalProcesses, AReadOnlyJournalSaysSoAtOpen) {
    test::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string path = dir / "units.csv";
    test::WriteFile(path, CsvHeader());
    chmod(path.c_str(), 0444);
    EXPECT_EQ(ErrorAsOrdinaryUser([&] { Journal::Open(path); }),
              "cannot open the journal '" + path + "' for writing: permission denied");
    EXPECT_EQ(test::FileText(path), CsvHeader());
}

TEST(JournalProcesses, AJournalThatFailsLaterStopsAndEveryLaterUnitHearsWhy) {
    test::TempDir dir;
    // /dev/full takes no byte: a disk that filled up after the journal opened.
    const std::string jsonl = dir / "full.jsonl";
    ASSERT_EQ(symlink("/dev/full", jsonl.c_str()), 0);
    auto journal = Journal::Open(jsonl);
    const std::string words =
        "cannot write to the journal '" + jsonl + "': no space left on the disk";
    for (int unit = 0; unit < 2; ++unit) {
        try {
            journal->Append(test::NumberedRecord(1, static_cast<std::uint64_t>(unit), 100));
            ADD_FAILURE() << "unit " << unit << " was recorded";
        } catch (const JournalError& e) {
            EXPECT_EQ(std::string(e.what()), words) << "unit " << unit;
        }
    }
    // A CSV journal needs its header before any unit: it fails at the start.
    const std::string csv = dir / "full.csv";
    ASSERT_EQ(symlink("/dev/full", csv.c_str()), 0);
    try {
        Journal::Open(csv);
        ADD_FAILURE() << "a journal that takes no header opened";
    } catch (const JournalError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot write to the journal '" + csv + "': no space left on the disk");
    }
}

TEST(JournalProcesses, Sha256OfAFileAgreesWithSha256sum) {
    test::TempDir dir;
    const std::string path = dir / "image.upd";
    std::string bytes(3 * 1024 * 1024 + 5, '\0');
    std::mt19937 random(3);
    for (char& c : bytes) c = static_cast<char>(random());
    test::WriteFile(path, bytes);
    test::Process sum({"sha256sum", path});
    ASSERT_EQ(sum.wait(), 0);
    EXPECT_EQ(Sha256OfFile(path).hex, sum.output().substr(0, 64));
}

TEST(JournalProcesses, TheHostIsTheNameUnameGives) {
    test::Process uname({"uname", "-n"});
    ASSERT_EQ(uname.wait(), 0);
    EXPECT_EQ(HostName() + "\n", uname.output());
}

TEST(JournalProcesses, PythonsCsvModuleReadsTheJournalAsOurReaderDoes) {
    test::TempDir dir;
    const std::string path = dir / "units.csv";
    {
        auto journal = Journal::Open(path);
        for (int i = 0; i < 3; ++i)
            journal->Append(test::NumberedRecord(i, static_cast<std::uint64_t>(i), 50 + i * 5000));
    }
    test::Process python({"/usr/bin/python3", "-c",
                          "import csv, json, sys\n"
                          "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'),"
                          " strict=True))\n"
                          "print(json.dumps(rows))\n",
                          path});
    ASSERT_EQ(python.wait(), 0) << python.output();
    const auto theirs = nlohmann::json::parse(python.output()).get<std::vector<test::CsvRow>>();
    const auto ours = test::ReadCsv(test::FileText(path));
    ASSERT_TRUE(ours);
    EXPECT_EQ(theirs, *ours);
    ASSERT_EQ(theirs.size(), 4u);
    EXPECT_EQ(theirs[0], test::JournalFields());
    EXPECT_EQ(theirs[3][15], test::NumberedRecord(2, 2, 10050).receiverLastLine);
}

}  // namespace
}  // namespace ctflash::run

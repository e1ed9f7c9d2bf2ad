// The journal's lock between two Windows processes, under Wine: two programs appending to one
// journal at once (records over 8 KiB among them, so that the system copies a record in
// several steps and a second writer could land between them) leave every record whole, each
// writer's in the order written, none lost, and a CSV journal its header once. The writers
// are this program again, started with --journal-writer.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/Journal.h"
#include "tests/run/JournalReading.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace ctflash::test {
namespace {

constexpr const char* WriterFlag = "--journal-writer";

// Record i's last line: every fourth over 8 KiB (up to 48 KiB), the rest short.
std::size_t LineSize(int i) {
    return i % 4 == 0 ? 8193 + static_cast<std::size_t>(i) * 7919 % 40000
                      : 100 + static_cast<std::size_t>(i) % 300;
}

// The names of the writers' events: each says it is ready, and both wait for the start.
std::string EventName(const std::string& tag, const std::string& what) {
    return "ctflash-journal-" + tag + "-" + what;
}

// One writer: opens the journal when the start comes and appends its records. 0 when all went
// in, 1 when the journal threw, 2 when the start never came.
int Writer(const std::string& path, int writer, int count, const std::string& tag) {
    const HANDLE ready =
        ::OpenEventA(EVENT_MODIFY_STATE, FALSE, EventName(tag, std::to_string(writer)).c_str());
    const HANDLE start = ::OpenEventA(SYNCHRONIZE, FALSE, EventName(tag, "start").c_str());
    if (!ready || !start || !::SetEvent(ready) || ::WaitForSingleObject(start, 60000) != WAIT_OBJECT_0)
        return 2;
    try {
        auto journal = run::Journal::Open(path);
        for (int i = 0; i < count; ++i)
            journal->Append(NumberedRecord(writer, static_cast<std::uint64_t>(i), LineSize(i)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer %d: %s\n", writer, e.what());
        return 1;
    }
    return 0;
}

// A started writer process and its end.
class WriterProcess {
  public:
    WriterProcess(const std::string& path, int writer, int count, const std::string& tag) {
        char self[MAX_PATH];
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string command = "\"" + std::string(self) + "\" " + WriterFlag + " \"" + path + "\" " +
                              std::to_string(writer) + " " + std::to_string(count) + " " + tag;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info_)) {
            ::CloseHandle(info_.hThread);
        } else {
            info_.hProcess = nullptr;
        }
    }
    ~WriterProcess() {
        if (!info_.hProcess) return;
        ::TerminateProcess(info_.hProcess, 99);
        ::WaitForSingleObject(info_.hProcess, 10000);
        ::CloseHandle(info_.hProcess);
    }
    bool started() const { return info_.hProcess != nullptr; }
    // Its exit code; -1 when it did not end within two minutes.
    int Finish() {
        if (::WaitForSingleObject(info_.hProcess, 120000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(info_.hProcess, &code);
        return static_cast<int>(code);
    }

  private:
    PROCESS_INFORMATION info_{};
};

// Two writers that start appending at the same moment, each `count` records of its own.
void TwoWriters(const std::string& path, int count) {
    const std::string tag = std::to_string(::GetCurrentProcessId()) + "-" +
                            std::to_string(::GetTickCount64());
    const HANDLE start = ::CreateEventA(nullptr, TRUE, FALSE, EventName(tag, "start").c_str());
    HANDLE ready[2];
    for (int w = 0; w < 2; ++w)
        ready[w] = ::CreateEventA(nullptr, TRUE, FALSE, EventName(tag, std::to_string(w)).c_str());
    [&] {
        WriterProcess writers[2] = {{path, 0, count, tag}, {path, 1, count, tag}};
        for (const WriterProcess& w : writers) ASSERT_TRUE(w.started()) << "no writer process";
        ASSERT_EQ(::WaitForMultipleObjects(2, ready, TRUE, 60000), WAIT_OBJECT_0)
            << "the writers did not come up";
        ::SetEvent(start);  // both go
        for (WriterProcess& w : writers) EXPECT_EQ(w.Finish(), 0);
    }();
    for (HANDLE h : {start, ready[0], ready[1]}) ::CloseHandle(h);
}

TEST(Win32JournalProcesses, TwoProgramsAppendingManyRecordsSomeOver8KiBNeverMixTheirLines) {
    const int count = 150;
    for (const char* name : {"units.csv", "units.jsonl"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir / name;
        TwoWriters(path, count);
        ExpectTwoWritersWholeAndInOrder(*run::JournalFormatOf(path), FileText(path), count);
    }
}

}  // namespace
}  // namespace ctflash::test

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == ctflash::test::WriterFlag)
        return ctflash::test::Writer(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

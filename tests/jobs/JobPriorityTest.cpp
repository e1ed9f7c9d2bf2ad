// The worker gets its job's priority from the OS layer: on Linux a "Lower" worker runs one
// nice step above the thread that started it, a "Normal" one at the same.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/jobs/QueueDispatcher.h"
#include "ui/jobs/Job.h"

namespace ctflash {
namespace {

int OwnNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

TEST(JobPriorityTest, WorkerRunsAtTheJobsPriority) {
    const int base = OwnNice();
    ASSERT_LT(base, 19);
    for (auto [priority, step] : {std::pair{JobPriority::Lower, 1}, {JobPriority::Normal, 0}}) {
        test::QueueDispatcher ui;
        Job job(ui, priority);
        int workerNice = -100;
        bool finished = false;
        job.SetOnExecute([&](Job&, JobContext&) { workerNice = OwnNice(); });
        job.SetOnTerminate([&](Job&, JobContext&) { finished = true; });
        job.Start();
        ASSERT_TRUE(ui.RunUntil([&] { return finished; }));
        EXPECT_EQ(workerNice, base + step) << step;
        EXPECT_EQ(OwnNice(), base);  // the UI thread keeps its own
    }
}

}  // namespace
}  // namespace ctflash

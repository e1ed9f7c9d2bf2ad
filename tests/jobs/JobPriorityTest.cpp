// The worker gets its job's priority from the OS layer, as the system reports it on the worker
// itself: a "Lower" worker runs one step below the thread that started it (Linux: one nice
// step; Windows: below normal), a "Normal" one at the same.
#include <gtest/gtest.h>

#include "tests/jobs/QueueDispatcher.h"
#include "tests/jobs/ThreadPriorityProbe.h"
#include "ui/jobs/Job.h"

namespace ctflash {
namespace {

TEST(JobPriorityTest, WorkerRunsAtTheJobsPriority) {
    const int base = test::OwnSchedulingPriority();
    ASSERT_GT(base, -19);  // room for a step below (Linux: nice 19 is the lowest)
    for (auto [priority, step] : {std::pair{JobPriority::Lower, 1}, {JobPriority::Normal, 0}}) {
        test::QueueDispatcher ui;
        Job job(ui, priority);
        int workerPriority = -100;
        bool finished = false;
        job.SetOnExecute([&](Job&, JobContext&) { workerPriority = test::OwnSchedulingPriority(); });
        job.SetOnTerminate([&](Job&, JobContext&) { finished = true; });
        job.Start();
        ASSERT_TRUE(ui.RunUntil([&] { return finished; }));
        EXPECT_EQ(workerPriority, base - step) << step;
        EXPECT_EQ(test::OwnSchedulingPriority(), base);  // the UI thread keeps its own
    }
}

}  // namespace
}  // namespace ctflash

// The job mechanism on its own: phases, threads, order of hand-overs, errors.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/jobs/Job.h"

namespace ctflash {
namespace {

// Drives a Job through its start, execute and terminate handlers and checks which thread each one
// runs on. The handlers append to shared local variables that the test body reads once WaitForEnd
// has returned. The worker's steps reach the UI thread through Synchronize, so they need the event
// loop that WaitForEnd turns. One test pins the exact order of events at two priorities, the other
// follows exceptions thrown in a step and in the body.
bool OnUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs the UI thread's events until the job has ended (or 5 s passed).
void WaitForEnd(Job& job) {
    // A job that has already ended would not emit Ended again, and the loop would then sit out the
    // full timeout.
    if (!job.IsRunning()) return;
    QEventLoop loop;
    QObject::connect(&job, &Job::Ended, &loop, &QEventLoop::quit);
    // A timeout is not reported here: callers notice it by checking IsRunning afterwards.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

class JobPriorityTest : public ::testing::TestWithParam<QThread::Priority> {};

TEST_P(JobPriorityTest, PhasesRunInOrderOnTheirThreads) {
    Job job(GetParam());
    std::vector<std::string> events;
    // Neither tested priority equals this start value, so the check below fails if the body never
    // runs.
    QThread::Priority workerPriority = QThread::InheritPriority;
    int starts = 0;

    job.SetOnStart([&](Job& j, JobContext& c) {
        ++starts;
        events.push_back(std::string("start ui=") + (OnUiThread() ? "1" : "0") +
                         " running=" + (j.IsRunning() ? "1" : "0"));
        // On the UI thread a hand-over runs at once, before Start has returned.
        c.Synchronize([&] { events.push_back("inline step"); });
    });
    job.SetOnExecute([&](Job&, JobContext& c) {
        workerPriority = QThread::currentThread()->priority();
        // Taken on the worker, outside the step, because inside the step the current thread is the
        // UI thread.
        const bool onWorker = !OnUiThread();
        for (int i = 1; i <= 3; ++i)
            c.Synchronize([&, i] {
                events.push_back("step " + std::to_string(i) + " ui=" +
                                 (OnUiThread() ? "1" : "0") +
                                 " worker=" + (onWorker ? "1" : "0"));
            });
    });
    job.SetOnTerminate([&](Job& j, JobContext&) {
        events.push_back(std::string("finish ui=") + (OnUiThread() ? "1" : "0") +
                         " running=" + (j.IsRunning() ? "1" : "0"));
    });
    bool endedAfterFinish = false;
    QObject::connect(&job, &Job::Ended, [&] { endedAfterFinish = events.back().rfind("finish", 0) == 0; });

    job.Start();
    // Lands before "step 1" because the worker's steps wait for the event loop, which first turns
    // in WaitForEnd.
    events.push_back("start returned");
    job.Start();  // refused: the job runs
    EXPECT_TRUE(job.IsRunning());
    WaitForEnd(job);

    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(job.IsRunning());
    EXPECT_TRUE(endedAfterFinish);
    EXPECT_EQ(workerPriority, GetParam());
    const std::vector<std::string> expected{
        "start ui=1 running=1", "inline step",          "start returned",
        "step 1 ui=1 worker=1", "step 2 ui=1 worker=1", "step 3 ui=1 worker=1",
        "finish ui=1 running=0"};
    EXPECT_EQ(events, expected);

    // The same job runs again once it has ended.
    job.Start();
    WaitForEnd(job);
    EXPECT_EQ(starts, 2);
}

INSTANTIATE_TEST_SUITE_P(ReadsAndWrites, JobPriorityTest,
                         ::testing::Values(QThread::LowPriority, QThread::NormalPriority));

TEST(JobTest, StepErrorReturnsToWorkerAndBodyErrorIsDropped) {
    Job job(QThread::NormalPriority);
    std::string caught;
    bool finished = false;
    job.SetOnExecute([&](Job&, JobContext& c) {
        try {
            c.Synchronize([] { throw std::runtime_error("step failed"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        throw std::runtime_error("body failed");  // must not reach anybody
    });
    // Setting the flag here proves that the terminate handler runs even though the body threw.
    job.SetOnTerminate([&](Job&, JobContext&) { finished = true; });
    job.Start();
    WaitForEnd(job);
    EXPECT_EQ(caught, "step failed");
    EXPECT_TRUE(finished);
    EXPECT_FALSE(job.IsRunning());
}

}  // namespace
}  // namespace ctflash

// The job mechanism on its own: phases, threads, order of hand-overs, errors.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/jobs/QueueDispatcher.h"
#include "ui/jobs/Job.h"

namespace ctflash {
namespace {

class JobTest : public ::testing::TestWithParam<JobPriority> {
protected:
    bool OnUiThread() const { return std::this_thread::get_id() == ui_; }
    bool WaitForEnd(Job& job) {
        return dispatcher_.RunUntil([&] { return !job.IsRunning() && ended_; });
    }

    std::thread::id ui_ = std::this_thread::get_id();
    test::QueueDispatcher dispatcher_;
    bool ended_ = false;
};

TEST_P(JobTest, PhasesRunInOrderOnTheirThreads) {
    Job job(dispatcher_, GetParam());
    std::vector<std::string> events;
    int starts = 0;

    job.SetOnStart([&](Job& j, JobContext& c) {
        ++starts;
        events.push_back(std::string("start ui=") + (OnUiThread() ? "1" : "0") +
                         " running=" + (j.IsRunning() ? "1" : "0"));
        // On the UI thread a hand-over runs at once, before Start has returned.
        c.Synchronize([&] { events.push_back("inline step"); });
    });
    job.SetOnExecute([&](Job&, JobContext& c) {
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
    job.SetOnEnded([&] {
        endedAfterFinish = events.back().rfind("finish", 0) == 0 && OnUiThread();
        ended_ = true;
    });

    job.Start();
    events.push_back("start returned");
    job.Start();  // refused: the job runs
    EXPECT_TRUE(job.IsRunning());
    ASSERT_TRUE(WaitForEnd(job));

    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(endedAfterFinish);
    const std::vector<std::string> expected{
        "start ui=1 running=1", "inline step",          "start returned",
        "step 1 ui=1 worker=1", "step 2 ui=1 worker=1", "step 3 ui=1 worker=1",
        "finish ui=1 running=0"};
    EXPECT_EQ(events, expected);

    // The same job runs again once it has ended.
    ended_ = false;
    job.Start();
    ASSERT_TRUE(WaitForEnd(job));
    EXPECT_EQ(starts, 2);
}

INSTANTIATE_TEST_SUITE_P(ReadsAndWrites, JobTest,
                         ::testing::Values(JobPriority::Lower, JobPriority::Normal),
                         [](const auto& info) {
                             return info.param == JobPriority::Lower ? "Lower" : "Normal";
                         });

TEST(JobErrorsTest, StepErrorReturnsToWorkerAndBodyErrorIsDropped) {
    test::QueueDispatcher ui;
    Job job(ui, JobPriority::Normal);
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
    job.SetOnTerminate([&](Job&, JobContext&) { finished = true; });
    job.Start();
    ASSERT_TRUE(ui.RunUntil([&] { return finished; }));
    EXPECT_EQ(caught, "step failed");
    EXPECT_FALSE(job.IsRunning());
}

// A UI thread whose window goes: the tasks it holds then are destroyed unrun, and Post
// refuses from then on, as a face's dispatcher does once its window is gone.
class ClosingDispatcher : public Dispatcher {
public:
    void Post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        if (closed_) throw std::runtime_error("window gone");
        held_.push_back(std::move(task));
        posted_.notify_one();
    }
    bool WaitForPost() {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, std::chrono::seconds(5), [&] { return !held_.empty(); });
    }
    void Close() {
        std::vector<std::function<void()>> dropped;
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(held_);
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    bool closed_ = false;
    std::vector<std::function<void()>> held_;
};

// A worker must not wait for ever on a UI thread that is gone: its hand-over fails, whether
// the step was queued before the window went or handed over after, and the worker ends.
TEST(JobErrorsTest, HandOverToAGoneUiThreadFailsAndTheWorkerEnds) {
    for (const bool queuedBefore : {true, false}) {
        SCOPED_TRACE(queuedBefore ? "queued, then the window went" : "window gone first");
        ClosingDispatcher ui;
        std::promise<std::string> outcome;
        {
            Job job(ui, JobPriority::Normal);
            bool stepRan = false;
            job.SetOnExecute([&](Job&, JobContext& c) {
                try {
                    c.Synchronize([&] { stepRan = true; });
                    outcome.set_value("the hand-over returned");
                } catch (const std::exception& e) {
                    outcome.set_value(std::string("failed: ") + e.what());
                }
            });
            if (!queuedBefore) ui.Close();
            job.Start();
            if (queuedBefore) {
                ASSERT_TRUE(ui.WaitForPost());
                ui.Close();
            }
            auto result = outcome.get_future();
            ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
            EXPECT_EQ(result.get().rfind("failed: ", 0), 0u);
            EXPECT_FALSE(stepRan);
        }  // joins the worker: its end notification fails too, and it ends
    }
}

}  // namespace
}  // namespace ctflash

// The Win32 face's dispatcher on a real window, under Wine: a job's hand-overs run on the
// window's thread in order, and none waits for ever once the window is gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/jobs/Job.h"
#include "ui/win32/Win32Dispatcher.h"

namespace ctflash {
namespace {

using namespace std::chrono_literals;

// A message-only window wired to the dispatcher as the main window is: it runs the tasks on
// TaskMessage and, if `tellsDispatcher`, says so as it goes.
class TaskWindow {
public:
    TaskWindow(Win32Dispatcher& ui, bool tellsDispatcher) : ui_(ui), tells_(tellsDispatcher) {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.lpszClassName = L"CtflashTaskWindow";
            return ::RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        handle = ::CreateWindowExW(0, L"CtflashTaskWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, ::GetModuleHandleW(nullptr), this);
        ui_.SetWindow(handle);
    }
    ~TaskWindow() {
        if (handle) ::DestroyWindow(handle);
    }

    // Runs this thread's messages until `done` holds; false after `limit`.
    static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        }
        return true;
    }

    HWND handle = nullptr;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<TaskWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == Win32Dispatcher::TaskMessage) {
            self->ui_.Run();
            return 0;
        }
        if (self && message == WM_NCDESTROY) {
            if (self->tells_) self->ui_.WindowGone();
            self->handle = nullptr;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    Win32Dispatcher& ui_;
    bool tells_;
};

TEST(Win32DispatcherTest, HandOversRunOnTheWindowsThreadInOrder) {
    Win32Dispatcher ui;
    TaskWindow window(ui, true);
    ASSERT_NE(window.handle, nullptr);
    const auto uiThread = std::this_thread::get_id();
    std::vector<std::string> steps;
    bool ended = false;
    Job job(ui, JobPriority::Normal);
    job.SetOnExecute([&](Job&, JobContext& c) {
        for (int i = 1; i <= 50; ++i)
            c.Synchronize([&, i] {
                steps.push_back(std::to_string(i) +
                                (std::this_thread::get_id() == uiThread ? "" : " elsewhere"));
            });
    });
    job.SetOnEnded([&] { ended = true; });
    job.Start();
    ASSERT_TRUE(TaskWindow::PumpUntil([&] { return ended; }));
    ASSERT_EQ(steps.size(), 50u);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(steps[i - 1], std::to_string(i));
}

// Once the window is gone the worker's hand-over fails at once, whether its step was queued
// before the window went or handed over after, and whether the window told the dispatcher
// (the main window does) or the handle simply stopped existing; the worker then ends.
TEST(Win32DispatcherTest, HandOverToAWindowThatIsGoneFailsAndTheWorkerEnds) {
    struct Case {
        const char* what;
        bool queuedBefore;
        bool tellsDispatcher;
    };
    const std::vector<Case> cases{
        {"queued, then the window went", true, true},
        {"the window went, then the hand-over", false, true},
        {"the handle went without a word, then the hand-over", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Win32Dispatcher ui;
        std::promise<std::string> outcome;
        auto result = outcome.get_future();
        {
            TaskWindow window(ui, c.tellsDispatcher);
            ASSERT_NE(window.handle, nullptr);
            std::promise<void> windowGone;
            auto gone = windowGone.get_future();
            bool stepRan = false;
            Job job(ui, JobPriority::Normal);
            job.SetOnExecute([&](Job&, JobContext& context) {
                if (!c.queuedBefore) gone.wait();
                try {
                    context.Synchronize([&] { stepRan = true; });
                    outcome.set_value("the hand-over returned");
                } catch (const std::exception& e) {
                    outcome.set_value(std::string("failed: ") + e.what());
                }
            });
            job.Start();
            if (c.queuedBefore) {
                // The step waits in the window's queue, where nothing runs it.
                MSG message;
                const auto deadline = std::chrono::steady_clock::now() + 5s;
                while (!::PeekMessageW(&message, window.handle, Win32Dispatcher::TaskMessage,
                                       Win32Dispatcher::TaskMessage, PM_NOREMOVE)) {
                    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nothing queued";
                    ::Sleep(1);
                }
            }
            ::DestroyWindow(window.handle);
            windowGone.set_value();
            ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
            EXPECT_EQ(result.get().rfind("failed: ", 0), 0u);
            EXPECT_FALSE(stepRan);
        }  // joins the worker, whose end notification cannot be handed over either
    }
}

}  // namespace
}  // namespace ctflash

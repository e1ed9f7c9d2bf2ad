#include "ui/win32/Win32Dispatcher.h"

#include <utility>

namespace ctflash {

void Win32Dispatcher::Post(std::function<void()> task) {
    auto* carried = new std::function<void()>(std::move(task));
    // The message queue keeps the order; a full queue (10,000 messages) only delays.
    while (!::PostMessageW(window_, TaskMessage, 0, reinterpret_cast<LPARAM>(carried))) ::Sleep(1);
}

void Win32Dispatcher::Run(LPARAM message) {
    auto* task = reinterpret_cast<std::function<void()>*>(message);
    try {
        (*task)();
    } catch (...) {
        delete task;
        throw;
    }
    delete task;
}

}  // namespace ctflash

#pragma once
// The console's Abort button: a signal (Ctrl-C, SIGTERM, Ctrl-Break) aborts every exchange
// that runs, each as its window's Abort would. An exchange that registers after the press is
// aborted at once, so a Ctrl-C between the start and the first exchange is not lost.
#include <atomic>
#include <mutex>
#include <vector>

namespace ctflash {

class AbortForwarder {
public:
    // Any thread. The flag stays registered until Remove.
    void Add(std::atomic<bool>& flag);
    void Remove(std::atomic<bool>& flag);
    // Sets every registered flag, and every flag added from now on.
    void AbortAll();
    bool Aborted() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::atomic<bool>*> flags_;
    bool aborted_ = false;
};

// Keeps an exchange's AbortFlag registered for as long as it lives.
class AbortRegistration {
public:
    AbortRegistration(AbortForwarder& forwarder, std::atomic<bool>& flag)
        : forwarder_(forwarder), flag_(flag) {
        forwarder_.Add(flag_);
    }
    ~AbortRegistration() { forwarder_.Remove(flag_); }
    AbortRegistration(const AbortRegistration&) = delete;
    AbortRegistration& operator=(const AbortRegistration&) = delete;

private:
    AbortForwarder& forwarder_;
    std::atomic<bool>& flag_;
};

}  // namespace ctflash

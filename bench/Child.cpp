/*
 * Starts a program by fork and exec, reads its output through a pipe when asked, and reaps it with
 * its resource figures. readLine and rest draw on the same buffer, so bytes read past one line
 * wait for the next call. ended and wait both finish in collect, which sets done_; after that the
 * process id is not waited for again.
 */
#include "bench/Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace ctflash::bench {

Child::Child(const std::vector<std::string>& argv, int stdinFd, int stdoutFd, bool pipeStdout,
             const std::vector<std::string>& env) {
    int pipeFds[2] = {-1, -1};
    // Both ends close at exec, but the copies dup2 makes do not inherit that flag, so the program
    // keeps only its descriptors 1 and 2 on the pipe.
    if (pipeStdout && pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(stdinFd >= 0 ? stdinFd : null, 0);
        dup2(pipeStdout ? pipeFds[1] : (stdoutFd >= 0 ? stdoutFd : null), 1);
        dup2(pipeStdout ? pipeFds[1] : null, 2);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when exec failed. _exit skips the exit handlers and buffered output copied
        // from the parent; 127 is what a shell gives for a command not found.
        _exit(127);
    }
    // The parent gives up its write end, or reading would not report end of file once the program
    // is gone.
    if (pipeStdout) {
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
    }
}

Child::~Child() {
    // With no time allowed, a program still running is killed and reaped, so no zombie stays
    // behind.
    if (!done_) wait(0);
    if (out_ >= 0) ::close(out_);
}

// A blank line, a timeout and the end of the output all come back as an empty string. An
// unfinished last line stays in the buffer for rest.
std::string Child::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || out_ < 0) return {};
        pollfd p{out_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left decides.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return {};
        buffered_.append(buf, static_cast<std::size_t>(n));
    }
}

std::string Child::rest() {
    while (out_ >= 0) {
        pollfd p{out_, POLLIN, 0};
        // Stops at 100 ms of silence, so a descendant that still holds the pipe open cannot block
        // this for good.
        if (::poll(&p, 1, 100) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) break;
        buffered_.append(buf, static_cast<std::size_t>(n));
    }
    std::string all;
    all.swap(buffered_);
    return all;
}

ChildEnd Child::collect(int status, const rusage& ru) {
    done_ = true;
    // Death by any signal also gives -1, not just a kill by wait.
    end_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end_.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                      static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    end_.maxRssKiB = ru.ru_maxrss;
    return end_;
}

bool Child::ended() {
    if (done_) return true;
    int status = 0;
    rusage ru{};
    if (wait4(pid_, &status, WNOHANG, &ru) == pid_) collect(status, ru);
    return done_;
}

ChildEnd Child::wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The end is checked before the deadline, so wait(0) on a program that has already finished
    // still returns its real status.
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            rusage ru{};
            wait4(pid_, &status, 0, &ru);
            collect(status, ru);
            // The program may have exited by itself just before the kill; the timeout is reported
            // as -1 all the same.
            end_.status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return end_;
}

}  // namespace ctflash::bench

#pragma once
// Runs a real program beside a test: its stdout (and optionally stderr) are captured
// through a pipe, it can be signalled, and waiting for it has a time limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ctflash::test {

class Process {
public:
    // argv[0] is the program path. stdin is /dev/null unless stdinPath is given.
    explicit Process(std::vector<std::string> argv, bool mergeStderr = false,
                     const std::string& stdinPath = "/dev/null") {
        Start(std::move(argv), mergeStderr, stdinPath, nullptr);
    }
    // stdin is a pipe the test writes with writeStdin (as a person or a barcode scanner
    // types) and ends with closeStdin.
    struct PipedStdin {};
    Process(std::vector<std::string> argv, PipedStdin, bool mergeStderr = false) {
        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        Start(std::move(argv), mergeStderr, {}, in);
        ::close(in[0]);
        in_ = in[1];
    }
    ~Process() {
        closeStdin();
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int st;
            waitpid(pid_, &st, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Writes `text` whole to the program's stdin (PipedStdin); false when it cannot (the
    // program has ended). A program that has ended must not end the test with SIGPIPE.
    bool writeStdin(const std::string& text) {
        static const bool ignored = (::signal(SIGPIPE, SIG_IGN), true);
        (void)ignored;
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(in_, text.data() + at, text.size() - at);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    void closeStdin() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

private:
    void Start(std::vector<std::string> argv, bool mergeStderr, const std::string& stdinPath,
               const int* inPipe) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            int in = inPipe ? inPipe[0] : ::open(stdinPath.c_str(), O_RDWR);
            if (in >= 0) dup2(in, 0);
            dup2(out[1], 1);
            if (mergeStderr) dup2(out[1], 2);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }

public:
    pid_t pid() const { return pid_; }
    void signal(int sig) const { ::kill(pid_, sig); }

    // Reads stdout until a full line arrives (without its newline) or timeoutMs passes.
    std::string readLine(int timeoutMs = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto nl = buffered_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                consumed_ += line + "\n";
                return line;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0 || !pump(left)) return {};
        }
    }

    // Waits for the exit (killing the program after timeoutMs); returns the exit status, or
    // -1 when it had to be killed, 128+N when a signal N ended it. All remaining output is
    // collected into output().
    int wait(int timeoutMs = 30000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int st = 0;
        for (;;) {
            pid_t r = wait4(pid_, &st, WNOHANG, &usage_);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                wait4(pid_, &st, 0, &usage_);
                exited_ = true;
                drain();
                return -1;
            }
            pump(20);
        }
        exited_ = true;
        drain();
        if (WIFEXITED(st)) return WEXITSTATUS(st);
        if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
        return -1;
    }

    // The most memory the program held at once (its peak resident set), in KiB; after wait().
    long peakKiB() const { return usage_.ru_maxrss; }

    // Sends `sig` and returns once the program has acted on it: true when it did within
    // timeoutMs. For ctflash-cli, whose one thread takes the abort signals one after another
    // (AbortSignals): once a signal has left the pending set it is being acted on, and once a
    // second one has left it too, the first one's abort has been passed on.
    bool signalTaken(int sig, int timeoutMs = 5000) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (int round = 0; round < 2; ++round) {
            signal(sig);
            while (Pending(sig)) {
                if (std::chrono::steady_clock::now() > deadline) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }

    // Everything the program printed so far (lines already returned by readLine included).
    std::string output() const { return consumed_ + buffered_; }

private:
    // Whether `sig` waits in the process's pending set (ShdPnd in /proc/PID/status).
    bool Pending(int sig) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("ShdPnd:", 0) != 0) continue;
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (sig - 1)) & 1;
        }
        return false;  // gone
    }

    bool pump(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return true;
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        buffered_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    void drain() {
        for (;;) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) return;
            char buf[4096];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return;
            buffered_.append(buf, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    bool exited_ = false;
    std::string buffered_;
    std::string consumed_;
    rusage usage_{};
};

// `argv` with its stderr into `errFile`, so that stdout and stderr can be read apart.
inline std::vector<std::string> ErrTo(const std::vector<std::string>& argv,
                                      const std::string& errFile) {
    std::vector<std::string> a{"/bin/sh", "-c", "f=$1; shift; exec \"$0\" \"$@\" 2>\"$f\"",
                               argv.front(), errFile};
    a.insert(a.end(), argv.begin() + 1, argv.end());
    return a;
}

}  // namespace ctflash::test

#pragma once
// A program run by the benchmark: its stdin/stdout go where the benchmark says, its stdout
// can be read line by line, and its end is collected with wait4 for the CPU and memory
// figures.
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace ctflash::bench {

struct ChildEnd {
    int status = -1;        // exit status; -1 when it had to be killed
    double cpuSeconds = 0;  // user + sys
    long maxRssKiB = 0;
};

class Child {
  public:
    // stdinFd / stdoutFd: -1 for /dev/null; pipeStdout: stdout and stderr go to a pipe that
    // readLine reads (else stderr goes to /dev/null).
    Child(const std::vector<std::string>& argv, int stdinFd, int stdoutFd, bool pipeStdout,
          const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of stdout, or empty after timeoutMs.
    std::string readLine(int timeoutMs);
    // Waits for the end, killing the program after timeoutMs.
    ChildEnd wait(int timeoutMs);
    // What it printed and nobody read yet (call after wait).
    std::string rest();
    // Whether it has ended (collects it if so).
    bool ended();
    pid_t pid() const { return pid_; }

  private:
    ChildEnd collect(int status, const rusage& ru);

    pid_t pid_ = -1;
    int out_ = -1;
    bool done_ = false;
    ChildEnd end_;
    std::string buffered_;
};

}  // namespace ctflash::bench

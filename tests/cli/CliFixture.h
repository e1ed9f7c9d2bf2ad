#pragma once
// What the console tests share: a scratch folder, update images, block frames as a sender
// puts them on the line, a peer program whose stdin/stdout is a pty master, and the log
// lines of a run.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "protocol/CRC.h"
#include "tests/support/Files.h"
#include "tests/support/Images.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace ctflash::test {

// `size` bytes of the image from `offset`, filled up with SUB.
inline Bytes Chunk(const Bytes& image, std::size_t offset, std::size_t size) {
    Bytes d(size, SUB);
    for (std::size_t i = 0; i < size && offset + i < image.size(); ++i) d[i] = image[offset + i];
    return d;
}

// A block as a sender frames it: STX (or SOH for 128 bytes), number, complement, data, CRC.
inline Bytes Frame(std::uint8_t number, const Bytes& data, bool badCrc = false,
                   bool badComplement = false) {
    Bytes f;
    f.push_back(data.size() == ShortBlockDataSize ? SOH : STX);
    f.push_back(number);
    f.push_back(static_cast<std::uint8_t>(255 - number + (badComplement ? 1 : 0)));
    f.insert(f.end(), data.begin(), data.end());
    std::uint16_t crc = Crc16(data.data(), data.size());
    if (badCrc) crc ^= 0x0101;
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    f.push_back(static_cast<std::uint8_t>(crc));
    return f;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The flash-progress codes as the capture plays them.
inline Bytes FlashCodes() {
    Bytes b;
    for (const auto& step : FlashProgress) b.insert(b.end(), step.bytes.begin(), step.bytes.end());
    return b;
}

inline std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline const std::vector<std::string>& CaptureTail() {
    static const std::vector<std::string> tail{"Имитируем запись во флешь :)",
                                               "12%", "25%", "37%", "50%", "62%",
                                               "75%", "87%", "100%", "Завершено"};
    return tail;
}

// A peer program (lrzsz) with stdin and stdout on a pty master, run in `dir`.
class PeerOnMaster {
public:
    PeerOnMaster(std::vector<std::string> argv, int masterFd, const std::string& dir) {
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(masterFd, 0);
            dup2(masterFd, 1);
            int err = ::open("/dev/null", O_WRONLY);
            if (err >= 0) dup2(err, 2);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~PeerOnMaster() {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Exit status, or -1 when it had to be killed after timeoutMs.
    int wait(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int st = 0;
        while (waitpid(pid_, &st, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, &st, 0);
                done_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        done_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
};

// `argv` run with LANG=`lang` (the tests leave LC_ALL and LC_MESSAGES unset: CliTestMain.cpp).
inline std::vector<std::string> InLocale(const std::string& lang, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/env", "LANG=" + lang});
    return argv;
}

inline const std::string Cli = CTFLASH_CLI;
inline const std::string Sim = CTFLASH_SIM;

}  // namespace ctflash::test

#pragma once
// A real ser2net for tests: started on 127.0.0.1 with a configuration file written here, one
// TCP port per device it serves, each either RFC 2217 (telnet with the COM-PORT option) or
// raw; stopped (and startable again on the same ports) by the test. Its log goes to a file
// in the scratch folder, which a failing test can print. Each port is served as README
// configures it (chardelay off), or with ser2net's defaults as they come.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ctflash::test {

#ifndef CTFLASH_SER2NET
#define CTFLASH_SER2NET "ser2net"
#endif

// A TCP port on 127.0.0.1 that nothing listens on just now.
inline int FreeTcpPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free TCP port");
    ::close(s);
    return ntohs(a.sin_port);
}

// Whether something listens on 127.0.0.1:port (from the kernel's table, without connecting:
// a connection would make ser2net open the device).
inline bool Listening(int port) {
    std::ifstream tcp("/proc/net/tcp");
    char want[16];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    for (std::string line; std::getline(tcp, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == want && state == "0A") return true;
    }
    return false;
}

class Ser2net {
public:
    struct Device {
        bool rfc2217;          // telnet(rfc2217) accepter; else raw TCP
        std::string path;      // the device (a pty slave, or a symlink to one)
        std::string settings;  // ser2net's line settings for it, e.g. "115200n81"
        // ser2net's default holds the device's bytes back for a moment to send more at once;
        // off, each goes out as it comes (README's configuration).
        bool chardelay = false;
    };

    Ser2net(std::vector<Device> devices, const std::filesystem::path& dir)
        : devices_(std::move(devices)), config_(dir / "ser2net.yaml"), log_(dir / "ser2net.log") {
        for (std::size_t i = 0; i < devices_.size(); ++i) ports_.push_back(FreeTcpPort());
        std::ofstream out(config_);
        out << "%YAML 1.1\n---\n";
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            const Device& d = devices_[i];
            out << "connection: &port" << i << "\n"
                << "  accepter: " << (d.rfc2217 ? "telnet(rfc2217),tcp" : "tcp")
                << ",127.0.0.1," << ports_[i] << "\n"
                << "  connector: serialdev," << d.path << "," << d.settings << ",local\n";
            out << "  options:\n";
            if (!d.chardelay) out << "    chardelay: false\n";
            // What it wrote to the device, for a failing test to show.
            out << "    trace-write: " << TracePath(i).string() << "\n";
        }
        out.close();
        Start();
    }
    ~Ser2net() { Stop(SIGKILL); }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    // The port name ctflash opens device i by.
    std::string Name(std::size_t i) const {
        return std::string(devices_[i].rfc2217 ? "rfc2217" : "socket") + "://127.0.0.1:" +
               std::to_string(ports_[i]);
    }
    int TcpPort(std::size_t i) const { return ports_[i]; }
    pid_t Pid() const { return pid_; }

    // Starts it (again) and waits until it listens on every port.
    void Start() {
        if (pid_ > 0) return;
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // A test that dies leaves no server behind on its port.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const int none = ::open("/dev/null", O_RDONLY);
            if (log >= 0) dup2(log, 1), dup2(log, 2);
            if (none >= 0) dup2(none, 0);
            // -d: stay in the foreground, logging to stdout; -u: no UUCP lock files.
            execlp(CTFLASH_SER2NET, CTFLASH_SER2NET, "-d", "-u", "-c", config_.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int port : ports_) {
            while (!Listening(port)) {
                int st;
                if (waitpid(pid_, &st, WNOHANG) == pid_) {
                    pid_ = -1;
                    throw std::runtime_error("ser2net ended at once: " + Log());
                }
                if (std::chrono::steady_clock::now() > end)
                    throw std::runtime_error("ser2net does not listen: " + Log());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    // Stops it with `sig` and waits until it is gone.
    void Stop(int sig = SIGTERM) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        int st;
        waitpid(pid_, &st, 0);
        pid_ = -1;
    }

    // The bytes it passed from the network to device i, as hex, the last `tail` of them.
    std::string DeviceTrace(std::size_t i, std::size_t tail = 32) const {
        std::ifstream in(TracePath(i), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        std::string hex = std::to_string(bytes.size()) + " bytes to the device, ending";
        for (std::size_t k = bytes.size() > tail ? bytes.size() - tail : 0; k < bytes.size(); ++k) {
            char two[4];
            std::snprintf(two, sizeof two, " %02X", static_cast<unsigned char>(bytes[k]));
            hex += two;
        }
        return hex;
    }

    std::string Log() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path TracePath(std::size_t i) const {
        return log_.parent_path() / ("ser2net-to-device" + std::to_string(i) + ".bin");
    }

    std::vector<Device> devices_;
    std::filesystem::path config_, log_;
    std::vector<int> ports_;
    pid_t pid_ = -1;
};

}  // namespace ctflash::test

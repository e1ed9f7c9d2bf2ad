// What the POSIX backend does beyond the port contract (PosixPortContract.cpp): why an open
// failed, the names it takes, the line settings, exclusivity against other programs, low
// latency, writes that cannot drain and signals during a wait — on real pseudo-terminals
// (and a few things that are not ports).
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>

#include "comm/Port.h"
#include "comm/PortBackends.h"
#include "comm/PortListing.h"
#include "comm/posix/DevicePath.h"
#include "comm/posix/OpenFailureReason.h"
#include "comm/posix/PosixPortDevice.h"
#include "tests/comm/PortTestSupport.h"
#include "tests/support/PtyPair.h"

namespace ctflash::test {
namespace {

using namespace std::chrono_literals;
constexpr std::uint8_t Untouched = 0xEE;

bool DescriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Opens `name` through the system's backend and hands the device to `port`, as OpenPort
// does, keeping its descriptor in sight; -1 when none was opened.
int OpenSeeingDescriptor(Port& port, const std::string& name, std::uint32_t baud = 115200) {
    std::unique_ptr<PortDevice> device;
    PortOpenFailure why;
    const bool opened = SystemPortBackend().Open(name, baud, device, why);
    EXPECT_TRUE(opened) << name << ": " << why.reason;
    const int fd = device ? static_cast<device::PosixPortDevice&>(*device).fd() : -1;
    port.Adopt(std::move(device), name);
    return fd;
}

TEST(ClosePort, ClosesItsOwnDescriptorOnceAndNeverDescriptorZero) {
    if (!DescriptorOpen(0)) {
        ASSERT_EQ(::open("/dev/null", O_RDONLY), 0);
    }
    Port port;
    EXPECT_FALSE(port.ClosePort());  // before any open
    EXPECT_TRUE(DescriptorOpen(0));

    EXPECT_FALSE(port.OpenPort("/dev/ctflash-test-no-such-port", 115200));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ClosePort());  // after a failed open
    EXPECT_TRUE(DescriptorOpen(0));

    PtyPair pty;
    const int fd = OpenSeeingDescriptor(port, pty.slavePath());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(DescriptorOpen(fd));
    EXPECT_TRUE(port.ClosePort());
    EXPECT_FALSE(DescriptorOpen(fd));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ClosePort());  // twice: the number may already belong to another file

    // Its owner going away closes it too.
    int gone = -1;
    {
        Port owned;
        gone = OpenSeeingDescriptor(owned, pty.slavePath());
        ASSERT_GE(gone, 0);
        EXPECT_TRUE(DescriptorOpen(gone));
    }
    EXPECT_FALSE(DescriptorOpen(gone));
}

// ---- Failed opens -----------------------------------------------------------------------

struct OpenFailCase {
    const char* name;
    enum Target { Missing, MissingShort, Regular, DevNull, Pty } target;
    std::uint32_t baud;
    int err;
    const char* step;
    const char* reason;  // the start of it
    bool descriptorKept;
};
void PrintTo(const OpenFailCase& c, std::ostream* os) { *os << c.name; }

class OpenFails : public ::testing::TestWithParam<OpenFailCase> {};

TEST_P(OpenFails, ReturnsFalseAndSaysWhy) {
    const auto& c = GetParam();
    PtyPair pty;
    char file[] = "/tmp/ctflash-comm-XXXXXX";
    int tmp = mkstemp(file);
    ASSERT_GE(tmp, 0);
    ::close(tmp);
    const std::string path = c.target == OpenFailCase::Missing ? "/dev/ctflash-test-no-such-port"
                             : c.target == OpenFailCase::MissingShort ? "ctflash-test-no-such-port"
                             : c.target == OpenFailCase::Regular      ? std::string(file)
                             : c.target == OpenFailCase::DevNull      ? "/dev/null"
                                                                      : pty.slavePath();

    Port port;
    EXPECT_FALSE(port.OpenPort(path, c.baud));
    EXPECT_EQ(port.LastOpenFailure().err, c.err);
    EXPECT_EQ(port.LastOpenFailure().step, c.step);
    EXPECT_EQ(port.LastOpenFailure().reason.rfind(c.reason, 0), 0u)
        << port.LastOpenFailure().reason;
    // Nothing is undone: a descriptor that was opened stays until ClosePort closes it.
    EXPECT_EQ(port.IsOpen(), c.descriptorKept);
    EXPECT_EQ(port.ClosePort(), c.descriptorKept);
    ::unlink(file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFails,
    ::testing::Values(OpenFailCase{"missing", OpenFailCase::Missing, 115200, ENOENT, "open",
                                   "no such device", false},
                      // A short name is looked for below /dev, and the reason says where.
                      OpenFailCase{"missing_short", OpenFailCase::MissingShort, 115200, ENOENT,
                                   "open", "no such device (/dev/ctflash-test-no-such-port)",
                                   false},
                      OpenFailCase{"regular_file", OpenFailCase::Regular, 115200, ENOTTY, "open",
                                   "not a serial port", true},
                      OpenFailCase{"dev_null", OpenFailCase::DevNull, 115200, ENOTTY, "open",
                                   "not a serial port", true},
                      OpenFailCase{"unknown_baud", OpenFailCase::Pty, 12345, EINVAL, "configure",
                                   "unsupported baud rate 12345", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Names as typed or picked -------------------------------------------------------------

TEST(DevicePath, ANameWithoutALeadingPathLiesBelowDev) {
    const std::pair<const char*, const char*> cases[] = {
        {"ttyUSB0", "/dev/ttyUSB0"}, {"pts/3", "/dev/pts/3"}, {"/dev/ttyS0", "/dev/ttyS0"},
        {"/tmp/link", "/tmp/link"},  {"./link", "./link"},    {"../x/link", "../x/link"},
    };
    for (const auto& [typed, opened] : cases) EXPECT_EQ(device::DevicePath(typed), opened) << typed;
}

TEST(OpenPort, TakesTheShortNameAndTheFullPath) {
    PtyPair pty;
    const std::string shortName = ShortPortName(pty.slavePath());
    ASSERT_EQ("/dev/" + shortName, pty.slavePath());  // pts/N
    for (const std::string& name : {shortName, pty.slavePath()}) {
        Port port;
        ASSERT_TRUE(port.OpenPort(name, 115200)) << name << ": " << port.LastOpenFailure().reason;
        EXPECT_EQ(port.Name(), name);
        pty.write("x");
        std::uint8_t got = 0;
        EXPECT_EQ(port.PortPoll(&got, 1), 1u) << name;
        EXPECT_EQ(got, 'x');
    }
}

// ---- Low latency ------------------------------------------------------------------------

TEST(OpenPort, AsksForLowLatencyAndOpensAnywayWhenTheDriverHasNone) {
    PtyPair pty;
    Port port;
    ASSERT_TRUE(port.OpenPort(pty.slavePath(), 115200));
    EXPECT_FALSE(port.LowLatency().took);
    EXPECT_EQ(port.LowLatency().text, "low latency: not offered by this driver");
}

TEST(ProbeLowLatency, SaysWhatTheDriverDoesOrWhyThePortWasNotTried) {
    PtyPair free, held;
    const int lock = ::open(held.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const std::pair<std::string, std::string> cases[] = {
        {ShortPortName(free.slavePath()), "low latency: not offered by this driver"},
        {held.slavePath(), "not tried: busy (held by another program)"},
        {"ctflash-test-no-such-port", "not tried: no such device"},
        {"/dev/null", "not tried: not a serial port"},
    };
    for (const auto& [name, text] : cases) {
        const PortLowLatency got = ProbeLowLatency(name);
        EXPECT_FALSE(got.took) << name;
        EXPECT_EQ(got.text, text) << name;
    }
    ::close(lock);
    // The probe leaves the port free for the next open.
    Port port;
    EXPECT_TRUE(port.OpenPort(free.slavePath(), 115200));
}

// ---- A port held by someone else ----------------------------------------------------------

// Another process opens the port through OpenPort and keeps it until told to go, then closes
// it as a program does. (Merely exiting would free a real device, but a pty keeps the
// exclusive flag while its master lives, and only root could open it again.)
class HoldingProcess {
  public:
    explicit HoldingProcess(const std::string& path) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);  // else the child's own copy keeps its read from ending
            Port port;
            char ok = port.OpenPort(path, 115200) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(go[0], &c, 1);
            port.ClosePort();
            _exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char ok = '0';
        if (::read(ready[0], &ok, 1) != 1) ok = '0';
        ::close(ready[0]);
        holding_ = ok == '1';
    }
    ~HoldingProcess() { release(); }
    bool holding() const { return holding_; }
    void release() {
        if (go_ < 0) return;
        ::close(go_);  // the child's read ends, it exits and the system frees the port
        go_ = -1;
        int st;
        waitpid(pid_, &st, 0);
    }

  private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool holding_ = false;
};

TEST(OpenPort, OfAPortHeldByAnotherProcessFailsBusyAndWorksOnceItIsFreed) {
    PtyPair pty;
    HoldingProcess other(pty.slavePath());
    ASSERT_TRUE(other.holding());

    Port port;
    EXPECT_FALSE(port.OpenPort(pty.slavePath(), 115200));
    EXPECT_EQ(port.LastOpenFailure().reason, "busy (held by another program)");
    port.ClosePort();

    other.release();
    EXPECT_TRUE(port.OpenPort(pty.slavePath(), 115200));
}

TEST(OpenPort, OfAPortLockedThroughAnotherDescriptorFailsBusy) {
    // flock belongs to the open file description: a second open in this process conflicts.
    PtyPair pty;
    int holder = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    Port port;
    EXPECT_FALSE(port.OpenPort(pty.slavePath(), 115200));
    EXPECT_EQ(port.LastOpenFailure().step, "lock");
    EXPECT_EQ(port.LastOpenFailure().err, EWOULDBLOCK);
    EXPECT_EQ(port.LastOpenFailure().reason, "busy (held by another program)");
    port.ClosePort();
    ::close(holder);

    // And ours holds it against the next comer in turn.
    ASSERT_TRUE(port.OpenPort(pty.slavePath(), 115200));
    int second = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (second >= 0) {  // root passes TIOCEXCL; the lock still stops it
        EXPECT_NE(flock(second, LOCK_EX | LOCK_NB), 0);
        ::close(second);
    } else {
        EXPECT_EQ(errno, EBUSY);
    }
}

// ---- Line settings ----------------------------------------------------------------------

struct SettingsCase {
    const char* name;
    bool hardwareFlow;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class LineSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LineSettings, AreRawEightNoneOneAndKeepHardwareFlowControl) {
    PtyPair pty;
    // Start from a cooked line, as a freshly plugged port is: echo, canonical input,
    // CR/LF translation, signals, XON/XOFF, output processing, 7 bits with parity.
    {
        int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        t.c_iflag |= ICRNL | IXON | IXOFF | IXANY | ISTRIP;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
        if (GetParam().hardwareFlow)
            t.c_cflag |= CRTSCTS;
        else
            t.c_cflag &= ~CRTSCTS;
        cfsetspeed(&t, B9600);
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }
    Port port;
    const int fd = OpenSeeingDescriptor(port, pty.slavePath());
    ASSERT_GE(fd, 0);

    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, GetParam().hardwareFlow);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    // And on the wire: every byte value arrives as sent, none swallowed, none echoed back.
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    pty.write(all);
    std::vector<std::uint8_t> got(256);
    EXPECT_EQ(port.PortReceive(got.data(), 256), 256u);
    EXPECT_EQ(got, all);
    EXPECT_TRUE(pty.read(1, 100).empty());
}

INSTANTIATE_TEST_SUITE_P(FlowControl, LineSettings,
                         ::testing::Values(SettingsCase{"no_hardware_flow", false},
                                           SettingsCase{"hardware_flow", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A write that cannot drain, a wait interrupted by signals ----------------------------

TEST(PortSend, ThatCannotDrainEndsAtItsTotalTimeOut) {
    // Output suspended: the driver takes nothing, so the write waits out 500 + n ms.
    PtyPair pty;
    Port port;
    const int fd = OpenSeeingDescriptor(port, pty.slavePath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcflow(fd, TCOOFF), 0);
    std::vector<std::uint8_t> data(100, 0x55);
    std::uint32_t sent = 1;
    const double ms = ElapsedMs([&] { sent = port.PortSend(data.data(), 100); });
    tcflow(fd, TCOON);
    EXPECT_EQ(sent, 0u);
    EXPECT_GE(ms, 550);
    EXPECT_LE(ms, 1000);
}

std::atomic<int> signalsCaught{0};
void CountSignal(int) { ++signalsCaught; }

TEST(PortPoll, SignalsDuringTheWaitNeitherShortenNorBreakIt) {
    PtyPair pty;
    Port port;
    ASSERT_TRUE(port.OpenPort(pty.slavePath(), 115200));
    struct sigaction sa {};
    sa.sa_handler = CountSignal;  // no SA_RESTART: every signal interrupts the wait
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    signalsCaught = 0;

    std::atomic<bool> stop{false};
    pthread_t reader = pthread_self();
    std::thread interrupter([&] {
        while (!stop) {
            std::this_thread::sleep_for(80ms);
            if (!stop) pthread_kill(reader, SIGUSR1);
        }
    });
    std::uint8_t b = Untouched;
    std::string failure;
    std::uint32_t got = 99;
    const double ms = ElapsedMs([&] { failure = Failure([&] { got = port.PortPoll(&b, 1); }); });
    stop = true;
    interrupter.join();
    sigaction(SIGUSR1, &old, nullptr);

    EXPECT_GE(signalsCaught.load(), 3);
    EXPECT_EQ(failure, "none");
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(b, Untouched);
    EXPECT_GE(ms, 450);
    EXPECT_LE(ms, 900);
}

// ---- Reasons for a person ---------------------------------------------------------------

TEST(OpenFailureReason, NamesTheCause) {
    const std::pair<int, std::string> cases[] = {
        {ENOENT, "no such device"},
        {ENODEV, "no such device"},
        {ENXIO, "no such device"},
        {EBUSY, "busy (held by another program)"},
        {EWOULDBLOCK, "busy (held by another program)"},
        {ENOTTY, "not a serial port"},
        {EACCES, "permission denied"},  // nothing to look at: no advice
        {EIO, std::strerror(EIO)},
    };
    for (const auto& [err, reason] : cases)
        EXPECT_EQ(device::OpenFailureReason(err, "/dev/ctflash-test-no-such-port"), reason)
            << "errno " << err;
}

// OpenPort run by the unprivileged user nobody (group nogroup, no other groups), in a child
// process; gives the reason it failed with, or "opened".
std::string ReasonForNobody(const std::string& path) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(out[0]);
        std::string reason = "cannot drop privileges";
        const passwd* nobody = getpwnam("nobody");
        if (nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
            setuid(nobody->pw_uid) == 0) {
            Port port;
            reason = port.OpenPort(path, 115200) ? "opened" : port.LastOpenFailure().reason;
        }
        (void)!::write(out[1], reason.data(), reason.size());
        _exit(0);
    }
    ::close(out[1]);
    std::string reason;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) reason.append(buf, n);
    ::close(out[0]);
    waitpid(pid, nullptr, 0);
    return reason;
}

TEST(OpenFailureReason, NamesAGroupOnlyWhenJoiningItWouldLetTheUserIn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a device away and to drop to nobody";
    const group* dialout = getgrnam("dialout");
    const passwd* daemon = getpwnam("daemon");
    ASSERT_NE(dialout, nullptr);
    ASSERT_NE(daemon, nullptr);
    const std::string dialoutName = dialout->gr_name, daemonName = daemon->pw_name;
    const gid_t dialoutGid = dialout->gr_gid;
    const uid_t daemonUid = daemon->pw_uid;
    const auto rootOnly = [](const std::string& p) {
        return "permission denied (" + p + " is root-only; check with 'ls -l " + p + "')";
    };
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
        std::function<std::string(const std::string&)> reason;
    } cases[] = {
        {"group may read and write", 0660, 0, dialoutGid,
         [&](const std::string&) {
             return "permission denied (join the group '" + dialoutName + "', then log in again)";
         }},
        {"group may only read", 0640, 0, dialoutGid, rootOnly},
        {"group has no rights", 0600, 0, dialoutGid, rootOnly},
        {"the group is root's", 0660, 0, 0, rootOnly},
        {"owned by another user", 0600, daemonUid, 0,
         [&](const std::string& p) {
             return "permission denied (only the user '" + daemonName + "' may open " + p +
                    "; check with 'ls -l " + p + "')";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        ASSERT_EQ(chown(pty.slavePath().c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(pty.slavePath().c_str(), c.mode), 0);
        EXPECT_EQ(ReasonForNobody(pty.slavePath()), c.reason(pty.slavePath()));
    }
    // And the same pty, once the group lets everyone in, opens for nobody: the cases above
    // failed on permissions, not on something else.
    PtyPair open;
    ASSERT_EQ(chmod(open.slavePath().c_str(), 0666), 0);
    EXPECT_EQ(ReasonForNobody(open.slavePath()), "opened");
}

}  // namespace
}  // namespace ctflash::test

#include "cli/CliApp.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/AbortSignals.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleHost.h"
#include "comm/Errors.h"
#include "comm/PortControl.h"
#include "protocol/Capture.h"
#include "protocol/JobState.h"
#include "protocol/Upload.h"

namespace ctflash {

namespace {

constexpr std::uint32_t Baud = 115200;

void Error(const std::string& message) {
    std::fprintf(stderr, "ctflash-cli: %s\n", message.c_str());
    std::fflush(stderr);
}

// One port a line: its short name, then TAB and its description when one is known; with
// `verbose`, a further TAB and whether the port takes low-latency mode (the description field
// then stays, empty or not, so the columns keep their place).
int ListPorts(bool verbose) {
    std::vector<PortInfo> ports;
    try {
        ports = ListComPorts();
    } catch (const std::exception&) {
        Error("cannot read the list of serial ports of this machine");
        return ExitFailed;
    }
    for (const PortInfo& p : ports) {
        std::string line = p.name;
        if (verbose)
            line += "\t" + p.description + "\t" + ProbeLowLatency(p.name).text;
        else if (!p.description.empty())
            line += "\t" + p.description;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    return ExitCompleted;
}

// The port to use: the one named, else the first listed. Empty when there is none.
std::string ChoosePort(const std::string& named) {
    if (!named.empty()) return named;
    try {
        std::vector<PortInfo> ports = ListComPorts();
        if (!ports.empty()) return ports.front().name;
        Error("no serial port found on this machine; name one with --port NAME");
    } catch (const std::exception&) {
        Error("cannot read the list of serial ports; name one with --port NAME");
    }
    return {};
}

std::string OpenFailureAdvice(int err) {
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "; check the name with 'ctflash-cli ports'";
        case EBUSY:
        case EWOULDBLOCK:
            return "; close the program that holds it and try again";
        default:
            return {};
    }
}

bool OpenThePort(const std::string& name) {
    if (OpenPort(name, Baud)) return true;
    const PortOpenFailure& why = LastOpenFailure();
    std::string reason = why.reason.empty() ? std::strerror(why.err) : why.reason;
    Error("cannot open the port " + name + ": " + reason + OpenFailureAdvice(why.err));
    return false;
}

// The finish step of a job: closes the job's file. A capture file that fails to close has
// lost data, which must not pass as a completed capture.
bool CloseCaptureFile() {
    if (!CaptureFile.is_open()) return true;
    CaptureFile.close();
    if (CaptureFile.fail()) {
        Error("cannot finish writing the capture file '" + CaptureFileName +
              "' (disk full?); the image in it is incomplete");
        CaptureFile.clear();
        return false;
    }
    return true;
}

void ReportExchangeError(const std::exception& e) {
    if (dynamic_cast<const Exception*>(&e))
        Error(std::string("the serial port failed (") + e.what() +
              "); check the cable and that the port still exists");
    else
        Error(e.what());
}

int RunWrite(ConsoleHost& host, const std::string& image) {
    UploadFileName = image;
    int status = ExitFailed;
    try {
        switch (WritesExecute(host)) {
            case UploadEnd::Completed:
                status = ExitCompleted;
                break;
            case UploadEnd::Aborted:
                host.FinishProgress();
                Error("aborted before the transfer began");
                break;
            case UploadEnd::Refused:
                host.FinishProgress();
                Error("the receiver did not accept a block; the upload was stopped");
                break;
            case UploadEnd::TimedOut:
                host.FinishProgress();
                Error("the receiver did not report the end of its flash write in time");
                break;
        }
    } catch (const std::exception& e) {
        host.FinishProgress();
        ReportExchangeError(e);
    }
    host.FinishProgress();
    if (UploadFile.is_open()) UploadFile.close();
    return status;
}

std::string PartialFileNote(const CaptureResult& result) {
    if (result.received == 0) return {};
    return "; '" + CaptureFileName + "' holds only the first " +
           std::to_string(result.received) + " of " + std::to_string(result.expected) +
           " bytes";
}

int RunRead(ConsoleHost& host) {
    CaptureResult result;
    bool finished = false;
    try {
        result = ReadsExecute(host);
        finished = true;
    } catch (const std::exception& e) {
        host.FinishProgress();
        ReportExchangeError(e);
    }
    // As the window's finish step: the closing line comes whatever happened before.
    const bool closed = CloseCaptureFile();
    host.Log("Завершено");
    host.FinishProgress();
    if (!finished || !closed) return ExitFailed;
    switch (result.end) {
        case CaptureEnd::Completed:
            return ExitCompleted;
        case CaptureEnd::Aborted:
            Error("aborted" + PartialFileNote(result));
            break;
        case CaptureEnd::ReadError:
            Error("the capture stopped: " + result.error + PartialFileNote(result));
            break;
        case CaptureEnd::NoFile:
            Error("no capture file named");
            break;
    }
    return ExitFailed;
}

}  // namespace

int RunCli(int argc, char** argv) {
    CommandLine cmd;
    try {
        cmd = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        Error(e.what());
        std::fputs(UsageText(), stderr);
        return ExitUsage;
    }
    switch (cmd.verb) {
        case CommandLine::Verb::Help:
            std::fputs(UsageText(), stdout);
            return ExitCompleted;
        case CommandLine::Verb::Ports:
            return ListPorts(cmd.verbose);
        case CommandLine::Verb::Write:
        case CommandLine::Verb::Read:
            break;
    }

    const std::string port = ChoosePort(cmd.port);
    if (port.empty() || !OpenThePort(port)) return ExitFailed;

    AbortFlag = false;
    InstallAbortSignals();
    ConsoleHost host(cmd.image, std::chrono::milliseconds(FlashTimeoutMs));
    const int status =
        cmd.verb == CommandLine::Verb::Write ? RunWrite(host, cmd.image) : RunRead(host);
    // Closing neither flushes nor purges: the last bytes written (the echoed end byte) still
    // reach the peer. It gives back what the open changed (exclusivity, low latency).
    ClosePort();
    return status;
}

}  // namespace ctflash

#include "cli/CliApp.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/AbortForwarder.h"
#include "cli/AbortSignals.h"
#include "cli/AnyPortSearch.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleHost.h"
#include "cli/ConsoleSetup.h"
#include "cli/EndMessages.h"
#include "cli/ImageSnapshot.h"
#include "cli/MultiPortRun.h"
#include "cli/MultiPortWords.h"
#include "comm/Port.h"
#include "comm/PortListing.h"
#include "ProjectVersion.h"
#include "protocol/Exchange.h"
#include "protocol/FailureText.h"
#include "protocol/ImageCheck.h"
#include "text/Catalogue.h"
#include "text/Language.h"

namespace ctflash {

namespace {

constexpr std::uint32_t Baud = 115200;

// The user's words for a message.
std::string Say(const Message& message) { return Catalogue::For(SystemLanguage())(message); }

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
    } catch (const std::exception& e) {
        Error(Say(DescribeFailure(e).text));
        return ExitFailed;
    }
    for (const PortInfo& p : ports) {
        std::string line = p.name;
        if (verbose)
            line += "\t" + p.description + "\t" + Say(ProbeLowLatency(p.name).text);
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

bool OpenThePort(Port& port, const std::string& name) {
    if (port.OpenPort(name, Baud)) return true;
    Error(OpenFailureMessage(name, port.LastOpenFailure()));
    return false;
}

void ReportExchangeError(const std::exception& e) { Error(Say(DescribeFailure(e).text)); }

int RunWrite(Exchange& exchange, ConsoleHost& host, const std::string& image) {
    exchange.UploadFileName = image;
    UploadResult result;
    int status = ExitFailed;
    try {
        exchange.WritesExecute(result);
        host.FinishProgress();
        if (result.end == UploadEnd::Completed)
            status = ExitCompleted;
        else
            Error(UploadEndMessage(result));
    } catch (const std::exception& e) {
        host.FinishProgress();
        ReportExchangeError(e);
    }
    host.FinishProgress();
    exchange.CloseFiles();
    return status;
}

int RunRead(Exchange& exchange, ConsoleHost& host) {
    CaptureResult result;
    bool finished = false;
    try {
        exchange.ReadsExecute(result);
        finished = true;
    } catch (const std::exception& e) {
        host.FinishProgress();
        ReportExchangeError(e);
    }
    // As the window's finish step: the closing line comes whatever happened before.
    exchange.CloseFiles();
    host.Log(Say(TextId::LogCaptureDone));
    host.FinishProgress();
    const std::string note = result.partCreated && !result.replaced
                                 ? "; " + Say(CaptureFileNote(result))
                                 : std::string();
    if (!finished) {
        if (!note.empty()) Error(note.substr(2));
        return ExitFailed;
    }
    switch (result.end) {
        case CaptureEnd::Completed:
            if (result.replaced) return ExitCompleted;
            Error("the capture did not complete" + note);
            break;
        case CaptureEnd::Aborted:
            Error(result.replaced ? "aborted after the whole image was captured into '" +
                                        result.name + "'; the progress codes were not played"
                                  : "aborted" + note);
            break;
        case CaptureEnd::ReadError:
            Error("the capture stopped: " + Say(result.error) + note);
            break;
        case CaptureEnd::NoFile:
            Error("no capture file named");
            break;
    }
    return ExitFailed;
}

std::string Hex(std::uint32_t v) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(v));
    return hex;
}

int RunInfo(const std::string& image) {
    const ImageCheck c = CheckImage(image);
    if (!c.readable) {
        Error(Say(c.problem));
        return ExitFailed;
    }
    std::printf("size: %llu bytes\n", static_cast<unsigned long long>(c.size));
    if (c.hasStatedLength)
        std::printf("stated length: %u bytes (%s hex), so the image should be %llu bytes\n",
                    static_cast<unsigned>(c.statedLength), Hex(c.statedLength).c_str(),
                    static_cast<unsigned long long>(c.statedLength) + ImageHeaderSize);
    else
        std::printf("stated length: none (shorter than the 12-byte header)\n");
    std::printf("agrees: %s\n", c.agrees ? "yes" : "no");
    std::fflush(stdout);
    return c.agrees ? ExitCompleted : ExitFailed;
}

// Whether `image` may be sent: it must be readable, and agree with its header unless forced.
bool ImageMayBeSent(const std::string& image, bool force, ImageCheck& c) {
    c = CheckImage(image);
    if (!c.readable) {
        Error(Say(c.problem));
        return false;
    }
    if (c.agrees) return true;
    if (!force) {
        Error("refused: " + Say(c.problem) +
              "; check that this is the right, whole file, or send it anyway with --force");
        return false;
    }
    Error("sending it anyway (--force): " + Say(c.problem));
    return true;
}

// Several ports at once: each is sent the same copy of the checked image.
int RunMany(const CommandLine& cmd, const ImageCheck& checked, AbortForwarder& forwarder) {
    ImageSnapshot snapshot;
    std::string problem;
    if (!snapshot.Take(cmd.image, checked, problem)) {
        Error(problem);
        return ExitFailed;
    }
    MultiPortRun run(cmd.ports, snapshot.Path(), static_cast<std::uint32_t>(checked.size),
                     forwarder);
    return run.Run();
}

// --port any: one upload, on the port whose receiver asked first; its log begins by naming
// that port.
int RunAny(const CommandLine& cmd, AbortForwarder& forwarder) {
    std::vector<std::string> candidates = cmd.ports;
    if (candidates.empty()) {
        try {
            for (const PortInfo& p : ListComPorts()) candidates.push_back(p.name);
        } catch (const std::exception&) {
            Error(AnyNoListMessage);
            return ExitFailed;
        }
    }
    AnyPortSearch search(candidates, forwarder);
    std::string found;
    const std::unique_ptr<Port> port = search.Find(found);
    if (!port) return ExitFailed;
    ConsoleHost host(cmd.image, std::chrono::milliseconds(FlashTimeoutMs));
    host.Log(AnyFoundLine(ShortPortName(found)));
    int status;
    {
        Exchange exchange(*port, host);
        AbortRegistration abort(forwarder, exchange.AbortFlag);
        status = RunWrite(exchange, host, cmd.image);
    }
    port->ClosePort();
    return status;
}

}  // namespace

int RunCli(int argc, char** argv) {
    const ConsoleSetup console;
    CommandLine cmd;
    ImageCheck checked;
    try {
        cmd = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        Error(e.what());
        std::fputs(UsageText(), stderr);
        return ExitUsage;
    }
    switch (cmd.verb) {
        case CommandLine::Verb::Help:
            std::fputs(HelpText(cmd.helpFor).c_str(), stdout);
            return ExitCompleted;
        case CommandLine::Verb::Version:
            std::printf("ctflash-cli %s\n", ProjectVersion);
            return ExitCompleted;
        case CommandLine::Verb::Ports:
            return ListPorts(cmd.verbose);
        case CommandLine::Verb::Info:
            return RunInfo(cmd.image);
        case CommandLine::Verb::Write:
            // Before the port: a wrong image is reported even when the port is wrong too.
            if (!ImageMayBeSent(cmd.image, cmd.force, checked)) return ExitFailed;
            break;
        case CommandLine::Verb::Read:
            break;
    }

    if (cmd.verb == CommandLine::Verb::Write && (cmd.anyPort || cmd.ports.size() > 1)) {
        // Before any other thread starts: they all leave the abort signals to it.
        AbortForwarder forwarder;
        AbortSignals signals(forwarder);
        return cmd.anyPort ? RunAny(cmd, forwarder) : RunMany(cmd, checked, forwarder);
    }
    const std::string name = ChoosePort(cmd.ports.empty() ? std::string() : cmd.ports.front());
    if (name.empty()) return ExitFailed;
    // Before any other thread starts: they all leave the abort signals to it.
    AbortForwarder forwarder;
    AbortSignals signals(forwarder);
    Port port;
    int status = ExitFailed;
    if (OpenThePort(port, name)) {
        ConsoleHost host(cmd.image, std::chrono::milliseconds(FlashTimeoutMs));
        Exchange exchange(port, host, Catalogue::For(SystemLanguage()));
        AbortRegistration abort(forwarder, exchange.AbortFlag);
        status = cmd.verb == CommandLine::Verb::Write ? RunWrite(exchange, host, cmd.image)
                                                      : RunRead(exchange, host);
    }
    // Closed, not left to the process's end, so that its exclusive mode and low-latency mode
    // do not outlive us (a pty keeps exclusivity while its master lives). Nothing is flushed
    // or purged: the close lets the driver send what is still queued (the echoed end byte),
    // as it does at any close.
    port.ClosePort();
    return status;
}

}  // namespace ctflash

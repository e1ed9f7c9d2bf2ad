#include "cli/CliApp.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cli/AbortForwarder.h"
#include "cli/AbortSignals.h"
#include "cli/AbortableOpen.h"
#include "cli/AnyPortSearch.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleHost.h"
#include "cli/ConsoleSetup.h"
#include "cli/EndMessages.h"
#include "cli/ImageSnapshot.h"
#include "cli/MultiPortRun.h"
#include "cli/UsageError.h"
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

void Error(const std::string& line) {
    std::fprintf(stderr, "ctflash-cli: %s\n", line.c_str());
    std::fflush(stderr);
}

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

// One port a line: its short name, then TAB and its description when one is known; with
// `verbose`, a further TAB and whether the port takes low-latency mode (the description field
// then stays, empty or not, so the columns keep their place).
int ListPorts(bool verbose, const Catalogue& texts) {
    std::vector<PortInfo> ports;
    try {
        ports = ListComPorts();
    } catch (const std::exception& e) {
        Error(texts(DescribeFailure(e).text));
        return ExitFailed;
    }
    for (const PortInfo& p : ports) {
        std::string line = p.name;
        if (verbose)
            line += "\t" + p.description + "\t" + texts(ProbeLowLatency(p.name).text) +
                    UsbFactsFields(UsbFactsOf(p.name));
        else if (!p.description.empty())
            line += "\t" + p.description;
        Print(line);
        std::fflush(stdout);
    }
    return ExitCompleted;
}

// The port to use: the one named, else the first listed. Empty when there is none.
std::string ChoosePort(const std::string& named, const Catalogue& texts) {
    if (!named.empty()) return named;
    try {
        std::vector<PortInfo> ports = ListComPorts();
        if (!ports.empty()) return ports.front().name;
        Error(texts(TextId::CliNoPortFound));
    } catch (const std::exception&) {
        Error(texts(TextId::CliNoPortList));
    }
    return {};
}

// Null when it did not open, or Ctrl-C came while it still opened (a network port may take
// seconds): said on stderr.
std::unique_ptr<Port> OpenThePort(const std::string& name, AbortForwarder& forwarder,
                                  const Catalogue& texts) {
    std::atomic<bool> abort{false};
    OpenAttempt attempt;
    {
        AbortRegistration registered(forwarder, abort);
        attempt = OpenUnlessAborted(name, PortBaud, abort);
    }
    if (attempt.aborted)
        Error(texts(TextId::UploadAbortedBeforeTransfer));
    else if (!attempt.port)
        Error(texts(OpenFailureMessage(name, attempt.failure)));
    return std::move(attempt.port);
}

void ReportExchangeError(const std::exception& e, const Catalogue& texts) {
    Error(texts(DescribeFailure(e).text));
}

int RunWrite(Exchange& exchange, ConsoleHost& host, const std::string& image) {
    exchange.UploadFileName = image;
    UploadResult result;
    bool completed = false;
    Message why;
    try {
        exchange.WritesExecute(result);
        completed = result.end == UploadEnd::Completed;
        if (!completed) why = UploadEndMessage(result);
    } catch (const std::exception& e) {
        why = DescribeFailure(e).text;
    }
    // The bar goes before any message, so that the message starts on a clean line.
    host.FinishProgress();
    exchange.CloseFiles();
    if (completed) return ExitCompleted;
    Error(exchange.texts()(why));
    return ExitFailed;
}

int RunRead(Exchange& exchange, ConsoleHost& host) {
    const Catalogue& texts = exchange.texts();
    CaptureResult result;
    bool finished = false;
    try {
        exchange.ReadsExecute(result);
        finished = true;
    } catch (const std::exception& e) {
        host.FinishProgress();
        ReportExchangeError(e, texts);
    }
    // As the window's finish step: the closing line comes whatever happened before.
    exchange.CloseFiles();
    exchange.Log(TextId::LogCaptureDone);
    host.FinishProgress();
    const Message note =
        result.partCreated && !result.replaced ? CaptureFileNote(result) : Message();
    const auto withNote = [&note](const Message& what) { return WithNote(what, note); };
    if (!finished) {
        if (!note.empty()) Error(texts(note));
        return ExitFailed;
    }
    switch (result.end) {
        case CaptureEnd::Completed:
            if (result.replaced) return ExitCompleted;
            Error(texts(withNote(TextId::CaptureNotCompleted)));
            break;
        case CaptureEnd::Aborted:
            Error(texts(result.replaced ? Message(TextId::CaptureAbortedAfterImage, {result.name})
                                        : withNote(TextId::CaptureAbortedEnd)));
            break;
        case CaptureEnd::ReadError:
            Error(texts(withNote({TextId::CaptureStopped, {result.error}})));
            break;
        case CaptureEnd::NoFile:
            Error(texts(TextId::CaptureNoFileNamed));
            break;
    }
    return ExitFailed;
}

int RunInfo(const std::string& image, const Catalogue& texts) {
    const ImageCheck c = CheckImage(image);
    if (!c.readable) {
        Error(texts(c.problem));
        return ExitFailed;
    }
    Print(texts(TextId::InfoSize, {std::to_string(c.size)}));
    if (c.hasStatedLength)
        Print(texts(TextId::InfoStatedLength,
                    {std::to_string(c.statedLength), StatedLengthHex(c.statedLength),
                     std::to_string(static_cast<unsigned long long>(c.statedLength) +
                                    ImageHeaderSize)}));
    else
        Print(texts(TextId::InfoNoStatedLength));
    Print(texts(c.agrees ? TextId::InfoAgrees : TextId::InfoDisagrees));
    std::fflush(stdout);
    return c.agrees ? ExitCompleted : ExitFailed;
}

// Whether `image` may be sent: it must be readable, and agree with its header unless forced.
bool ImageMayBeSent(const std::string& image, bool force, ImageCheck& c,
                    const Catalogue& texts) {
    c = CheckImage(image);
    if (!c.readable) {
        Error(texts(c.problem));
        return false;
    }
    if (c.agrees) return true;
    if (!force) {
        Error(texts(TextId::ImageRefused, {c.problem}));
        return false;
    }
    Error(texts(TextId::ImageSentAnyway, {c.problem}));
    return true;
}

// Several ports at once: each is sent the same copy of the checked image.
int RunMany(const CommandLine& cmd, const ImageCheck& checked, AbortForwarder& forwarder,
            const Catalogue& texts) {
    ImageSnapshot snapshot;
    Message problem;
    if (!snapshot.Take(cmd.image, checked, problem)) {
        Error(texts(problem));
        return ExitFailed;
    }
    MultiPortRun run(cmd.ports, snapshot.Path(), static_cast<std::uint32_t>(checked.size),
                     forwarder, texts);
    return run.Run();
}

// --port any: one upload, on the port whose receiver asked first; its log begins by naming
// that port.
int RunAny(const CommandLine& cmd, AbortForwarder& forwarder, const Catalogue& texts) {
    std::vector<std::string> candidates = cmd.ports;
    if (candidates.empty()) {
        try {
            for (const PortInfo& p : ListComPorts()) candidates.push_back(p.name);
        } catch (const std::exception&) {
            Error(texts(TextId::AnyNoList));
            return ExitFailed;
        }
    }
    AnyPortSearch search(candidates, forwarder, texts);
    std::string found;
    const std::unique_ptr<Port> port = search.Find(found);
    if (!port) return ExitFailed;
    ConsoleHost host(cmd.image, std::chrono::milliseconds(FlashTimeoutMs), texts);
    int status;
    {
        Exchange exchange(*port, host, texts);
        exchange.Log({TextId::AnyFound, {ShortPortName(found)}});
        AbortRegistration abort(forwarder, exchange.AbortFlag);
        status = RunWrite(exchange, host, cmd.image);
    }
    port->ClosePort();
    return status;
}

// The command, everything it says in the language of `texts`.
int Run(const CommandLine& cmd, const Catalogue& texts) {
    ImageCheck checked;
    switch (cmd.verb) {
        case CommandLine::Verb::Help:
            std::fputs(HelpText(cmd.helpFor).c_str(), stdout);
            return ExitCompleted;
        case CommandLine::Verb::Version:
            std::printf("ctflash-cli %s\n", ProjectVersion);
            return ExitCompleted;
        case CommandLine::Verb::Ports:
            return ListPorts(cmd.verbose, texts);
        case CommandLine::Verb::Info:
            return RunInfo(cmd.image, texts);
        case CommandLine::Verb::Write:
            // Before the port: a wrong image is reported even when the port is wrong too.
            if (!ImageMayBeSent(cmd.image, cmd.force, checked, texts)) return ExitFailed;
            break;
        case CommandLine::Verb::Read:
            break;
        case CommandLine::Verb::Station:
            break;
    }

    const bool several =
        cmd.verb == CommandLine::Verb::Write && (cmd.anyPort || cmd.ports.size() > 1);
    std::string name;
    if (!several) {
        name = ChoosePort(cmd.ports.empty() ? std::string() : cmd.ports.front(), texts);
        if (name.empty()) return ExitFailed;
    }
    // Before any other thread starts: they all leave the abort signals to it.
    AbortForwarder forwarder;
    AbortSignals signals(forwarder);
    if (several)
        return cmd.anyPort ? RunAny(cmd, forwarder, texts)
                           : RunMany(cmd, checked, forwarder, texts);
    const std::unique_ptr<Port> port = OpenThePort(name, forwarder, texts);
    if (!port) return ExitFailed;
    int status = ExitFailed;
    {
        ConsoleHost host(cmd.image, std::chrono::milliseconds(FlashTimeoutMs), texts);
        Exchange exchange(*port, host, texts);
        AbortRegistration abort(forwarder, exchange.AbortFlag);
        status = cmd.verb == CommandLine::Verb::Write ? RunWrite(exchange, host, cmd.image)
                                                      : RunRead(exchange, host);
    }
    // Closed, not left to the process's end, so that its exclusive mode and low-latency mode
    // do not outlive us (a pty keeps exclusivity while its master lives). Nothing is flushed
    // or purged: the close lets the driver send what is still queued (the echoed end byte),
    // as it does at any close.
    port->ClosePort();
    return status;
}

}  // namespace

int RunCli(int argc, char** argv) {
    const ConsoleSetup console;
    std::vector<std::string> args(argv + 1, argv + argc);
    // The system's language until --lang is read, which comes first: every usage error after
    // it is said in the language it names.
    const Catalogue* texts = &Catalogue::For(SystemLanguage());
    CommandLine cmd;
    try {
        const std::string named = TakeLanguageOption(args);
        if (!named.empty()) texts = &Catalogue::For(named);
        cmd = ParseCommandLine(args);
    } catch (const UsageError& e) {
        Error((*texts)(e.message()));
        std::fputs(UsageText(), stderr);
        return ExitUsage;
    }
    return Run(cmd, *texts);
}

}  // namespace ctflash

#include "cli/CliApp.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <variant>
#include <string>
#include <vector>

#include "cli/AbortSignals.h"
#include "cli/AnyPortSearch.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleSay.h"
#include "cli/ConsoleSetup.h"
#include "cli/ConsoleSinks.h"
#include "cli/JournalFigures.h"
#include "cli/MultiPortRun.h"
#include "cli/UnitIdScanner.h"
#include "cli/UsageError.h"
#include "comm/Port.h"
#include "comm/PortListing.h"
#include "ProjectVersion.h"
#include "protocol/Exchange.h"
#include "protocol/FailureText.h"
#include "protocol/ImageCheck.h"
#include "run/AbortForwarder.h"
#include "run/PinnedImage.h"
#include "run/JournalSink.h"
#include "run/JournalSummary.h"
#include "run/JsonEvents.h"
#include "run/QueuedSink.h"
#include "run/RunUnit.h"
#include "run/Sha256.h"
#include "run/Station.h"
#include "run/StationFile.h"
#include "text/Catalogue.h"
#include "text/Language.h"

namespace ctflash {

namespace {

using namespace run;

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

// One port a line: its short name, then TAB and its description when one is known; with
// `verbose`, a further TAB and whether the port takes low-latency mode (the description field
// then stays, empty or not, so the columns keep their place).
int ListPorts(bool verbose, const Catalogue& texts) {
    std::vector<PortInfo> ports;
    try {
        ports = ListComPorts();
    } catch (const std::exception& e) {
        SayOnStderr(texts(DescribeFailure(e).text));
        return ExitLineFailed;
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
    return ExitPassed;
}

// The port to use: the one named, else the first listed. Empty when there is none.
std::string ChoosePort(const std::string& named, const Catalogue& texts) {
    if (!named.empty()) return named;
    try {
        std::vector<PortInfo> ports = ListComPorts();
        if (!ports.empty()) return ports.front().name;
        SayOnStderr(texts(TextId::CliNoPortFound));
    } catch (const std::exception&) {
        SayOnStderr(texts(TextId::CliNoPortList));
    }
    return {};
}

int RunInfo(const std::string& image, const Catalogue& texts) {
    const ImageCheck c = CheckImage(image);
    if (!c.readable) {
        SayOnStderr(texts(c.problem));
        return ExitLineFailed;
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
    return c.agrees ? ExitPassed : ExitLineFailed;
}

// Whether `image` may be sent, said on stderr when it may not or is sent anyway.
bool ImageMayBeSent(const std::string& image, bool force, ImageCheck& c, const Catalogue& texts) {
    const ImageApproval approval = ApproveImage(image, force);
    c = approval.check;
    if (!approval.refusal.empty()) SayOnStderr(texts(approval.refusal));
    if (!approval.warning.empty()) SayOnStderr(texts(approval.warning));
    return approval.mayBeSent;
}

// The outputs of a command besides its exit code: JSON events or the console's text, and the
// journal when one is asked for.
struct Outputs {
    std::unique_ptr<JsonEvents> json;
    std::unique_ptr<JournalSink> journal;
    RunSinks sinks;
};

// False, said on stderr, when the journal cannot be opened: nothing may run unrecorded.
bool OpenOutputs(const std::string& journalPath, bool json, Outputs& out, const Catalogue& texts) {
    if (!journalPath.empty()) {
        try {
            out.journal = std::make_unique<JournalSink>(Journal::Open(journalPath));
        } catch (const JournalError& e) {
            SayOnStderr(texts(e.message()));
            return false;
        }
    }
    if (json) {
        out.json = std::make_unique<JsonEvents>(stdout, texts);
        out.sinks.Add(*out.json);
    }
    return true;
}

// The journal's last word on a unit it did not keep, and the exit code that says so.
int JournalVerdict(const UnitOutcome& o, const UnitRef& unit, const Catalogue& texts) {
    const int exit = ExitCodeOf(o.result);
    if (o.recordLost.empty()) return exit;
    SayOnStderr(texts(NotRecordedMessage(o.recordLost, {UnitName(unit)})));
    return WorseExit(exit, ExitJournalFailed);
}

int RunOne(const CommandLine& cmd, const UnitJob& job, const std::string& port,
           AbortForwarder& forwarder, const Catalogue& texts) {
    Outputs out;
    if (!OpenOutputs(cmd.journal, cmd.json, out, texts)) return ExitJournalFailed;
    SingleText text(texts);
    if (!out.json) out.sinks.Add(text);
    if (out.journal) out.sinks.Add(*out.journal);
    ConsoleServices services(job.direction == Direction::Read ? cmd.image : std::string());
    const UnitRef unit{ShortPortName(port), port, 1};
    const UnitOutcome o = RunOnNamedPort(port, unit, job, services, out.sinks, forwarder, texts);
    return JournalVerdict(o, unit, texts);
}

// Several ports at once: each is sent the same pinned copy.
int RunMany(const CommandLine& cmd, const UnitJob& job, AbortForwarder& forwarder,
            const Catalogue& texts) {
    Outputs out;
    if (!OpenOutputs(cmd.journal, cmd.json, out, texts)) return ExitJournalFailed;
    std::vector<std::string> labels;
    for (const std::string& n : cmd.ports) labels.push_back(ShortPortName(n));
    std::unique_ptr<BoardText> board;
    if (!out.json) {
        board = std::make_unique<BoardText>(labels, BoardText::Prefix::Port, false, texts);
        out.sinks.Add(*board);
    }
    if (out.journal) out.sinks.Add(*out.journal);
    MultiPortRun run(cmd.ports, job, out.sinks, board.get(), forwarder, texts);
    int exit = run.Run();
    if (out.journal && out.journal->Failed()) {
        SayOnStderr(texts(NotRecordedMessage(out.journal->FailureMessage(), out.journal->NotRecorded())));
        exit = WorseExit(exit, ExitJournalFailed);
    }
    return exit;
}

// --port any: one upload, on the port whose receiver asked first; its log begins by naming
// that port.
int RunAny(const CommandLine& cmd, const UnitJob& job, AbortForwarder& forwarder,
           const Catalogue& texts) {
    std::vector<std::string> candidates = cmd.ports;
    if (candidates.empty()) {
        try {
            for (const PortInfo& p : ListComPorts()) candidates.push_back(p.name);
        } catch (const std::exception&) {
            SayOnStderr(texts(TextId::AnyNoList));
            return ExitPortNotOpened;
        }
    }
    Outputs out;
    if (!OpenOutputs(cmd.journal, cmd.json, out, texts)) return ExitJournalFailed;
    AnyPortSearch search(candidates, forwarder, texts);
    std::string found;
    const std::unique_ptr<Port> port = search.Find(found);
    if (!port) return forwarder.Aborted() ? ExitAborted : ExitPortNotOpened;
    SingleText text(texts);
    if (!out.json) out.sinks.Add(text);
    if (out.journal) out.sinks.Add(*out.journal);
    ConsoleServices services;
    const UnitRef unit{ShortPortName(found), found, 1};
    UnitOutcome o;
    {
        UnitRun run(*port, unit, out.sinks, services, texts);
        run.exchange().Log({TextId::AnyFound, {ShortPortName(found)}});
        o = run.Run(job, &forwarder);
    }
    port->ClosePort();
    return JournalVerdict(o, unit, texts);
}

int RunStation(const StationRequest& request, bool json, AbortForwarder& forwarder,
               const Catalogue& texts) {
    Station::Prepared prepared = Station::Prepare(request, texts);
    if (const auto* refusal = std::get_if<StationRefusal>(&prepared)) {
        SayOnStderr(texts(refusal->why));
        return refusal->exitCode;
    }
    Station& station = *std::get<std::unique_ptr<Station>>(prepared);
    RunSinks sinks;
    std::unique_ptr<RunSink> shown;
    BoardText* board = nullptr;
    if (json) {
        shown = std::make_unique<JsonEvents>(stdout, texts);
    } else {
        std::vector<std::string> labels;
        for (const StationBay& b : station.bays()) labels.push_back(b.label);
        auto made = std::make_unique<BoardText>(labels, BoardText::Prefix::BayAndUnit, true, texts);
        board = made.get();
        shown = std::move(made);
    }
    // A terminal or a pipe that is read slowly must not hold a bay back.
    QueuedSinkThread queued(*shown);
    sinks.Add(queued.sink());
    station.Start(sinks, forwarder);
    std::unique_ptr<UnitIdScanner> scanner;
    std::unique_ptr<StdinLines> lines;
    if (station.unitIdMode() != UnitIdMode::None) {
        scanner = std::make_unique<UnitIdScanner>(
            station,
            [board](const std::string& line) {
                if (board) board->Say(line);
                else SayOnStderr(line);
            },
            texts);
        lines = std::make_unique<StdinLines>([&scanner](std::string line) { scanner->Take(std::move(line)); });
    }
    const StationEnd end = station.Wait();
    if (lines) lines->Stop();
    queued.Finish();
    if (!end.journalFailure.empty())
        SayOnStderr(texts(NotRecordedMessage(end.journalFailure, end.notRecorded)));
    return end.exitCode;
}

// The day's figures from journals on stdout; every line skipped and every file not read said
// on stderr. Exit 1 when a file was not read: its figures are missing from the rest.
int RunJournal(const CommandLine& cmd, const Catalogue& texts) {
    JournalSummary summary(cmd.since);
    const auto report = [&texts](const JournalProblem& p) {
        SayOnStderr(texts(p.line == 0 ? p.what
                                      : Message(TextId::JournalLineSkipped,
                                                {p.file, std::to_string(p.line), p.what})));
    };
    bool allRead = true;
    for (const std::string& file : cmd.files) allRead = summary.Read(file, report) && allRead;
    const JournalFigures figures = summary.Figures();
    const std::string out = cmd.json ? FiguresJson(figures, cmd.since) : FiguresText(figures, texts);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return allRead ? ExitPassed : ExitLineFailed;
}

// The command, everything it says in the language of `texts`.
int Run(const CommandLine& cmd, const Catalogue& texts, const StationRequest& station) {
    ImageCheck checked;
    switch (cmd.verb) {
        case CommandLine::Verb::Help:
            std::fputs(HelpText(cmd.helpFor).c_str(), stdout);
            return ExitPassed;
        case CommandLine::Verb::Version:
            std::printf("ctflash-cli %s\n", ProjectVersion);
            return ExitPassed;
        case CommandLine::Verb::Ports:
            return ListPorts(cmd.verbose, texts);
        case CommandLine::Verb::Info:
            return RunInfo(cmd.image, texts);
        case CommandLine::Verb::Journal:
            return RunJournal(cmd, texts);
        case CommandLine::Verb::Station: {
            AbortForwarder forwarder;
            AbortSignals signals(forwarder);
            return RunStation(station, cmd.json, forwarder, texts);
        }
        case CommandLine::Verb::Write:
            // Before the port: a wrong image is reported even when the port is wrong too.
            if (!ImageMayBeSent(cmd.image, cmd.force, checked, texts)) return ExitImageRefused;
            break;
        case CommandLine::Verb::Read:
            break;
    }

    UnitJob job;
    PinnedImage pinned;
    Message problem;
    const bool several =
        cmd.verb == CommandLine::Verb::Write && (cmd.anyPort || cmd.ports.size() > 1);
    if (cmd.verb == CommandLine::Verb::Write) {
        // A copy when several receivers are sent the same bytes, or when a record names the
        // bytes sent by their SHA-256; a plain write sends the file itself, as it always has.
        if (several || !cmd.journal.empty() || cmd.json) {
            if (!pinned.Take(cmd.image, checked, problem)) {
                SayOnStderr(texts(problem));
                return ExitImageRefused;
            }
            job = pinned.job();
        } else {
            job.uploadFile = job.image = cmd.image;
            job.imageSize = checked.size;
        }
    } else {
        job.direction = Direction::Read;
    }

    job.unitId = cmd.unitId;
    job.operatorName = cmd.operatorName.value_or("");
    std::string name;
    if (!several) {
        name = ChoosePort(cmd.ports.empty() ? std::string() : cmd.ports.front(), texts);
        if (name.empty()) return ExitPortNotOpened;
    }
    // Before any other thread starts: they all leave the abort signals to it.
    AbortForwarder forwarder;
    AbortSignals signals(forwarder);
    if (several)
        return cmd.anyPort ? RunAny(cmd, job, forwarder, texts)
                           : RunMany(cmd, job, forwarder, texts);
    return RunOne(cmd, job, name, forwarder, texts);
}

}  // namespace

int RunCli(int argc, char** argv) {
    const ConsoleSetup console;
    std::vector<std::string> args(argv + 1, argv + argc);
    // The system's language until --lang is read, which comes first: every usage error after
    // it is said in the language it names.
    const Catalogue* texts = &Catalogue::For(SystemLanguage());
    CommandLine cmd;
    bool languageNamed = false;
    try {
        const std::string named = TakeLanguageOption(args);
        if (!named.empty()) {
            texts = &Catalogue::For(named);
            languageNamed = true;
        }
        cmd = ParseCommandLine(args);
    } catch (const UsageError& e) {
        SayOnStderr((*texts)(e.message()));
        std::fputs(UsageText(), stderr);
        return ExitUsage;
    }
    StationRequest station;
    if (cmd.verb == CommandLine::Verb::Station) {
        std::unique_ptr<StationFile> file;
        if (!cmd.stationFile.empty()) {
            try {
                file = std::make_unique<StationFile>(ReadStationFile(cmd.stationFile));
            } catch (const StationFileError& e) {
                SayOnStderr((*texts)(e.message()));
                return ExitUsage;
            }
        }
        StationOverrides given{cmd.image, cmd.ports, cmd.journal, cmd.rearmGap, cmd.units, {},
                               cmd.operatorName, cmd.unitIds};
        if (languageNamed) given.lang = texts->code();
        station = StationRequestOf(file.get(), given);
        if (station.lang) texts = &Catalogue::For(*station.lang);
    }
    return Run(cmd, *texts, station);
}

}  // namespace ctflash

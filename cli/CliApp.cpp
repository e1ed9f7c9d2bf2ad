#include "cli/CliApp.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/AbortSignals.h"
#include "cli/AnyPortSearch.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleSay.h"
#include "cli/ConsoleSetup.h"
#include "cli/ConsoleSinks.h"
#include "cli/MultiPortRun.h"
#include "cli/UsageError.h"
#include "comm/Port.h"
#include "comm/PortListing.h"
#include "ProjectVersion.h"
#include "protocol/Exchange.h"
#include "protocol/FailureText.h"
#include "protocol/ImageCheck.h"
#include "run/AbortForwarder.h"
#include "run/ImageSnapshot.h"
#include "run/JournalSink.h"
#include "run/JsonEvents.h"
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

// Whether `image` may be sent: it must be readable, and agree with its header unless forced.
// `refused` words the refusal of an image that fails the check: a station has no --force to
// point to.
bool ImageMayBeSent(const std::string& image, bool force, ImageCheck& c, const Catalogue& texts,
                    TextId refused = TextId::ImageRefused) {
    c = CheckImage(image);
    if (!c.readable) {
        SayOnStderr(texts(c.problem));
        return false;
    }
    if (c.agrees) return true;
    if (!force) {
        SayOnStderr(texts(refused, {c.problem}));
        return false;
    }
    SayOnStderr(texts(TextId::ImageSentAnyway, {c.problem}));
    return true;
}

// The image every unit of the command is sent: one private copy taken right after the check,
// so that the bytes sent, and the SHA-256 recorded, are those that were checked.
struct PinnedImage {
    ImageSnapshot snapshot;
    UnitJob job;
};

bool PinImage(const std::string& image, const ImageCheck& checked, PinnedImage& pinned,
              const Catalogue& texts) {
    Message problem;
    if (!pinned.snapshot.Take(image, checked, problem)) {
        SayOnStderr(texts(problem));
        return false;
    }
    const FileDigest digest = Sha256OfFile(pinned.snapshot.Path());
    if (digest.hex.empty()) {
        SayOnStderr(texts(digest.problem));
        return false;
    }
    pinned.job.direction = Direction::Write;
    pinned.job.uploadFile = pinned.snapshot.Path();
    pinned.job.image = image;
    pinned.job.imageSize = checked.size;
    pinned.job.imageSha256 = digest.hex;
    return true;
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

// The journal's last word: which units it did not record, and the exit code that says so.
int JournalVerdict(const Outputs& out, int exit, const Catalogue& texts) {
    if (!out.journal || !out.journal->Failed()) return exit;
    std::string units;
    for (const std::string& u : out.journal->NotRecorded()) units += (units.empty() ? "" : ", ") + u;
    SayOnStderr(texts(TextId::JournalNotRecorded, {out.journal->FailureMessage(), units}));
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
    return JournalVerdict(out, ExitCodeOf(o.result), texts);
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
    return JournalVerdict(out, run.Run(), texts);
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
    UnitOutcome o;
    {
        RunHost host({ShortPortName(found), found, 1}, out.sinks, services);
        Exchange exchange(*port, host, texts);
        exchange.Log({TextId::AnyFound, {ShortPortName(found)}});
        AbortRegistration abort(forwarder, exchange.AbortFlag);
        o = RunUnit(exchange, host, job);
    }
    port->ClosePort();
    return JournalVerdict(out, ExitCodeOf(o.result), texts);
}

// The bays' labels: the names given, else the ports' short names; the full names when two
// short names are the same.
std::vector<StationBay> BaysOf(const std::vector<std::string>& ports) {
    std::vector<StationBay> bays;
    std::set<std::string> seen;
    bool clash = false;
    for (const std::string& p : ports) clash |= !seen.insert(ShortPortName(p)).second;
    for (const std::string& p : ports) bays.push_back({clash ? p : ShortPortName(p), p});
    return bays;
}

int RunStation(const CommandLine& cmd, AbortForwarder& forwarder, const Catalogue& texts,
               const StationFile* file) {
    StationSetup setup;
    std::string image = cmd.image;
    std::string journal = cmd.journal;
    if (file) {
        if (image.empty()) image = file->image;
        if (journal.empty() && file->journal) journal = *file->journal;
        for (const auto& b : file->bays) setup.bays.push_back({b.label, b.port});
        if (file->rearmGap) setup.rearmGap = *file->rearmGap;
        if (file->units) setup.units = *file->units;
    }
    // The command line wins over the file.
    if (!cmd.ports.empty()) setup.bays = BaysOf(cmd.ports);
    if (cmd.rearmGap) setup.rearmGap = *cmd.rearmGap;
    if (cmd.units) setup.units = *cmd.units;

    ImageCheck checked;
    if (!ImageMayBeSent(image, false, checked, texts, TextId::StationImageRefused))
        return ExitImageRefused;
    PinnedImage pinned;
    if (!PinImage(image, checked, pinned, texts)) return ExitImageRefused;
    if (file && file->sha256 && *file->sha256 != pinned.job.imageSha256) {
        SayOnStderr(texts(PinnedHashMismatch(image, *file->sha256, pinned.job.imageSha256)));
        return ExitImageRefused;
    }
    setup.image = image;
    setup.uploadFile = pinned.job.uploadFile;
    setup.imageSize = pinned.job.imageSize;
    setup.imageSha256 = pinned.job.imageSha256;

    Outputs out;
    if (!OpenOutputs(journal, cmd.json, out, texts)) return ExitJournalFailed;
    std::vector<std::string> labels;
    for (const StationBay& b : setup.bays) labels.push_back(b.label);
    std::unique_ptr<BoardText> board;
    if (!out.json) {
        board = std::make_unique<BoardText>(labels, BoardText::Prefix::BayAndUnit, true, texts);
        out.sinks.Add(*board);
    }
    if (out.journal) out.sinks.Add(*out.journal);
    Station station(setup, out.sinks, forwarder, texts, out.journal.get());
    int exit = station.Run();
    unsigned passed = 0, failed = 0;
    for (const BayTally& t : station.Tallies()) {
        passed += t.passed;
        failed += t.failed;
    }
    if (board) {
        board->Finish();
        SayOnStderr(texts(TextId::BoardTotals, {std::to_string(passed), std::to_string(failed)}));
    }
    exit = JournalVerdict(out, exit, texts);
    if (out.json) out.json->StationEnded(exit, passed, failed);
    return exit;
}

// The command, everything it says in the language of `texts`.
int Run(const CommandLine& cmd, const Catalogue& texts, const StationFile* file) {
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
        case CommandLine::Verb::Station: {
            AbortForwarder forwarder;
            AbortSignals signals(forwarder);
            return RunStation(cmd, forwarder, texts, file);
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
    const bool several =
        cmd.verb == CommandLine::Verb::Write && (cmd.anyPort || cmd.ports.size() > 1);
    if (cmd.verb == CommandLine::Verb::Write) {
        // A copy when several receivers are sent the same bytes, or when a record names the
        // bytes sent by their SHA-256; a plain write sends the file itself, as it always has.
        if (several || !cmd.journal.empty() || cmd.json) {
            if (!PinImage(cmd.image, checked, pinned, texts)) return ExitImageRefused;
            job = pinned.job;
        } else {
            job.uploadFile = job.image = cmd.image;
            job.imageSize = checked.size;
        }
    } else {
        job.direction = Direction::Read;
    }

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
    std::unique_ptr<StationFile> file;
    if (cmd.verb == CommandLine::Verb::Station && !cmd.stationFile.empty()) {
        try {
            file = std::make_unique<StationFile>(ReadStationFile(cmd.stationFile));
        } catch (const StationFileError& e) {
            SayOnStderr((*texts)(e.message()));
            return ExitUsage;
        }
        // --lang on the command line wins over the file's.
        if (!languageNamed && file->lang) texts = &Catalogue::For(*file->lang);
    }
    return Run(cmd, *texts, file.get());
}

}  // namespace ctflash

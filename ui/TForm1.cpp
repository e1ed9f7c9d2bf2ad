// TForm1: start-up, the port selector, Abort, the flash timer, the log and closing.
#include "ui/TForm1.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "comm/Errors.h"
#include "run/Journal.h"

namespace ctflash {

namespace {

std::vector<PortEntry> Entries(const std::vector<std::string>& names) {
    std::vector<PortEntry> entries;
    for (const auto& n : names) entries.push_back({n, ""});
    return entries;
}

}  // namespace

TForm1::TForm1(FormView& view, Dispatcher& ui, const Catalogue& texts, PortLister lister,
               std::string journal)
    : Reads(ui, JobPriority::Lower),
      Writes(ui, JobPriority::Normal),
      view_(view),
      texts_(texts),
      lister_(std::move(lister)),
      journalPath_(std::move(journal)) {
    BuildJobs();
}

void TForm1::FormCreate() {
    // Before the port: a window that will not be shown must not take it from anyone.
    if (!OpenJournal()) return;
    std::vector<std::string> ports;
    try {
        EnumComPorts(ports, lister_);
    } catch (const EIntError&) {
        // The defaults fill the list, but nothing is selected or opened.
        view_.SetPortList(Entries(ports));
        portTextOpened_ = view_.PortText();
        view_.ShowError(texts_(TextId::ListFailedBox));
        return;
    }
    std::sort(ports.begin(), ports.end(), PortNameLess);
    view_.SetPortList(Entries(ports));
    const std::string first = ports.empty() ? std::string() : ports.front();
    view_.SetPortText(first);
    portTextOpened_ = first;
    ShowOpenResult(first, port_.OpenPort(first, PortBaud));
}

bool TForm1::OpenJournal() {
    if (journalPath_.empty()) return true;
    try {
        journal_ = std::make_unique<run::JournalSink>(run::Journal::Open(journalPath_));
    } catch (const run::JournalError& e) {
        journalRefused_ = true;
        view_.ShowError(texts_(e.message()));
        return false;
    }
    return true;
}

void TForm1::FormDestroy() {
    for (Job* job : {&Reads, &Writes}) {
        if (!job->IsRunning()) continue;
        if (exchange_) exchange_->AbortFlag = true;
        view_.WaitForJob([job] { return job->IsRunning(); });
    }
    // The port's exclusive hold must not outlive the window.
    port_.ClosePort();
}

bool TForm1::CloseQuery() {
    if (!Reads.IsRunning() && !Writes.IsRunning()) return true;
    // The job's handler is still waiting for it: stop the job, close once it has ended.
    if (exchange_) exchange_->AbortFlag = true;
    closeAfterJob_ = true;
    return false;
}

void TForm1::ComBoxChange() {
    // The focus left an edit that changed nothing; only a failed or lost port is tried again.
    if (view_.PortText() == portTextOpened_ && !reopenSameText_) return;
    ComBoxSelect();
}

void TForm1::ComBoxSelect() {
    const std::string name = view_.PortText();
    portTextOpened_ = name;
    port_.ClosePort();
    ShowOpenResult(name, port_.OpenPort(name, PortBaud));
}

void TForm1::ComBoxDropDown() {
    // Read the list again each time it opens, so an adapter plugged in since start-up shows
    // up. The text and the open port stay as they are; a listing that fails keeps the list.
    std::vector<PortInfo> ports;
    try {
        ports = ListComPorts(lister_);
    } catch (const EIntError&) {
        return;
    }
    std::vector<PortEntry> entries;
    for (auto& p : ports) entries.push_back({std::move(p.name), std::move(p.description)});
    view_.SetPortList(entries);
}

void TForm1::ShowOpenResult(const std::string& name, bool opened) {
    reopenSameText_ = !opened;
    if (opened) {
        view_.ShowPortStatus(PortStatus::Open,
                             texts_(TextId::StatusOpen, {name, std::to_string(PortBaud)}));
    } else if (name.empty()) {
        view_.ShowPortStatus(PortStatus::Failed, texts_(TextId::StatusNoName));
    } else {
        view_.ShowPortStatus(
            PortStatus::Failed,
            texts_(TextId::StatusDidNotOpen, {name, port_.LastOpenFailure().reason}));
    }
}

void TForm1::Log(const std::string& text) { view_.AppendLog(text); }

// With no job running there is nothing to stop, and the next job starts afresh.
void TForm1::Button3Click() {
    if (exchange_) exchange_->AbortFlag = true;
}

void TForm1::Timer1Timer() {
    if (exchange_) exchange_->FlashTimeoutFlag = true;
    view_.DisarmFlashTimer();
}

void TForm1::setControlsEnabled(bool enabled) { view_.SetControlsEnabled(enabled); }

}  // namespace ctflash

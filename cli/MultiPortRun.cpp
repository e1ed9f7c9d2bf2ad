#include "cli/MultiPortRun.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "cli/AbortableOpen.h"
#include "cli/CliApp.h"
#include "cli/EndMessages.h"
#include "cli/PortConsoleHost.h"
#include "cli/PortResultWords.h"
#include "cli/PortSummary.h"
#include "comm/Port.h"
#include "comm/PortListing.h"
#include "protocol/Exchange.h"
#include "protocol/FailureText.h"

namespace ctflash {

namespace {

std::vector<std::string> ShortNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(ShortPortName(n));
    return out;
}

PortResult ResultOf(UploadEnd end) {
    switch (end) {
        case UploadEnd::Completed:
            return PortResult::Completed;
        case UploadEnd::Aborted:
            return PortResult::Aborted;
        case UploadEnd::Refused:
            return PortResult::Refused;
        case UploadEnd::TimedOut:
            return PortResult::FlashTimeout;
    }
    return PortResult::Failed;
}

}  // namespace

MultiPortRun::MultiPortRun(std::vector<std::string> names, std::string image,
                           std::uint32_t imageSize, AbortForwarder& forwarder,
                           const Catalogue& texts)
    : names_(std::move(names)),
      image_(std::move(image)),
      imageSize_(imageSize),
      forwarder_(forwarder),
      texts_(texts),
      shortNames_(ShortNames(names_)),
      board_(shortNames_, texts) {}

int MultiPortRun::Run() {
    std::vector<PortOutcome> outcomes(names_.size());
    std::vector<std::thread> workers;
    for (std::size_t row = 0; row < names_.size(); ++row)
        workers.emplace_back([this, row, &outcomes] { outcomes[row] = RunPort(row); });
    for (auto& w : workers) w.join();
    board_.Finish();
    const std::string table = PortSummary::Table(outcomes, texts_);
    std::fputs(table.c_str(), stderr);
    std::fflush(stderr);
    for (const PortOutcome& o : outcomes)
        if (o.result != PortResult::Completed) return ExitFailed;
    return ExitCompleted;
}

PortOutcome MultiPortRun::RunPort(std::size_t row) {
    const auto start = std::chrono::steady_clock::now();
    PortOutcome outcome;
    outcome.name = shortNames_[row];
    outcome.total = imageSize_;
    Message message;
    // Aborted while the port still opens: the open is left to end on its own.
    std::atomic<bool> openAbort{false};
    OpenAttempt opening;
    {
        AbortRegistration abort(forwarder_, openAbort);
        opening = OpenUnlessAborted(names_[row], PortBaud, openAbort);
    }
    if (opening.aborted) {
        outcome.result = PortResult::Aborted;
        message = Message(TextId::UploadAbortedBeforeTransfer);
    } else if (!opening.port) {
        const PortOpenFailure& why = opening.failure;
        outcome.result = why.err == EBUSY || why.err == EWOULDBLOCK ? PortResult::Busy
                                                                    : PortResult::NotOpened;
        message = OpenFailureMessage(names_[row], why);
    } else {
        Port& port = *opening.port;
        PortConsoleHost host(board_, row, shortNames_[row],
                             std::chrono::milliseconds(FlashTimeoutMs), texts_);
        Exchange exchange(port, host, texts_);
        exchange.UploadFileName = image_;
        AbortRegistration abort(forwarder_, exchange.AbortFlag);
        UploadResult result;
        try {
            exchange.WritesExecute(result);
            outcome.result = ResultOf(result.end);
            message = UploadEndMessage(result);
        } catch (const std::exception& e) {
            const Failure failure = DescribeFailure(e);
            outcome.result =
                failure.kind == FailureKind::PortGone ? PortResult::Gone : PortResult::Failed;
            message = failure.text;
        }
        exchange.CloseFiles();
        outcome.bytes = host.Acknowledged();
        // As a single write: closed, not purged, so the echoed end byte still goes out.
        port.ClosePort();
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    board_.SetPhase(row, texts_(PortResultWords(outcome.result)));
    if (!message.empty())
        board_.Print(stderr, "ctflash-cli: " + shortNames_[row] + ": " + texts_(message));
    return outcome;
}

}  // namespace ctflash

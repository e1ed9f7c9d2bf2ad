// The upload exchange: the body of the Writes job.
#include "protocol/Upload.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "comm/Port.h"
#include "protocol/BlockFrame.h"
#include "protocol/CRC.h"
#include "protocol/Exchange.h"
#include "protocol/FailureText.h"
#include "protocol/ImageCheck.h"
#include "protocol/LineAssembler.h"

namespace ctflash {

void StripNonPrintable(std::string& line) {
    std::string kept;
    kept.reserve(line.size());
    for (char c : line) {
        auto b = static_cast<std::uint8_t>(c);
        if (b >= 0x20 && b <= 0x7F) kept.push_back(c);
    }
    line.swap(kept);
}

namespace {

// Opens UploadFile and returns the image length.
std::uint32_t OpenImage(Exchange& x) {
    const std::string& UploadFileName = x.UploadFileName;
    std::ifstream& UploadFile = x.UploadFile;
    if (const Message problem = OpenImageFile(UploadFile, UploadFileName); !problem.empty())
        throw ImageFileError(problem);
    UploadFile.seekg(0, std::ios::end);
    const std::streamoff size = UploadFile.tellg();
    UploadFile.seekg(0, std::ios::beg);
    if (size < 0 || !UploadFile)
        throw ImageFileError({TextId::ImageCannotReadLength, {UploadFileName}});
    if (size > 0xFFFFFFFFLL) throw ImageFileError({TextId::ImageTooLarge, {UploadFileName}});
    return static_cast<std::uint32_t>(size);
}

void ReadChunk(Exchange& x, std::uint32_t chunk) {
    x.UploadFile.read(reinterpret_cast<char*>(x.BlockBuf.data()), chunk);
    if (static_cast<std::uint32_t>(x.UploadFile.gcount()) != chunk)
        throw ImageFileError({TextId::ImageEndedEarly, {x.UploadFileName}});
}

// Five writes, each finished before the next: start, number, complement, data, CRC.
void SendBlock(Exchange& x, std::uint8_t number) {
    Port& port = x.port();
    const auto head = BlockHead(number);
    for (const std::uint8_t& b : head) port.PortSend(&b, 1);
    const auto crc = CrcBytes(CalcCrc16(x.BlockBuf, BlockDataSize));
    port.PortSend(x.BlockBuf.data(), BlockDataSize);
    port.PortSend(crc.data(), 2);
}

UploadEnd Abort(Exchange& x) {
    x.Log(TextId::LogAborted);
    return UploadEnd::Aborted;
}

// The byte last received, whatever phase took it: the flash watch answers the receiver with it.
struct UploadLine {
    Exchange& x;
    UploadResult& result;
    std::uint8_t lastReceived = 0;
};

// Polls until the receiver's "C". False when Abort came first.
bool WaitForRequest(UploadLine& u) {
    Port& port = u.x.port();
    if (u.x.RequestSeen && !u.x.AbortFlag) {
        u.x.RequestSeen = false;
        u.lastReceived = CrcRequest;
        return true;
    }
    for (;;) {
        if (u.x.AbortFlag) return false;
        std::uint8_t b;
        if (port.PortPoll(&b, 1) == 1) {
            u.lastReceived = b;
            if (b == CrcRequest) return true;
        }
    }
}

// Stop-and-wait: the same BlockBuf goes out again until it is acknowledged. An end when the
// receiver refused it, it was never acknowledged, or Abort came between two sendings.
std::optional<UploadEnd> SendUntilAcknowledged(UploadLine& u, std::uint8_t number) {
    Exchange& x = u.x;
    Port& port = x.port();
    int unanswered = 0;  // sendings of this block whose reply never came
    for (int attempt = 1;; ++attempt) {
        SendBlock(x, number);
        std::uint8_t reply;
        const bool gotReply = port.PortPoll(&reply, 1) == 1;
        if (gotReply) u.lastReceived = reply;
        if (gotReply && reply == ACK) {
            // A slow receiver may still answer the copies it was sent before this one.
            // Taken as the reply to the next block, such a late ACK would let a block
            // the receiver refused go unsent: swallow those answers here.
            for (; unanswered > 0 && port.PortPoll(&reply, 1) == 1; --unanswered)
                u.lastReceived = reply;
            return std::nullopt;
        }
        if (!gotReply) ++unanswered;
        if (gotReply && reply != NAK) {
            x.Log(TextId::LogRefused);
            return UploadEnd::Refused;
        }
        // NAK, or no reply within the poll: the block is sent again.
        if (gotReply) x.Log(TextId::LogCrcRetry);
        if (attempt >= MaxBlockAttempts) {
            x.Log(TextId::LogRefused);
            return UploadEnd::Refused;
        }
        if (x.AbortFlag) return Abort(x);
        ++u.result.resent;
    }
}

// Every block of the image, each acknowledged before the next. An end when the run stops
// before EOT; none when every block was acknowledged.
std::optional<UploadEnd> SendBlocks(UploadLine& u, std::uint32_t imageLength) {
    Exchange& x = u.x;
    std::uint32_t acknowledged = 0;
    std::uint32_t chunk = BlockDataSize;
    std::uint8_t number = 1;
    for (;;) {
        // Before every block and before EOT: once EOT is out the receiver writes its flash,
        // so this is the last point where Abort leaves it untouched.
        if (x.AbortFlag) return Abort(x);
        if (acknowledged >= imageLength) return std::nullopt;
        if (imageLength - acknowledged < BlockDataSize) {
            x.BlockBuf.fill(SUB);
            chunk = imageLength - acknowledged;
        }
        ReadChunk(x, chunk);
        if (const auto end = SendUntilAcknowledged(u, number)) return end;
        acknowledged += chunk;
        ++u.result.acknowledged;
        ++number;
        x.host().SetGaugeProgress(static_cast<std::int32_t>(acknowledged));
    }
}

// After EOT: the receiver's acknowledgement of EOT, its text lines and its progress codes all
// arrive here until FlashDone or the flash timer; a line is logged as soon as its CR LF is
// complete, a line too long for the log once, cut and marked so.
UploadEnd WatchFlash(UploadLine& u) {
    Exchange& x = u.x;
    ExchangeHost& host = x.host();
    Port& port = x.port();
    const std::atomic<bool>& FlashTimeoutFlag = x.FlashTimeoutFlag;
    host.ArmFlashTimer(x.FlashTimeoutFlag);
    LineAssembler lines;
    std::string line;
    while (u.lastReceived != FlashDone && !FlashTimeoutFlag) {
        if (x.AbortFlag) {
            host.DisarmFlashTimer();
            return Abort(x);
        }
        std::uint8_t b;
        if (port.PortPoll(&b, 1) != 1) continue;
        u.lastReceived = b;
        switch (lines.push(b, line)) {
            case LineAssembler::Push::Pending:
                break;
            case LineAssembler::Push::Line:
                x.Log({TextId::ReceiverLine, {std::move(line)}});
                break;
            case LineAssembler::Push::Cut:
                x.Log({TextId::LogLineCut,
                       {std::move(line), std::to_string(LineAssembler::MaxLineBytes)}});
                break;
        }
    }
    host.DisarmFlashTimer();
    port.PortSend(&u.lastReceived, 1);
    const bool timedOut = FlashTimeoutFlag;
    if (timedOut) x.Log(TextId::LogFlashTimeout);
    x.Log(TextId::LogUploadDone);
    return timedOut ? UploadEnd::TimedOut : UploadEnd::Completed;
}

UploadEnd Run(Exchange& x, UploadResult& result) {
    ExchangeHost& host = x.host();
    Port& port = x.port();
    const std::uint32_t imageLength = OpenImage(x);
    result.blocks = (imageLength + BlockDataSize - 1) / BlockDataSize;
    host.SetGaugeMax(static_cast<std::int32_t>(imageLength));
    port.PurgePort();  // a port that failed to open shows at the first poll
    host.StageReached(ExchangeStage::WaitingForRequest);
    x.Log(TextId::LogSwitchOn);

    UploadLine u{x, result};
    if (!WaitForRequest(u)) return Abort(x);
    x.Log(TextId::LogStartSending);
    result.stage = UploadStage::Blocks;
    host.StageReached(ExchangeStage::Blocks);
    if (const auto end = SendBlocks(u, imageLength)) return *end;

    port.PortSend(&EOT, 1);
    result.stage = UploadStage::FlashWatch;
    host.StageReached(ExchangeStage::FlashWatch);
    x.Log(TextId::LogDataSent);
    return WatchFlash(u);
}

}  // namespace

void Exchange::WritesExecute(UploadResult& result) {
    result = UploadResult{};
    try {
        result.end = Run(*this, result);
    } catch (const std::exception& e) {
        Log({TextId::ErrorLine, {DescribeFailure(e).text}});
        throw;
    }
}

UploadEnd Exchange::WritesExecute() {
    UploadResult result;
    WritesExecute(result);
    return result.end;
}

void Exchange::CloseFiles() {
    if (UploadFile.is_open()) UploadFile.close();
    if (CaptureFile.is_open()) CaptureFile.close();
    CaptureFile.clear();
}

}  // namespace ctflash

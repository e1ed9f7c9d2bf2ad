// The capture exchange: the body of the Reads job.
#include "protocol/Capture.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "comm/Errors.h"
#include "comm/Port.h"
#include "protocol/BlockFrame.h"
#include "protocol/ImageHeader.h"
#include "protocol/CRC.h"
#include "protocol/Exchange.h"
#include "protocol/FailureText.h"
#include "protocol/FileSync.h"

namespace ctflash {

Message ReceivingText(std::uint32_t statedLength) {
    return {TextId::LogReceiving, {StatedLengthHex(statedLength)}};
}

namespace {

struct ReceivedBlock {
    std::uint8_t number = 0;
    std::uint32_t size = 0;  // data bytes in BlockBuf: 1024, or 128 after SOH
    bool intact = false;     // complement and CRC both right
};

// Reads one block from the line: header, data bytes one by one into BlockBuf, CRC.
ReceivedBlock ReceiveBlock(Port& port, BlockBuffer& BlockBuf) {
    std::uint8_t head[3];
    port.PortReceive(head, 3);
    ReceivedBlock block;
    block.number = head[1];
    block.size = BlockDataLength(head[0]);
    for (std::uint32_t i = 0; i < block.size; ++i) port.PortReceive(&BlockBuf[i], 1);
    const std::uint16_t computed = CalcCrc16(BlockBuf, static_cast<std::int32_t>(block.size));
    std::uint8_t crc[2];
    port.PortReceive(crc, 2);
    block.intact = BlockIntact(head, crc, computed);
    return block;
}

void OpenCaptureFile(std::ofstream& CaptureFile, const std::string& part) {
    CaptureFile.open(part, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!CaptureFile.is_open())
        throw CaptureFileError({TextId::CaptureCannotCreate, {part, SystemReason(errno)}});
}

void WriteChunk(Exchange& x, const std::string& part, std::uint32_t chunk) {
    std::ofstream& CaptureFile = x.CaptureFile;
    CaptureFile.write(reinterpret_cast<const char*>(x.BlockBuf.data()), chunk);
    if (!CaptureFile)
        throw CaptureFileError({TextId::CaptureCannotWrite, {part}});
}

// The whole image is in NAME.part: it replaces NAME in one step, only once its bytes are safe.
void PutInPlace(std::ofstream& CaptureFile, CaptureResult& result) {
    CaptureFile.close();
    if (CaptureFile.fail()) {
        CaptureFile.clear();
        throw CaptureFileError({TextId::CaptureCannotFinish, {result.partName}});
    }
    if (!SyncFileToDisk(result.partName))
        throw CaptureFileError({TextId::CaptureCannotSync, {result.partName}});
    std::error_code ec;
    std::filesystem::rename(result.partName, result.name, ec);
    if (ec)
        throw CaptureFileError(
            {TextId::CaptureCannotPutInPlace, {result.name, SystemReason(ec)}});
    result.replaced = true;
}

// A capture that did not replace NAME: its .part is closed, dropped when it got nothing, and
// one last line says where things stand — after `cause` when an error ended the run, so that
// a failed job still adds a single error line.
void EndIncomplete(Exchange& x, CaptureResult& result, const Message& cause = {}) {
    std::ofstream& CaptureFile = x.CaptureFile;
    if (CaptureFile.is_open()) CaptureFile.close();
    CaptureFile.clear();
    std::error_code ec;
    if (result.received == 0) std::filesystem::remove(result.partName, ec);
    result.partKept = result.received > 0;
    x.Log({TextId::ErrorLine, {WithNote(cause, CaptureFileNote(result))}});
}

void PollAndDiscard(Port& port) {
    std::uint8_t answer[2];
    port.PortPoll(answer, 2);
}

// The polls after FlashDone only let the sender's answer go by. A sender that closes its
// end once it has the end byte is done, not failed: the capture is over either way.
void PollAfterEnd(Port& port) {
    try {
        PollAndDiscard(port);
    } catch (const Exception&) {
    }
}

}  // namespace

Message CaptureFileNote(const CaptureResult& result) {
    if (result.received == 0) return {TextId::CaptureNoteNothing, {result.name}};
    if (result.received >= result.expected)
        return {TextId::CaptureNoteNotInPlace, {result.name, result.partName}};
    return {TextId::CaptureNoteIncomplete,
            {std::to_string(result.received), std::to_string(result.expected), result.name,
             result.partName}};
}

namespace {

void Capture(Exchange& x, CaptureResult& result) {
    ExchangeHost& host = x.host();
    Port& port = x.port();
    const std::atomic<bool>& AbortFlag = x.AbortFlag;
    // Before anything goes on the line: a folder that cannot take the file stops it here, and
    // so does a NAME that is a folder, which the rename at the end could never replace.
    std::error_code ec;
    if (std::filesystem::is_directory(result.name, ec))
        throw CaptureFileError({TextId::CaptureNameIsFolder, {result.name}});
    OpenCaptureFile(x.CaptureFile, result.partName);
    result.partCreated = true;

    bool failed = false;
    try {
        host.SetGaugeMax(static_cast<std::int32_t>(result.expected));
        host.StageReached(ExchangeStage::Receiving);
        port.PurgePort();
        port.PortSendText(std::string(1, static_cast<char>(CrcRequest)));

        bool anyAcknowledged = false;
        std::uint8_t lastAcknowledged = 0;
        while (result.received < result.expected && !AbortFlag) {
            const ReceivedBlock block = ReceiveBlock(port, x.BlockBuf);
            if (!block.intact) {
                port.PortSend(&NAK, 1);
                continue;
            }
            // The sender missed our ACK and sent the same block again: it is already in
            // the file, so only the ACK is repeated.
            if (anyAcknowledged && block.number == lastAcknowledged) {
                port.PortSend(&ACK, 1);
                continue;
            }
            if (result.received == 0) {
                const std::uint32_t stated = StatedLength(x.BlockBuf.data());
                x.Log(ReceivingText(stated));
                result.expected = stated + ImageHeaderSize;
                host.SetGaugeMax(static_cast<std::int32_t>(result.expected));
            }
            port.PortSend(&ACK, 1);
            anyAcknowledged = true;
            lastAcknowledged = block.number;
            const std::uint32_t chunk = ImageChunk(result.expected, result.received, block.size);
            WriteChunk(x, result.partName, chunk);
            result.received += chunk;
            host.SetGaugeProgress(static_cast<std::int32_t>(result.received));
        }
        if (result.received >= result.expected) PutInPlace(x.CaptureFile, result);
    } catch (const std::exception& e) {
        failed = true;
        result.error = DescribeFailure(e).text;
        x.Log(TextId::LogReadError);
    }

    if (AbortFlag) {
        x.Log(TextId::LogCaptureAborted);
        result.end = CaptureEnd::Aborted;
    } else {
        std::uint8_t b;
        if (port.PortPoll(&b, 1) == 1 && b == EOT) {
            port.PortSend(&ACK, 1);
            x.Log(TextId::LogWriteCommand);
        }
        host.StageReached(ExchangeStage::PlayingFlash);
        x.Log(TextId::LogPlayingFlash);
        for (std::size_t row = 0; row < FlashProgress.size(); ++row) {
            port.PortSendText(std::string(FlashProgress[row].bytes));
            x.Log({TextId::FlashCodeLine, {std::string(FlashProgress[row].label)}});
            if (row == 4) PollAndDiscard(port);
            if (row == 7) {
                PollAfterEnd(port);
                PollAfterEnd(port);
            } else {
                std::this_thread::sleep_for(x.FlashStepPause);
            }
        }
        result.end = failed ? CaptureEnd::ReadError : CaptureEnd::Completed;
    }
    if (!result.replaced) EndIncomplete(x, result);
}

}  // namespace

void Exchange::ReadsExecute(CaptureResult& result) {
    result = CaptureResult{};
    result.expected = DefaultCaptureLength;
    if (!host_.ChooseCaptureFile(CaptureFileName) || CaptureFileName.empty()) return;
    result.name = CaptureFileName;
    result.partName = CaptureFileName + PartSuffix;
    Log(TextId::LogCaptureStart);
    try {
        Capture(*this, result);
    } catch (const std::exception& e) {
        const Message cause = DescribeFailure(e).text;
        // A .part that was never created has nothing to report.
        if (result.partCreated && !result.replaced)
            EndIncomplete(*this, result, cause);
        else
            Log({TextId::ErrorLine, {cause}});
        throw;
    }
}

CaptureResult Exchange::ReadsExecute() {
    CaptureResult result;
    ReadsExecute(result);
    return result;
}

}  // namespace ctflash

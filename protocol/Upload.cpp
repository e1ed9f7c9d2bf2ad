#include "protocol/Upload.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "comm/PortControl.h"
#include "comm/PortTransfers.h"
#include "protocol/CRC.h"
#include "protocol/FailureText.h"
#include "protocol/JobState.h"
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
std::uint32_t OpenImage() {
    std::error_code ec;
    if (std::filesystem::is_directory(UploadFileName, ec))
        throw ImageFileError("'" + UploadFileName + "' is a folder, not an image file");
    UploadFile.open(UploadFileName, std::ios::binary | std::ios::in);
    if (!UploadFile.is_open())
        throw ImageFileError("cannot open the image file '" + UploadFileName +
                             "': " + std::strerror(errno));
    UploadFile.seekg(0, std::ios::end);
    const std::streamoff size = UploadFile.tellg();
    UploadFile.seekg(0, std::ios::beg);
    if (size < 0 || !UploadFile)
        throw ImageFileError("cannot read the length of the image file '" + UploadFileName +
                             "'");
    if (size > 0xFFFFFFFFLL)
        throw ImageFileError("the image file '" + UploadFileName + "' is too large");
    return static_cast<std::uint32_t>(size);
}

void ReadChunk(std::uint32_t chunk) {
    UploadFile.read(reinterpret_cast<char*>(BlockBuf), chunk);
    if (static_cast<std::uint32_t>(UploadFile.gcount()) != chunk)
        throw ImageFileError("the image file '" + UploadFileName +
                             "' ended before its stated length (did it change?)");
}

void SendBlock(std::uint8_t number, std::uint8_t complement) {
    PortSend(&STX, 1);
    PortSend(&number, 1);
    PortSend(&complement, 1);
    const std::uint16_t crc = CalcCrc16(BlockDataSize);
    PortSend(BlockBuf, BlockDataSize);
    const std::uint8_t crcBytes[2] = {static_cast<std::uint8_t>(crc >> 8),
                                      static_cast<std::uint8_t>(crc & 0xFF)};
    PortSend(crcBytes, 2);
}

UploadEnd Abort(ExchangeHost& host) {
    host.Log("Прервано...");
    return UploadEnd::Aborted;
}

UploadEnd Run(ExchangeHost& host, UploadResult& result) {
    const std::uint32_t imageLength = OpenImage();
    result.blocks = (imageLength + BlockDataSize - 1) / BlockDataSize;
    host.SetGaugeMax(static_cast<std::int32_t>(imageLength));
    PurgePort();  // a port that failed to open shows at the first poll
    host.Log("Включай ресивер ;)");

    std::uint8_t lastReceived = 0;
    for (;;) {
        if (AbortFlag) break;
        std::uint8_t b;
        if (PortPoll(&b, 1) == 1) {
            lastReceived = b;
            if (b == CrcRequest) break;
        }
    }
    if (AbortFlag) return Abort(host);
    host.Log("Начинаем передавать данные...");
    result.stage = UploadStage::Blocks;

    std::uint32_t acknowledged = 0;
    std::uint32_t chunk = BlockDataSize;
    std::uint8_t number = 1;
    std::uint8_t complement = 0xFE;
    for (;;) {
        // Before every block and before EOT: once EOT is out the receiver writes its flash,
        // so this is the last point where Abort leaves it untouched.
        if (AbortFlag) return Abort(host);
        if (acknowledged >= imageLength) break;
        if (imageLength - acknowledged < BlockDataSize) {
            std::memset(BlockBuf, SUB, BlockDataSize);
            chunk = imageLength - acknowledged;
        }
        ReadChunk(chunk);

        // Stop-and-wait: the same BlockBuf goes out again until it is acknowledged.
        int unanswered = 0;  // sendings of this block whose reply never came
        for (int attempt = 1;; ++attempt) {
            SendBlock(number, complement);
            std::uint8_t reply;
            const bool gotReply = PortPoll(&reply, 1) == 1;
            if (gotReply) lastReceived = reply;
            if (gotReply && reply == ACK) {
                // A slow receiver may still answer the copies it was sent before this one.
                // Taken as the reply to the next block, such a late ACK would let a block
                // the receiver refused go unsent: swallow those answers here.
                for (; unanswered > 0 && PortPoll(&reply, 1) == 1; --unanswered)
                    lastReceived = reply;
                break;
            }
            if (!gotReply) ++unanswered;
            if (gotReply && reply != NAK) {
                host.Log("Прервано.");
                return UploadEnd::Refused;
            }
            // NAK, or no reply within the poll: the block is sent again.
            if (gotReply) host.Log("ERROR in CRC.. Retrie");
            if (attempt >= MaxBlockAttempts) {
                host.Log("Прервано.");
                return UploadEnd::Refused;
            }
            if (AbortFlag) return Abort(host);
        }
        acknowledged += chunk;
        ++result.acknowledged;
        ++number;
        --complement;
        host.SetGaugeProgress(static_cast<std::int32_t>(acknowledged));
    }

    PortSend(&EOT, 1);
    result.stage = UploadStage::FlashWatch;
    host.Log("Данные переданы в ОЗУ.");
    host.ArmFlashTimer();

    // The receiver's acknowledgement of EOT, its text lines and its progress codes all
    // arrive here; a line is logged as soon as its CR LF is complete.
    LineAssembler lines;
    std::string line;
    while (lastReceived != FlashDone && !FlashTimeoutFlag) {
        if (AbortFlag) {
            host.DisarmFlashTimer();
            return Abort(host);
        }
        std::uint8_t b;
        if (PortPoll(&b, 1) != 1) continue;
        lastReceived = b;
        if (lines.push(b, line)) host.Log(line);
    }
    host.DisarmFlashTimer();
    PortSend(&lastReceived, 1);
    const bool timedOut = FlashTimeoutFlag;
    if (timedOut) host.Log("Таймаут записи во флешь...");
    host.Log("Завершено.");
    return timedOut ? UploadEnd::TimedOut : UploadEnd::Completed;
}

}  // namespace

void WritesExecute(ExchangeHost& host, UploadResult& result) {
    result = UploadResult{};
    try {
        result.end = Run(host, result);
    } catch (const std::exception& e) {
        host.Log(ErrorLinePrefix + DescribeFailure(e).text);
        throw;
    }
}

UploadEnd WritesExecute(ExchangeHost& host) {
    UploadResult result;
    WritesExecute(host, result);
    return result.end;
}

}  // namespace ctflash

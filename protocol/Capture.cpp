#include "protocol/Capture.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "comm/Errors.h"
#include "comm/PortControl.h"
#include "comm/PortTransfers.h"
#include "protocol/BlockCheck.h"
#include "protocol/CRC.h"
#include "protocol/JobState.h"

namespace ctflash {

std::string ReceivingText(std::uint32_t statedLength) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(statedLength));
    return std::string("Принимаем ") + hex + " байт";
}

namespace {

constexpr auto FlashStepPause = std::chrono::milliseconds(500);

struct ReceivedBlock {
    std::uint8_t number = 0;
    std::uint32_t size = 0;  // data bytes in BlockBuf: 1024, or 128 after SOH
    bool intact = false;     // complement and CRC both right
};

// Reads one block from the line: header, data bytes one by one into BlockBuf, CRC.
ReceivedBlock ReceiveBlock() {
    std::uint8_t head[3];
    PortReceive(head, 3);
    ReceivedBlock block;
    block.number = head[1];
    block.size = BlockDataLength(head[0]);
    for (std::uint32_t i = 0; i < block.size; ++i) PortReceive(&BlockBuf[i], 1);
    const std::uint16_t computed = CalcCrc16(static_cast<std::int32_t>(block.size));
    std::uint8_t crc[2];
    PortReceive(crc, 2);
    block.intact = BlockIntact(head, crc, computed);
    return block;
}

void OpenCaptureFile() {
    CaptureFile.open(CaptureFileName, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!CaptureFile.is_open())
        throw std::runtime_error("cannot create the capture file '" + CaptureFileName +
                                 "': " + std::strerror(errno));
}

void WriteChunk(std::uint32_t chunk) {
    CaptureFile.write(reinterpret_cast<const char*>(BlockBuf), chunk);
    if (!CaptureFile)
        throw std::runtime_error("cannot write the capture file '" + CaptureFileName + "'");
}

void Pause() { std::this_thread::sleep_for(FlashStepPause); }

void PollAndDiscard() {
    std::uint8_t answer[2];
    PortPoll(answer, 2);
}

// The polls after FlashDone only let the sender's answer go by. A sender that closes its
// end once it has the end byte is done, not failed: the capture is over either way.
void PollAfterEnd() {
    try {
        PollAndDiscard();
    } catch (const Exception&) {
    }
}

}  // namespace

CaptureResult ReadsExecute(ExchangeHost& host) {
    CaptureResult result;
    result.expected = DefaultCaptureLength;
    host.ChooseCaptureFile();
    if (CaptureFileName.empty()) return result;
    host.Log("Начинаем прием данных");

    bool failed = false;
    try {
        OpenCaptureFile();
        host.SetGaugeMax(static_cast<std::int32_t>(result.expected));
        PurgePort();
        PortSendText(std::string(1, static_cast<char>(CrcRequest)));

        bool anyAcknowledged = false;
        std::uint8_t lastAcknowledged = 0;
        while (result.received < result.expected && !AbortFlag) {
            const ReceivedBlock block = ReceiveBlock();
            if (!block.intact) {
                PortSend(&NAK, 1);
                continue;
            }
            // The sender missed our ACK and sent the same block again: it is already in
            // the file, so only the ACK is repeated.
            if (anyAcknowledged && block.number == lastAcknowledged) {
                PortSend(&ACK, 1);
                continue;
            }
            if (result.received == 0) {
                const std::uint32_t stated = StatedLength(BlockBuf);
                host.Log(ReceivingText(stated));
                result.expected = stated + 12;
                host.SetGaugeMax(static_cast<std::int32_t>(result.expected));
            }
            PortSend(&ACK, 1);
            anyAcknowledged = true;
            lastAcknowledged = block.number;
            const std::uint32_t chunk = ImageChunk(result.expected, result.received, block.size);
            WriteChunk(chunk);
            result.received += chunk;
            host.SetGaugeProgress(static_cast<std::int32_t>(result.received));
        }
    } catch (const std::exception& e) {
        failed = true;
        result.error = e.what();
        host.Log("Ошибка чтения ....");
    }

    if (AbortFlag) {
        host.Log("Прервано ...");
        result.end = CaptureEnd::Aborted;
        return result;
    }
    std::uint8_t b;
    if (PortPoll(&b, 1) == 1 && b == EOT) {
        PortSend(&ACK, 1);
        host.Log("Получена команда записи");
    }
    host.Log("Имитируем запись во флешь :)");
    for (std::size_t row = 0; row < FlashProgress.size(); ++row) {
        PortSendText(std::string(FlashProgress[row].bytes));
        host.Log(std::string(FlashProgress[row].label));
        if (row == 4) PollAndDiscard();
        if (row == 7) {
            PollAfterEnd();
            PollAfterEnd();
        } else {
            Pause();
        }
    }
    result.end = failed ? CaptureEnd::ReadError : CaptureEnd::Completed;
    return result;
}

}  // namespace ctflash

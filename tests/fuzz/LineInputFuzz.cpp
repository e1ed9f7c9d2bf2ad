// Fuzz target: bytes from the far end of the line, fed to the real exchanges through a port
// whose device serves them from memory (the far end goes away when they run out, so no run
// waits on a time-out). The first byte picks the exchange:
//  - even: the capture (ReadsExecute). Bit 1 set: the input is taken as blocks (start byte,
//    number, complement, data) and each gets its right CRC appended, so the fuzzer gets past
//    the check and explores what follows it; a start byte of EOT ends the blocks and the rest
//    passes as it is.
//  - odd: the upload (WritesExecute) of a fixed image; the input is the receiver's answers.
// What the exchange must keep, whatever the line says, is checked after each run and a
// breach reported by abort(), beside what ASan/UBSan find.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "comm/Errors.h"
#include "comm/Port.h"
#include "protocol/BlockFrame.h"
#include "protocol/ImageHeader.h"
#include "protocol/CRC.h"
#include "protocol/Exchange.h"
#include "tests/support/Files.h"

namespace {

using namespace ctflash;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void Require(bool ok) {
    if (!ok) std::abort();
}

// The line's far end: what it says is the input; what it is told is kept.
class FuzzLine : public PortDevice {
public:
    FuzzLine(Bytes input, Bytes& written) : input_(std::move(input)), written_(written) {}

    IoResult Read(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds,
                  std::chrono::milliseconds) override {
        if (pos_ == input_.size()) return {0, IoEnd::DeviceGone};
        const std::uint32_t count =
            static_cast<std::uint32_t>(std::min<std::size_t>(n, input_.size() - pos_));
        std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(pos_), count, buf);
        pos_ += count;
        return {count, IoEnd::Finished};
    }
    IoResult Write(const std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds) override {
        written_.insert(written_.end(), buf, buf + n);
        return {n, IoEnd::Finished};
    }
    bool Purge() override { return true; }
    bool Close() override { return true; }
    PortLowLatency LowLatency() const override { return {}; }

private:
    Bytes input_;
    std::size_t pos_ = 0;
    Bytes& written_;
};

class FuzzHost : public ExchangeHost {
public:
    explicit FuzzHost(std::string capture) : capture_(std::move(capture)) {}
    void Log(const std::string& text) override { log.push_back(text); }
    void SetGaugeMax(std::int32_t max) override { Require(max >= 0); }
    void SetGaugeProgress(std::int32_t position) override { Require(position >= 0); }
    void ArmFlashTimer(std::atomic<bool>& flag) override { flag = false; }
    void DisarmFlashTimer() override {}
    bool ChooseCaptureFile(std::string& name) override {
        name = capture_;
        return true;
    }
    std::vector<std::string> log;

private:
    std::string capture_;
};

struct Files {
    fs::path dir, image, capture;
    Bytes imageBytes;
    Files() {
        dir = fs::temp_directory_path() / ("ctflash-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        image = dir / "image.upd";
        capture = dir / "captured.upd";
        for (int i = 0; i < 2100; ++i) imageBytes.push_back(static_cast<std::uint8_t>(i * 31 + 7));
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(imageBytes.data()),
                   static_cast<std::streamsize>(imageBytes.size()));
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

// Blocks from the input, each with its right CRC; after an EOT start byte the rest as it is.
Bytes WithRightCrcs(const std::uint8_t* data, std::size_t size) {
    Bytes out;
    std::size_t pos = 0;
    while (size - pos >= 3) {
        if (data[pos] == EOT) break;
        const std::uint32_t length = BlockDataLength(data[pos]);
        out.insert(out.end(), data + pos, data + pos + 3);
        pos += 3;
        const std::size_t take = std::min<std::size_t>(length, size - pos);
        out.insert(out.end(), data + pos, data + pos + take);
        pos += take;
        if (take < length) return out;
        const std::uint16_t crc = Crc16(data + pos - take, take);
        out.push_back(static_cast<std::uint8_t>(crc >> 8));
        out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    }
    out.insert(out.end(), data + pos, data + size);
    return out;
}

void RunCapture(Bytes input) {
    Files& files = TheFiles();
    const std::string part = files.capture.string() + PartSuffix;
    std::error_code ec;
    fs::remove(part, ec);
    const Bytes before{'o', 'l', 'd'};
    std::ofstream(files.capture, std::ios::binary | std::ios::trunc).write("old", 3);

    Bytes written;
    Port port;
    port.Adopt(std::make_unique<FuzzLine>(std::move(input), written), "fuzz");
    FuzzHost host(files.capture.string());
    CaptureResult result;
    {
        Exchange exchange(port, host);
        exchange.FlashStepPause = std::chrono::milliseconds(0);
        try {
            exchange.ReadsExecute(result);
        } catch (const Exception&) {
            // the far end went away while the capture finished: a port error, logged
        }
        exchange.CloseFiles();
    }
    Require(!written.empty() && written[0] == CrcRequest);
    Require(result.received <= result.expected);
    Require(result.expected == DefaultCaptureLength || result.expected <= 0xFFFFFF + 12u);
    if (result.replaced) {
        Require(test::ReadFile(files.capture.string()).size() == result.expected);
        Require(!fs::exists(part));
    } else {
        Require(result.end != CaptureEnd::Completed);
        Require(test::ReadFile(files.capture.string()) == before);  // an earlier NAME is never harmed
        Require(fs::exists(part) == (result.received > 0));
        if (result.received > 0) Require(fs::file_size(part) == result.received);
        Require(!host.log.empty() && host.log.back().rfind("Ошибка: ", 0) == 0);
    }
    for (const std::string& line : host.log) {
        if (line.rfind("Принимаем ", 0) != 0) continue;
        const std::size_t digits = line.size() - std::string("Принимаем  байт").size();
        Require(digits >= 4 && digits <= 6);
    }
}

// Every block the upload wrote is a right frame of the image, in order; a block may go again.
void CheckUploadFrames(const Bytes& written, const Bytes& image) {
    std::size_t pos = 0;
    std::size_t next = 0;  // index of the block that is due (or may be repeated: next - 1)
    while (pos < written.size() && written[pos] == STX) {
        Require(written.size() - pos >= BlockSize);
        const std::uint8_t* f = written.data() + pos;
        const std::size_t index = f[1] == static_cast<std::uint8_t>(next + 1) ? next : next - 1;
        Require(f[1] == static_cast<std::uint8_t>(index + 1));
        Require(f[2] == static_cast<std::uint8_t>(255 - f[1]));
        for (std::size_t i = 0; i < BlockDataSize; ++i) {
            const std::size_t at = index * BlockDataSize + i;
            Require(f[3 + i] == (at < image.size() ? image[at] : SUB));
        }
        const std::uint16_t crc = Crc16(f + 3, BlockDataSize);
        Require(f[1027] == (crc >> 8) && f[1028] == (crc & 0xFF));
        if (index == next) ++next;
        pos += BlockSize;
    }
    // Then EOT and the echoed last byte, or nothing more.
    Require(written.size() - pos <= 2);
    if (pos < written.size()) Require(written[pos] == EOT);
}

void RunUpload(Bytes input) {
    Files& files = TheFiles();
    Bytes written;
    Port port;
    port.Adopt(std::make_unique<FuzzLine>(std::move(input), written), "fuzz");
    FuzzHost host({});
    UploadResult result;
    {
        Exchange exchange(port, host);
        exchange.UploadFileName = files.image.string();
        try {
            exchange.WritesExecute(result);
        } catch (const Exception&) {
            // the far end went away: a port error, logged
        }
        exchange.CloseFiles();
    }
    Require(result.acknowledged <= result.blocks);
    CheckUploadFrames(written, files.imageBytes);
    const std::vector<std::string> known{"Включай ресивер ;)",       "Начинаем передавать данные...",
                                         "ERROR in CRC.. Retrie",    "Прервано.",
                                         "Данные переданы в ОЗУ.",    "Таймаут записи во флешь...",
                                         "Завершено."};
    const std::string cut = " [...строка обрезана после 4096 байт]";
    bool watching = false;
    for (std::string line : host.log) {
        if (line == "Данные переданы в ОЗУ.") watching = true;
        if (std::find(known.begin(), known.end(), line) != known.end()) continue;
        if (line.rfind("Ошибка: ", 0) == 0) continue;
        Require(watching);  // the receiver's own lines come only while it writes its flash
        // A line longer than 4096 bytes keeps its first 4096, marked as cut.
        if (line.size() >= cut.size() && line.compare(line.size() - cut.size(), cut.size(), cut) == 0)
            line.resize(line.size() - cut.size());
        Require(line.size() <= 4096);
        for (char c : line) {
            const auto b = static_cast<std::uint8_t>(c);
            Require(b >= 0x20 && b <= 0x7F);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        RunUpload(Bytes(data + 1, data + size));
    else if (data[0] & 2)
        RunCapture(WithRightCrcs(data + 1, size - 1));
    else
        RunCapture(Bytes(data + 1, data + size));
    return 0;
}

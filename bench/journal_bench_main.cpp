// ctflash-bench-journal PATH N [IMAGE]: writes a journal of N records to PATH (.csv or .jsonl)
// for section 11 of the benchmark, each line made by the journal's own formatter, with the
// people's fields (unit_id, operator, station). The lines go out through one buffered file
// rather than run::Journal, which puts every record on the disk before the next: the same
// bytes, without a hundred thousand fsyncs. A day of 8 bays: a unit every 2 s, one in 20
// refused, one in 33 a flash time-out, one unit in 9 flashed twice. With IMAGE, every other
// record is of that image (its name, size and SHA-256), so a station that flashes it finds
// half the day's units in its index of passed ones; the others are of another image.
//
// ctflash-bench-journal --index PATH IMAGE: reads the journal's index of the units that passed
// with IMAGE as a station does before its bays begin (PassedUnitsOf), in this process, and
// prints its size, its wall and CPU time.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run/JournalFormat.h"
#include "run/Sha256.h"
#include "run/UnitIds.h"
#include "run/UnitFields.h"

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int TimeIndex(const std::string& path, const std::string& image) {
    using namespace ctflash::run;
    const FileDigest digest = Sha256OfFile(image);
    if (digest.hex.empty()) {
        std::fprintf(stderr, "ctflash-bench-journal: cannot read %s\n", image.c_str());
        return 1;
    }
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    ctflash::Message problem;
    const PassedIndex passed = PassedUnitsOf(path, digest.hex, problem);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("%zu passed ids, %.3f s wall, %.3f s CPU%s\n", passed.size(), wall, cpu,
                problem.empty() ? "" : ", the journal not read whole");
    return problem.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ctflash::run;
    if (argc == 4 && std::string(argv[1]) == "--index") return TimeIndex(argv[2], argv[3]);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: ctflash-bench-journal PATH N [IMAGE] | --index PATH IMAGE\n");
        return 2;
    }
    const std::string path = argv[1];
    const long count = std::atol(argv[2]);
    const auto format = JournalFormatOf(path);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!format || !out || count <= 0) {
        std::fprintf(stderr, "ctflash-bench-journal: cannot write %s\n", path.c_str());
        return 1;
    }
    FileDigest image;
    if (argc == 4) {
        image = Sha256OfFile(argv[3]);
        if (image.hex.empty()) {
            std::fprintf(stderr, "ctflash-bench-journal: cannot read %s\n", argv[3]);
            return 1;
        }
    }
    const std::string imageName =
        argc == 4 ? std::filesystem::path(argv[3]).filename().string() : std::string();
    static const char* const people[] = {"ivanov", "petrov", "sidorova", "kuznetsov"};
    const auto day = std::chrono::system_clock::from_time_t(1797570000);
    for (long i = 0; i < count; ++i) {
        UnitRecord r;
        r.start = day + std::chrono::seconds(2 * i);
        r.end = r.start + std::chrono::seconds(95);
        r.host = "line1";
        r.bay = "bay" + std::to_string(i % 8 + 1);
        r.port = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1." + std::to_string(i % 8 + 1) +
                 ":1.0-port0";
        r.image = "receiver-2.1.upd";
        r.imageSize = 4194316;
        r.imageSha256 = "3f5a9c0e1b7d24688ac1f0e3d5b7a9c1e2f4a6b8c0d2e4f6a8b0c2d4e6f8a0b2";
        if (!image.hex.empty() && i % 2 == 0) {
            r.image = imageName;
            r.imageSize = image.size;
            r.imageSha256 = image.hex;
        }
        r.result = i % 20 == 7 ? UnitResult::Refused
                   : i % 33 == 5 ? UnitResult::FlashTimeout
                                 : UnitResult::Passed;
        r.bytesTotal = 4194304;
        r.bytesAcknowledged = r.result == UnitResult::Passed ? r.bytesTotal : 2097152;
        r.blocksResent = static_cast<std::uint64_t>(i % 3);
        r.duration = std::chrono::milliseconds(95012);
        r.receiverLastLine = "Завершено";
        nlohmann::ordered_json object = UnitFieldsJson(r);
        object["unit_id"] = "SN" + std::to_string(100000 + (i % 9 == 8 ? i - 1 : i));
        object["operator"] = people[(i / 1000) % 4];
        object["station"] = "line1";
        std::string bytes = FormatObject(*format, object);
        if (i == 0 && *format == JournalFormat::Csv) bytes = CsvHeaderOf(object) + bytes;
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

/*
 * Reads the figures afresh from /proc at each call and keeps nothing between calls, so the use
 * over a span is the difference of two readings.
 */
#include "bench/ProcFigures.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace ctflash::bench {

double CpuTicks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), {});
    // The program's name stands in parentheses and may itself hold spaces or a ")", so splitting
    // starts after the last one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    // Skips ") ", which makes the state letter, field 3 of the line, fields[0]; field 14 is
    // therefore fields[11].
    for (char c : stat.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // Fields 14 and 15 of stat (utime, stime) are the 12th and 13th after the name.
    return fields.size() > 12 ? std::stod(fields[11]) + std::stod(fields[12]) : -1;
}

std::optional<double> OnCpuNs(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
    // With an error code, a process that is already gone gives no value here instead of an
    // exception.
    if (ec) return std::nullopt;
    double sum = 0;
    bool any = false;
    for (const auto& task : tasks) {
        std::ifstream f(task.path() / "schedstat");
        double ns = 0;
        // The first number is the time spent running. A thread that ended since the listing cannot
        // be read and is left out of the sum.
        if (f >> ns) {
            sum += ns;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return sum;
}

std::optional<long> StatusKiB(pid_t pid, const std::string& key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line)) {
        // The colon makes the whole key match. From "VmRSS:   1234 kB", stol skips the blanks and
        // stops before the unit: 1234.
        if (line.rfind(key + ":", 0) != 0) continue;
        try {
            return std::stol(line.substr(key.size() + 1));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace ctflash::bench

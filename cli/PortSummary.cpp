#include "cli/PortSummary.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/MultiPortWords.h"

namespace ctflash {

namespace {

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

}  // namespace

std::string PortSummary::Table(const std::vector<PortOutcome>& outcomes) {
    using Line = std::array<std::string, 4>;
    std::vector<Line> lines{
        {SummaryPortHeading, SummaryResultHeading, SummaryBytesHeading, SummaryTimeHeading}};
    std::size_t completed = 0;
    for (const PortOutcome& o : outcomes) {
        lines.push_back({o.name, ResultWords(o.result),
                         std::to_string(o.bytes) + "/" + std::to_string(o.total),
                         Seconds(o.seconds)});
        if (o.result == PortResult::Completed) ++completed;
    }
    std::array<std::size_t, 4> width{};
    for (const Line& l : lines)
        for (std::size_t c = 0; c < l.size(); ++c) width[c] = std::max(width[c], l[c].size());
    std::string table;
    for (const Line& l : lines) {
        std::string text;
        for (std::size_t c = 0; c < l.size(); ++c) {
            // Numbers stand right, words left; the last column needs no padding after it.
            const std::string pad(width[c] - l[c].size(), ' ');
            if (c >= 2)
                text += pad + l[c];
            else
                text += l[c] + pad;
            if (c + 1 < l.size()) text += "  ";
        }
        table += text + "\n";
    }
    table += SummaryTotal(completed, outcomes.size()) + "\n";
    return table;
}

}  // namespace ctflash

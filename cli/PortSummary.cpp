/*
 * Lays out the closing summary of a run on several ports as one string. Cells are gathered first
 * as text, then measured, then padded, because a column's width is known only when its last cell
 * is.
 */
#include "cli/PortSummary.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/PortResultWords.h"
#include "cli/TextColumns.h"

namespace ctflash {

namespace {

// The number is formatted here to one decimal, and the catalogue's text puts the unit around it.
std::string Seconds(double s, const Catalogue& texts) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    return texts(TextId::SummarySeconds, {std::string(text)});
}

}  // namespace

std::string PortSummary::Table(const std::vector<PortOutcome>& outcomes,
                               const Catalogue& texts) {
    using Line = std::array<std::string, 4>;
    // The headings are the first line of the table, so they count towards the widths like any
    // other cell.
    std::vector<Line> lines{{texts(TextId::SummaryPort), texts(TextId::SummaryResult),
                             texts(TextId::SummaryBytes), texts(TextId::SummaryTime)}};
    std::size_t completed = 0;
    for (const PortOutcome& o : outcomes) {
        // Acknowledged over total, such as "512/1024", which shows how far a failed port got.
        lines.push_back({o.name, texts(PortResultWords(o.result)),
                         std::to_string(o.bytes) + "/" + std::to_string(o.total),
                         Seconds(o.seconds, texts)});
        if (o.result == run::UnitResult::Passed) ++completed;
    }
    // The braces set all four widths to 0, which the max below relies on.
    std::array<std::size_t, 4> width{};
    for (const Line& l : lines)
        for (std::size_t c = 0; c < l.size(); ++c) width[c] = std::max(width[c], Columns(l[c]));
    std::string table;
    for (const Line& l : lines) {
        std::string text;
        for (std::size_t c = 0; c < l.size(); ++c) {
            // Numbers stand right, words left; the last column needs no padding after it.
            const std::string pad(width[c] - Columns(l[c]), ' ');
            if (c >= 2)
                text += pad + l[c];
            else
                text += l[c] + pad;
            if (c + 1 < l.size()) text += "  ";
        }
        table += text + "\n";
    }
    // The second number counts every outcome, failed ones included.
    table += texts(TextId::SummaryTotal,
                   {std::to_string(completed), std::to_string(outcomes.size())}) +
             "\n";
    return table;
}

}  // namespace ctflash

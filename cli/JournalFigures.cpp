/*
 * Renders the figures of a journal in two forms and returns them as strings, printing nothing
 * itself. FiguresText takes its words from the catalogue and sends its rows through Table, which
 * aligns them; CountsTable prepares the rows that carry a yield. FiguresJson fills one object
 * under fixed keys, with CountsJson making the entries for bays and operators. Neither form keeps
 * state between calls. A value that is absent shows as a dash or a sentence of its own in the
 * text, and as null in the JSON.
 */
#include "cli/JournalFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/PortResultWords.h"
#include "cli/TextColumns.h"
#include "run/LocalTime.h"

namespace ctflash {

namespace {

using Row = std::vector<std::string>;

// One digit after the point, so 66.666 gives "66.7". snprintf is told the buffer's size and cuts
// off anything longer.
std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Rounded as the text shows it, so that both say the same.
double Tenths(double value) { return std::round(value * 10.0) / 10.0; }

// With no yield to show, the dash keeps the cell filled and the empty optional is not read.
std::string Percent(const run::UnitCounts& c, const Catalogue& texts) {
    const std::optional<double> yield = c.yieldPercent();
    return yield ? texts(TextId::FiguresPercent, {Decimal(*yield)}) : std::string("-");
}

// The rows in columns two spaces apart; `numbers` from that column on stand right.
std::string Table(const std::vector<Row>& rows, std::size_t numbersFrom, std::size_t numbersTo) {
    // The first pass finds the widest cell of each column, headings included; only then can the
    // second pass pad.
    std::vector<std::size_t> width;
    for (const Row& r : rows) {
        // Rows may differ in length: the list of widths only grows, and a column it gains starts
        // at 0.
        width.resize(std::max(width.size(), r.size()), 0);
        for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], Columns(r[c]));
    }
    std::string out;
    for (const Row& r : rows) {
        std::string line;
        for (std::size_t c = 0; c < r.size(); ++c) {
            // The width is the largest in its column, so the subtraction cannot fall below zero.
            // "12" in a column five wide gets three spaces.
            const std::string pad(width[c] - Columns(r[c]), ' ');
            // numbersTo is exclusive: 1 and 5 put columns 1 to 4 on the right, counting from 0.
            const bool right = c >= numbersFrom && c < numbersTo;
            if (c > 0) line += "  ";
            // A left-aligned cell that ends its row gets no padding, as nothing follows that would
            // need lining up.
            line += right ? pad + r[c] : r[c] + (c + 1 < r.size() ? pad : std::string());
        }
        out += line + "\n";
    }
    return out;
}

// A table of names with their units, passed, failed and yield.
std::string CountsTable(TextId heading, const std::vector<run::NamedCounts>& named,
                        const Catalogue& texts, bool unnamedIsOperator) {
    std::vector<Row> rows{{texts(heading), texts(TextId::FiguresUnits),
                           texts(TextId::FiguresPassed), texts(TextId::FiguresFailed),
                           texts(TextId::FiguresYield)}};
    // An empty name is replaced by the catalogue's text only when the caller asks for it, as the
    // operators' table does. The bays' table passes false and shows the name as it is.
    for (const run::NamedCounts& n : named)
        rows.push_back({n.name.empty() && unnamedIsOperator ? texts(TextId::FiguresNoOperator)
                                                            : n.name,
                        std::to_string(n.counts.units), std::to_string(n.counts.passed),
                        std::to_string(n.counts.failed()), Percent(n.counts, texts)});
    return Table(rows, 1, 5);
}

// The result's words in the user's language; empty for a word of no result this build knows.
std::string Meaning(const std::string& word, const Catalogue& texts) {
    // Tries the enumerators in turn from 0 to PortNotOpened. A result added after that one would
    // not be found until this bound moves with it.
    for (int r = 0; r <= static_cast<int>(run::UnitResult::PortNotOpened); ++r) {
        const auto result = static_cast<run::UnitResult>(r);
        if (word == run::ResultWord(result)) return texts(PortResultWords(result));
    }
    return {};
}

// `key` names the entry's first field, "bay" or "operator". An empty name stays an empty string
// here, unlike in the text form.
nlohmann::ordered_json CountsJson(const char* key, const run::NamedCounts& n) {
    nlohmann::ordered_json o;
    o[key] = n.name;
    o["units"] = n.counts.units;
    o["passed"] = n.counts.passed;
    o["failed"] = n.counts.failed();
    const std::optional<double> yield = n.counts.yieldPercent();
    // nullptr turns into a JSON null, so the key is present even when there is no yield.
    o["yield_percent"] = yield ? nlohmann::ordered_json(Tenths(*yield)) : nullptr;
    return o;
}

}  // namespace

std::string FiguresText(const run::JournalFigures& f, const Catalogue& texts) {
    // With no units there is nothing to tabulate: this one line is the whole text.
    if (f.totals.units == 0) return texts(TextId::FiguresNoUnits) + "\n";
    std::string out = texts(TextId::FiguresTotals,
                            {std::to_string(f.totals.units), std::to_string(f.totals.passed),
                             std::to_string(f.totals.failed()), Percent(f.totals, texts)}) +
                      "\n";
    // The two moments are shown only together with a rate; without one, a sentence without figures
    // takes their place.
    out += (f.unitsPerHour ? texts(TextId::FiguresRate,
                                   {Decimal(*f.unitsPerHour), f.firstStart, f.lastEnd})
                           : texts(TextId::FiguresNoRate)) +
           "\n\n";
    out += CountsTable(TextId::FiguresBay, f.bays, texts, false) + "\n";
    // Built by hand rather than by CountsTable, since the third column holds words, not passed,
    // failed and yield. Only column 1 stands right.
    std::vector<Row> results{{texts(TextId::FiguresResult), texts(TextId::FiguresUnits),
                              texts(TextId::FiguresMeaning)}};
    for (const run::NamedCounts& r : f.results)
        results.push_back({r.name, std::to_string(r.counts.units), Meaning(r.name, texts)});
    out += Table(results, 1, 2) + "\n";
    out += CountsTable(TextId::FiguresOperator, f.operators, texts, true) + "\n";
    // With no repeated units a closing sentence replaces the last heading and table.
    if (f.repeated.empty()) return out + texts(TextId::FiguresNoRepeated) + "\n";
    out += texts(TextId::FiguresRepeated) + "\n";
    std::vector<Row> repeated{{texts(TextId::FiguresUnitId), texts(TextId::FiguresTimes),
                               texts(TextId::FiguresLastStart), texts(TextId::FiguresLastResult)}};
    for (const run::RepeatedUnit& u : f.repeated)
        repeated.push_back({u.unitId, std::to_string(u.times), u.lastStart, u.lastResult});
    return out + Table(repeated, 1, 2);
}

std::string FiguresJson(const run::JournalFigures& f,
                        std::optional<std::chrono::system_clock::time_point> since) {
    using nlohmann::ordered_json;
    // ordered_json keeps keys in the order they are added, so the order of these statements is the
    // order in the output.
    ordered_json o;
    o["since"] = since ? ordered_json(run::Iso8601Local(*since)) : nullptr;
    o["units"] = f.totals.units;
    o["passed"] = f.totals.passed;
    o["failed"] = f.totals.failed();
    const std::optional<double> yield = f.totals.yieldPercent();
    o["yield_percent"] = yield ? ordered_json(Tenths(*yield)) : nullptr;
    o["units_per_hour"] = f.unitsPerHour ? ordered_json(Tenths(*f.unitsPerHour)) : nullptr;
    // An empty string means no moment is known and goes out as null, so a script need not test for
    // "".
    o["first_start"] = f.firstStart.empty() ? ordered_json(nullptr) : ordered_json(f.firstStart);
    o["last_end"] = f.lastEnd.empty() ? ordered_json(nullptr) : ordered_json(f.lastEnd);
    // Set before the loop so that an empty list still prints as []; the loop alone would leave the
    // key out.
    o["bays"] = ordered_json::array();
    for (const run::NamedCounts& b : f.bays) o["bays"].push_back(CountsJson("bay", b));
    // Keyed by the result's word, so a word occurring twice in the list would keep its last count
    // only.
    o["results"] = ordered_json::object();
    for (const run::NamedCounts& r : f.results) o["results"][r.name] = r.counts.units;
    o["operators"] = ordered_json::array();
    for (const run::NamedCounts& p : f.operators)
        o["operators"].push_back(CountsJson("operator", p));
    o["repeated"] = ordered_json::array();
    for (const run::RepeatedUnit& u : f.repeated)
        o["repeated"].push_back({{"unit_id", u.unitId},
                                 {"times", u.times},
                                 {"last_start", u.lastStart},
                                 {"last_result", u.lastResult}});
    o["lines_skipped"] = f.linesSkipped;
    o["files_not_read"] = f.filesNotRead;
    // A journal's text that is not UTF-8 goes out with U+FFFD in place of the bad bytes.
    return o.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace ctflash

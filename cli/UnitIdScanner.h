#pragma once
// A station's unit ids from standard input, one a line, as a barcode scanner types them
// (a scanner is a keyboard that types fast and ends with Enter). A line that is a bay's
// label selects that bay, and the next line is the id for it; an id alone goes to the bay
// that has waited longest. What became of each line is said on stderr. Reading stops at the
// end of the input, or when the station has ended.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "run/Station.h"
#include "text/Catalogue.h"

namespace ctflash {

class UnitIdScanner {
public:
    using Say = std::function<void(const std::string&)>;

    UnitIdScanner(run::Station& station, Say say, const Catalogue& texts);

    // One line as it came (its line end and the spaces around it are not part of an id).
    void Take(std::string line);

private:
    run::Station& station_;
    Say say_;
    const Catalogue& texts_;
    std::optional<std::size_t> selected_;
};

// Reads standard input on a thread of its own and hands each line to the scanner until Stop.
// A thread blocked in a read cannot be woken everywhere, so it is left to end with the
// process; after Stop, whatever it reads goes nowhere.
class StdinLines {
public:
    explicit StdinLines(std::function<void(std::string)> take);
    ~StdinLines();
    void Stop();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace ctflash

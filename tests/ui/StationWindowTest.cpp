// The station window on Qt against real ctflash-sim lines of units on ptys: a station run to
// its end by Start (the journal, the received images, the totals, every tile's way from
// waiting to PASS in its colours), a refused unit and an unplugged bay on their tiles, Stop
// and closing mid-unit asking first, units' ids typed as a scanner types them and Flash
// again, and the program's --station entry on a real X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run/StationFile.h"
#include "tests/support/Images.h"
#include "tests/support/Process.h"
#include "tests/support/StationLines.h"
#include "tests/support/TempDir.h"
#include "text/Catalogue.h"
#include "ui/qt/QtStationForm.h"
#include "ui/qt/StationTile.h"

namespace ctflash {
namespace {

using namespace test::station;
using test::Bytes;
using test::Process;

const Catalogue& En() { return Catalogue::English(); }

const char* Name(TileState s) {
    switch (s) {
        case TileState::Idle:
            return "Idle";
        case TileState::Waiting:
            return "Waiting";
        case TileState::WaitingForId:
            return "WaitingForId";
        case TileState::Sending:
            return "Sending";
        case TileState::Flashing:
            return "Flashing";
        case TileState::Passed:
            return "Passed";
        case TileState::Failed:
            return "Failed";
        case TileState::PortMissing:
            return "PortMissing";
        case TileState::Stopped:
            return "Stopped";
    }
    return "?";
}

std::string Rgb(const TileColour& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

// The colour the tile is painted in, inside its frame and away from its words.
TileColour Painted(StationTile& tile) {
    const QColor c = tile.grab(QRect(0, 0, 12, 12)).toImage().pixelColor(6, 6);
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

// What a tile showed once: the view its widget held, and the colour it was painted in then
// (painted anew whenever the state changed).
struct Shown {
    TileView view;
    TileColour painted;
};

// The window as the program builds it, keeping every view each tile showed in turn: a unit's
// events may come several to one turn of the event loop, so a look at the tiles now and then
// would miss a state.
class RecordingStationForm : public QtStationForm {
  public:
    using QtStationForm::QtStationForm;
    std::vector<std::vector<Shown>> shown;  // by tile

    void ShowTiles(const std::vector<TileView>& tiles) override {
        QtStationForm::ShowTiles(tiles);
        shown.resize(tiles.size());
        for (std::size_t i = 0; i < tiles.size(); ++i) Keep(i);
    }
    void ShowTile(std::size_t index, const TileView& tile) override {
        QtStationForm::ShowTile(index, tile);
        Keep(index);
    }

  private:
    void Keep(std::size_t index) {
        StationTile& tile = *TileWidgets().at(index);
        std::vector<Shown>& mine = shown.at(index);
        const bool changed = mine.empty() || mine.back().view.state != tile.Shown().state;
        mine.push_back({tile.Shown(), changed ? Painted(tile) : mine.back().painted});
    }
};

// The states one after another, each once however long it lasted.
std::vector<TileState> StatesOf(const std::vector<Shown>& shown) {
    std::vector<TileState> states;
    for (const Shown& s : shown)
        if (states.empty() || states.back() != s.view.state) states.push_back(s.view.state);
    return states;
}

std::string Said(const std::vector<TileState>& states) {
    std::string text;
    for (TileState s : states) text += std::string(text.empty() ? "" : " ") + Name(s);
    return text;
}

// Turns the event loop until `done`; false when `ms` pass first.
bool PumpUntil(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        QTest::qWait(5);
    }
    return true;
}

// Answers the next question box the window opens with `answer`, and keeps what it asked.
class Answerer {
  public:
    explicit Answerer(QMessageBox::StandardButton answer) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QStringLiteral("QuestionBox")) return;
            asked = box->text().toStdString();
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            timer_.stop();
            box->button(answer)->click();
        });
        timer_.start();
    }
    std::string asked;  // empty: no box came
    bool noIsDefault = false;

  private:
    QTimer timer_;
};

// A station of lines of receivers on ptys, its station file, and the window that runs it.
class StationWindow : public ::testing::Test {
  protected:
    static constexpr std::size_t ImageSize = 64 * 1024;

    void SetUp() override {
        test::WriteFile(dir_ / "image.upd", image_);
        sha_ = Sha256Sum(dir_ / "image.upd");
    }

    Line& AddLine(const std::string& label, std::vector<std::string> options,
                  const std::string& saveAs = {}) {
        lines_.push_back(std::make_unique<Line>(dir_, label, std::move(options), saveAs));
        return *lines_.back();
    }

    // The station file of the lines so far, each a bay labelled with its link's name, and
    // the window on it, shown.
    // `more`: further lines of the station file.
    RecordingStationForm& Open(unsigned units, const std::string& more = {},
                               const std::string& rearmGap = "0.3") {
        std::string toml = "image = \"" + dir_ / "image.upd" + "\"\njournal = \"" + journal_ +
                           "\"\nrearm_gap = " + rearmGap + "\nunits = " +
                           std::to_string(units) + "\n" + more;
        for (const auto& line : lines_)
            toml += "[[bay]]\nlabel = \"" + LabelOf(*line) + "\"\nport = \"" + line->link + "\"\n";
        test::WriteFile(dir_ / "station.toml", toml);
        file_ = run::ReadStationFile(dir_ / "station.toml");
        // No ports listed: the set-up holds the station file's bays alone.
        form_ = std::make_unique<RecordingStationForm>(En(), &file_,
                                                       [](std::vector<PortInfo>&) { return true; });
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        return *form_;
    }

    static std::string LabelOf(const Line& line) {
        return line.link.substr(line.link.rfind('/') + 1);
    }

    StationTile& Tile(std::size_t i) { return *form_->TileWidgets().at(i); }

    void TearDown() override {
        // The window stops its station, if it still runs, before the lines go.
        form_.reset();
    }

    test::TempDir dir_;
    const Bytes image_ = test::MakeImage(ImageSize);
    std::string sha_;
    const std::string journal_ = dir_ / "J.csv";
    std::vector<std::unique_ptr<Line>> lines_;
    run::StationFile file_;
    std::unique_ptr<RecordingStationForm> form_;
};

TEST_F(StationWindow, FourLinesOfThreeUnitsRunToTheirEndAndEveryTileGoesFromWaitingToPass) {
    for (int i = 1; i <= 4; ++i) AddLine("bay" + std::to_string(i), {"--units", "3"});
    RecordingStationForm& form = Open(3);
    ASSERT_TRUE(form.StartButton->isEnabled());
    QTest::mouseClick(form.StartButton, Qt::LeftButton);
    ASSERT_TRUE(form.Logic().Running());
    const auto started = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { return !form.Logic().Running(); }, 60000))
        << "the station did not end by itself";
    std::printf("[ measured ] 4 lines of 3 units of 64 KiB through the window: %.1f s\n",
                std::chrono::duration<double>(Clock::now() - started).count());

    const Journal journal = ReadJournal(journal_);
    EXPECT_EQ(journal.headers, 1);
    EXPECT_EQ(journal.records.size(), 12u);
    for (const auto& line : lines_) {
        SCOPED_TRACE(line->link);
        const std::vector<Record> records = RecordsOf(journal.records, LabelOf(*line));
        ASSERT_EQ(records.size(), 3u);
        for (std::size_t k = 0; k < records.size(); ++k) {
            EXPECT_EQ(records[k].at("result"), "passed");
            EXPECT_EQ(records[k].at("port"), line->link);
            EXPECT_EQ(records[k].at("image_sha256"), sha_);
            EXPECT_EQ(records[k].at("image_size"), std::to_string(ImageSize));
            EXPECT_TRUE(test::ReadFile(line->saved + "." + std::to_string(k + 1)) == image_)
                << "unit " << k + 1 << " did not get the image byte for byte";
        }
        EXPECT_EQ(line->sim.wait(20000), 0) << test::FileText(line->err);
    }

    // passed 12, failed 0, yield 100.0 %, N units/h, running M:SS
    const std::string totals = form.TotalsLabel->text().toStdString();
    const std::string said =
        En()(Message(TextId::StationTotalsLine,
                     {"12", "0", Message(TextId::StationYield, {"100.0"}), "\x01", "\x01"}));
    const std::string pattern =
        std::regex_replace(std::regex_replace(said, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"),
                           std::regex("\x01"), "[0-9:]+");
    EXPECT_TRUE(std::regex_match(totals, std::regex(pattern))) << totals;

    const TileColour green = ColourOf(TileState::Passed);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        SCOPED_TRACE("tile " + std::to_string(i + 1));
        const TileView& end = Tile(i).Shown();
        EXPECT_EQ(end.label, LabelOf(*lines_[i]));
        EXPECT_EQ(end.state, TileState::Passed) << Name(end.state);
        EXPECT_EQ(Rgb(Painted(Tile(i))), Rgb(green));
        EXPECT_EQ(end.words, En()(TextId::BoardPass));
        EXPECT_EQ(end.counts, En()(Message(TextId::TileCounts, {"3", "0"})));

        // Each unit from waiting to PASS, each state in its colour; the gauge grows while
        // the words say how far it is.
        const std::vector<Shown>& shown = form.shown[i];
        const std::vector<TileState> W{TileState::Waiting, TileState::Sending, TileState::Flashing,
                                       TileState::Passed};
        std::vector<TileState> three;
        for (int k = 0; k < 3; ++k) three.insert(three.end(), W.begin(), W.end());
        EXPECT_EQ(Said(StatesOf(shown)), Said(three));
        std::int32_t last = -1;
        std::vector<int> grew;  // each unit's steps up
        for (const Shown& s : shown) {
            EXPECT_EQ(Rgb(s.painted), Rgb(ColourOf(s.view.state))) << Name(s.view.state);
            if (s.view.state != TileState::Sending) {
                last = -1;
                continue;
            }
            if (last < 0) grew.push_back(0);
            const std::string percent = std::to_string(s.view.gauge.PercentDone());
            EXPECT_EQ(s.view.words.rfind(En()(Message(TextId::TileSending, {percent})), 0), 0u)
                << s.view.words;
            EXPECT_GE(s.view.gauge.Progress(), last) << "the gauge went back";
            if (last >= 0 && s.view.gauge.Progress() > last) ++grew.back();
            last = s.view.gauge.Progress();
        }
        EXPECT_EQ(grew.size(), 3u);
        for (int steps : grew) EXPECT_GE(steps, 1) << "a unit's gauge did not grow";
        for (const Shown& s : shown)
            if (s.view.state == TileState::Flashing) {
                EXPECT_EQ(s.view.words, En()(TextId::PhaseFlashing));
                EXPECT_EQ(s.view.gauge.PercentDone(), 100);
            }
    }
}

TEST_F(StationWindow, ARefusedUnitShowsRedWithItsReasonAndAnUnpluggedBayComesBack) {
    // The first bay's first unit refuses a block; the second bay's first line never asks and
    // is unplugged, then a new line comes on the same name.
    AddLine("refusing", {"--units", "2", "--unit", "1", "--refuse", "3"});
    Line& unplugged = AddLine("unplugged", {"--no-c"});
    RecordingStationForm& form = Open(1);
    form.StartButton->click();
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto& states = StatesOf(form.shown[0]);
            return std::find(states.begin(), states.end(), TileState::Failed) != states.end();
        },
        20000))
        << Said(StatesOf(form.shown[0]));
    // A bay whose receiver has not asked yet waits, whatever its exchange has begun.
    ASSERT_EQ(Tile(1).Shown().state, TileState::Waiting) << Name(Tile(1).Shown().state);
    EXPECT_EQ(Tile(1).Shown().words, En()(TextId::BoardWaiting));

    unplugged.sim.signal(SIGKILL);
    unplugged.sim.wait(5000);
    ASSERT_TRUE(PumpUntil([&] { return Tile(1).Shown().state == TileState::PortMissing; }, 10000))
        << Said(StatesOf(form.shown[1]));
    EXPECT_EQ(Rgb(Painted(Tile(1))), Rgb(ColourOf(TileState::PortMissing)));
    const std::string missing = En()(Message(TextId::BoardMissing, {""}));
    EXPECT_EQ(Tile(1).Shown().words.rfind(missing, 0), 0u) << Tile(1).Shown().words;
    EXPECT_GT(Tile(1).Shown().words.size(), missing.size()) << "no reason said";

    Line again(dir_, "unplugged", {"--units", "1"}, "again");
    ASSERT_TRUE(PumpUntil([&] { return !form.Logic().Running(); }, 40000))
        << Said(StatesOf(form.shown[1]));

    // The refused unit: red, its reason in the words; then the next unit passed.
    const std::string failWords =
        En()(Message(TextId::BoardFail, {Message(TextId::UploadRefusedEnd)}));
    bool sawFailed = false;
    for (const Shown& s : form.shown[0]) {
        if (s.view.state != TileState::Failed) continue;
        sawFailed = true;
        EXPECT_EQ(Rgb(s.painted), Rgb(ColourOf(TileState::Failed)));
        EXPECT_EQ(s.view.words.rfind(failWords, 0), 0u) << s.view.words;
    }
    EXPECT_TRUE(sawFailed);
    EXPECT_EQ(Tile(0).Shown().state, TileState::Passed) << Name(Tile(0).Shown().state);
    EXPECT_EQ(Tile(0).Shown().counts, En()(Message(TextId::TileCounts, {"1", "1"})));
    // The unplugged bay: missing, then open again and waiting, and its unit passed.
    const std::string states = Said(StatesOf(form.shown[1]));
    EXPECT_TRUE(
        std::regex_search(states, std::regex("PortMissing Waiting Sending Flashing Passed$")))
        << states;
    EXPECT_EQ(Tile(1).Shown().counts, En()(Message(TextId::TileCounts, {"1", "0"})));

    const Journal journal = ReadJournal(journal_);
    std::vector<std::string> results;
    for (const Record& r : RecordsOf(journal.records, "refusing"))
        results.push_back(r.at("result"));
    EXPECT_EQ(results, (std::vector<std::string>{"refused", "passed"}));
    results.clear();
    for (const Record& r : RecordsOf(journal.records, "unplugged"))
        results.push_back(r.at("result"));
    EXPECT_EQ(results, std::vector<std::string>{"passed"});
    EXPECT_TRUE(test::ReadFile(again.saved) == image_);
    EXPECT_EQ(again.sim.wait(10000), 0) << test::FileText(again.err);
}

// Stop, or closing the window, while units are being sent asks first; No leaves the station
// running, Yes aborts the units in flight (and a close then closes the window once the
// station has ended).
TEST_F(StationWindow, StopAndCloseMidUnitAskFirstAndYesAbortsTheUnitsInFlight) {
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "Stop");
        TearDown();
        lines_.clear();
        std::filesystem::remove(journal_);
        for (int i = 1; i <= 4; ++i)
            AddLine("bay" + std::to_string(i), {"--units", "2", "--baud", "115200"},
                    std::string(byClose ? "c" : "s") + std::to_string(i));
        RecordingStationForm& form = Open(2);
        const auto stop = [&] {
            if (byClose)
                form.close();
            else
                form.StopButton->click();
        };
        form.StartButton->click();
        const auto allSending = [&] {
            for (std::size_t i = 0; i < 4; ++i)
                if (Tile(i).Shown().state != TileState::Sending ||
                    Tile(i).Shown().gauge.PercentDone() < 5)
                    return false;
            return true;
        };
        ASSERT_TRUE(PumpUntil(allSending, 20000));
        const std::string asked = En()(Message(TextId::StationStopAsk, {"4"}));
        {
            Answerer no(QMessageBox::No);
            stop();
            EXPECT_EQ(no.asked, asked);
            EXPECT_TRUE(no.noIsDefault);
        }
        const std::int32_t before = Tile(0).Shown().gauge.Progress();
        ASSERT_TRUE(PumpUntil([&] { return Tile(0).Shown().gauge.Progress() > before; }, 3000))
            << "the units stopped after No";
        EXPECT_TRUE(form.Logic().Running());
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.StopButton->isEnabled());
        {
            Answerer yes(QMessageBox::Yes);
            stop();
            EXPECT_EQ(yes.asked, asked);
        }
        ASSERT_TRUE(PumpUntil([&] { return !form.Logic().Running(); }, 10000));
        // A close closes the window once the station has ended; Stop leaves it open.
        EXPECT_TRUE(PumpUntil([&] { return form.isVisible() != byClose; }, 3000));
        const Journal journal = ReadJournal(journal_);
        ASSERT_EQ(journal.records.size(), 4u);
        for (const Record& r : journal.records) EXPECT_EQ(r.at("result"), "aborted") << r.at("bay");
    }
}

// Ids required. A held receiver asks every second: a re-arm gap longer than that (1.5 s)
// keeps its bay waiting for the id, rather than back to waiting between asks; a line's units
// then come that much apart (--swap-gap 2000).
const std::string RequiredIds = "unit_ids = \"required\"\n";

// The tile's id field that has the keyboard, if any.
std::optional<std::size_t> FieldWithKeyboard(QtStationForm& form) {
    for (std::size_t i = 0; i < form.TileWidgets().size(); ++i)
        if (form.focusWidget() == form.TileWidgets()[i]->IdField()) return i;
    return std::nullopt;
}

// A scanner types into whatever has the keyboard, and ends with Enter.
void Scan(QtStationForm& form, const QString& id) {
    QWidget* target = form.focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, id);
    QTest::keyClick(target, Qt::Key_Return);
}

// A station that binds ids: the keyboard goes to the id field of the bay whose receiver asks,
// so an id scanned (typed, then Enter) binds to that bay; the id and the operator typed into
// the set-up land in the unit's record. A scan half typed into one field keeps the keyboard.
TEST_F(StationWindow, AnIdScannedWithTheKeyboardBindsToTheBayThatAsksAndIsRecorded) {
    AddLine("bay1", {"--units", "1"});
    AddLine("bay2", {"--units", "1"});
    RecordingStationForm& form = Open(1, RequiredIds + "unit_id_pattern = \"SN[0-9]{4}\"\n", "1.5");
    ASSERT_TRUE(form.OperatorEdit->isEnabled());
    QTest::keyClicks(form.OperatorEdit, QStringLiteral("Kuznetsova"));
    for (std::size_t i = 0; i < 2; ++i) {
        QLineEdit* field = Tile(i).IdField();
        EXPECT_TRUE(field->isVisible());
        EXPECT_EQ(field->accessibleName().toStdString(),
                  En()(TextId::CaptionUnitId) + ", " + LabelOf(*lines_[i]));
    }
    form.StartButton->click();
    EXPECT_FALSE(form.OperatorEdit->isEnabled());
    const auto asked = [&](std::size_t i) {
        return Tile(i).Shown().state == TileState::WaitingForId;
    };
    ASSERT_TRUE(PumpUntil([&] { return asked(0) && asked(1); }, 20000))
        << Said(StatesOf(form.shown[0])) << " / " << Said(StatesOf(form.shown[1]));
    EXPECT_EQ(Rgb(Painted(Tile(0))), Rgb(ColourOf(TileState::WaitingForId)));
    const std::optional<std::size_t> first = FieldWithKeyboard(form);
    ASSERT_TRUE(first) << "no id field has the keyboard";
    ASSERT_TRUE(Tile(*first).Shown().nextScan);
    const std::size_t second = 1 - *first;

    // Half a scan in the field: the keyboard stays, whichever bay is said to be next.
    QTest::keyClicks(Tile(*first).IdField(), QStringLiteral("SN"));
    form.FocusUnitId(second);
    EXPECT_EQ(FieldWithKeyboard(form), first) << "the keyboard left a half typed id";
    Tile(*first).IdField()->clear();
    form.FocusUnitId(second);
    EXPECT_EQ(FieldWithKeyboard(form), second);
    form.FocusUnitId(*first);
    ASSERT_EQ(FieldWithKeyboard(form), first);

    // The box's barcode: refused, left selected for the next scan to replace, and said why.
    Scan(form, QStringLiteral("4601234567890"));
    EXPECT_EQ(Tile(*first).IdField()->selectedText(), QStringLiteral("4601234567890"));
    ASSERT_TRUE(PumpUntil([&] { return !Tile(*first).Shown().idNote.empty(); }, 5000));
    EXPECT_NE(Tile(*first).Shown().idNote.find("SN[0-9]{4}"), std::string::npos)
        << Tile(*first).Shown().idNote;

    Scan(form, QStringLiteral("SN0001"));
    EXPECT_TRUE(Tile(*first).IdField()->text().isEmpty()) << "the bound id stayed in the field";
    // The keyboard moves on to the other bay, which asks too.
    ASSERT_TRUE(PumpUntil([&] { return FieldWithKeyboard(form) == second; }, 5000));
    Scan(form, QStringLiteral("SN0002"));
    ASSERT_TRUE(PumpUntil([&] { return !form.Logic().Running(); }, 30000))
        << Said(StatesOf(form.shown[0])) << " / " << Said(StatesOf(form.shown[1]));

    const Journal journal = ReadJournal(journal_);
    ASSERT_EQ(journal.records.size(), 2u);
    const auto record = [&](std::size_t i) {
        const std::vector<Record> mine = RecordsOf(journal.records, LabelOf(*lines_[i]));
        EXPECT_EQ(mine.size(), 1u);
        return mine.empty() ? Record{} : mine[0];
    };
    EXPECT_EQ(record(*first)["unit_id"], "SN0001");
    EXPECT_EQ(record(second)["unit_id"], "SN0002");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(record(i)["result"], "passed");
        EXPECT_EQ(record(i)["operator"], "Kuznetsova");
    }
}

// An id that passed with this image before: scanned again, the tile shows Flash again and its
// bay waits; clicked, the unit is flashed and recorded with that id once more.
TEST_F(StationWindow, FlashAgainFlashesAUnitThatPassedBefore) {
    AddLine("bay1", {"--units", "2", "--swap-gap", "2000"});
    RecordingStationForm& form = Open(2, RequiredIds, "1.5");
    QPushButton* again = Tile(0).FlashAgainButton();
    EXPECT_FALSE(again->isVisible());
    form.StartButton->click();
    const auto asked = [&] { return Tile(0).Shown().state == TileState::WaitingForId; };
    ASSERT_TRUE(PumpUntil([&] { return asked() && FieldWithKeyboard(form) == 0u; }, 20000))
        << Said(StatesOf(form.shown[0]));
    Scan(form, QStringLiteral("SN7"));
    ASSERT_TRUE(PumpUntil([&] { return Tile(0).Shown().counts ==
                                       En()(Message(TextId::TileCounts, {"1", "0"})); },
                          20000));
    ASSERT_TRUE(PumpUntil(asked, 20000)) << Said(StatesOf(form.shown[0]));
    ASSERT_EQ(FieldWithKeyboard(form), 0u) << "the keyboard left the field after the scan";
    Scan(form, QStringLiteral("SN7"));
    ASSERT_TRUE(PumpUntil([&] { return again->isVisible(); }, 5000)) << "no Flash again";
    EXPECT_TRUE(Tile(0).IdField()->text().isEmpty());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    QTest::qWait(100);
    EXPECT_TRUE(asked()) << "flashed before Flash again";
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !form.Logic().Running(); }, 30000))
        << Said(StatesOf(form.shown[0]));
    EXPECT_FALSE(again->isVisible());

    const Journal journal = ReadJournal(journal_);
    ASSERT_EQ(journal.records.size(), 2u);
    for (const Record& r : journal.records) {
        EXPECT_EQ(r.at("unit_id"), "SN7");
        EXPECT_EQ(r.at("result"), "passed");
    }
}

// A real X server of its own (Xvfb), and programs run on it.
class XServer {
  public:
    explicit XServer(const std::string& screen)
        : xvfb_({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}),
          number_(xvfb_.readLine(10000)) {}
    bool Up() const { return !number_.empty(); }
    std::vector<std::string> On(std::vector<std::string> args) const {
        args.insert(args.begin(), {"env", "DISPLAY=:" + number_, "QT_QPA_PLATFORM=xcb"});
        return args;
    }
    // Runs `args` on the display to its end: its exit status and what it printed.
    std::pair<int, std::string> Run(std::vector<std::string> args, int timeoutMs = 10000) const {
        Process p(On(std::move(args)));
        const int code = p.wait(timeoutMs);
        return {code, p.output()};
    }
    // The first visible window whose name matches `name` (a regular expression), waiting up
    // to `seconds` for one; empty when none comes.
    std::string Window(const std::string& name, int seconds) const {
        std::vector<std::string> args{"xdotool", "search", "--onlyvisible", "--name", name};
        if (seconds > 0) {
            args.insert(args.begin() + 2, "--sync");
            args.insert(args.begin(), {"timeout", std::to_string(seconds)});
        }
        const auto [code, out] = Run(args, (seconds + 2) * 1000);
        return code == 0 ? out.substr(0, out.find('\n')) : std::string();
    }

  private:
    Process xvfb_;
    std::string number_;
};

// Pixels of exactly `colour` in the PNG at `path`; -1 when it does not load.
long PixelsOf(const std::string& path, const TileColour& colour) {
    QImage shot;
    if (!shot.load(QString::fromStdString(path))) return -1;
    shot = shot.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = qRgb(colour.red, colour.green, colour.blue);
    long n = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) n += (row[x] & 0xFFFFFF) == (wanted & 0xFFFFFF);
    }
    return n;
}

TEST(StationWindowEntry, AStationFileThatDoesNotReadShowsItsBoxAndNoWindowAndEndsWith2) {
    test::TempDir dir;
    const std::string bad = dir / "bad.toml";
    test::WriteFile(bad, "image = \"image.upd\"\nunits = 3\n[[bay]\nport = \"/dev/null\"\n");
    XServer x("640x480x24");
    ASSERT_TRUE(x.Up()) << "Xvfb gave no display";
    Process app(x.On({CTFLASH_APP, "--lang", "en", "--station", bad}));
    const std::string box = x.Window("^Ctflash$", 10);
    ASSERT_FALSE(box.empty()) << "no box came up";
    EXPECT_TRUE(x.Window(En()(TextId::StationWindowTitle), 0).empty()) << "a window came up";
    EXPECT_EQ(x.Run({"xdotool", "windowfocus", "--sync", box, "key", "Return"}).first, 0);
    EXPECT_EQ(app.wait(10000), 2);
}

// The program's station window on a real X server: Alt+S starts the station of its file, the
// tiles are drawn in their colours mid-run (a screenshot of the screen shows them), and the
// units pass. CTFLASH_STATION_SHOT names a file to keep a screenshot of the run in.
TEST(StationWindowEntry, AltSStartsTheStationOfItsFileAndTheTilesAreDrawnInTheirColours) {
    test::TempDir dir;
    const Bytes image = test::MakeImage(64 * 1024);
    test::WriteFile(dir / "image.upd", image);
    std::vector<std::unique_ptr<Line>> lines;
    std::string toml = "image = \"image.upd\"\njournal = \"J.csv\"\nrearm_gap = 0.3\nunits = 1\n";
    for (const char* label : {"left", "middle", "right", "spare"}) {
        lines.push_back(std::make_unique<Line>(
            dir, label, std::vector<std::string>{"--units", "1", "--baud", "115200"}));
        toml += std::string("[[bay]]\nlabel = \"") + label + "\"\nport = \"" + lines.back()->link +
                "\"\n";
    }
    test::WriteFile(dir / "line1.toml", toml);
    XServer x("1024x700x24");
    ASSERT_TRUE(x.Up()) << "Xvfb gave no display";
    Process app(x.On({CTFLASH_APP, "--lang", "en", "--station", dir / "line1.toml"}));
    const std::string window =
        x.Window("^" + En()(TextId::StationWindowTitle) + " - line1.toml$", 15);
    ASSERT_FALSE(window.empty()) << "no station window came up";
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", window, "key", "alt+s"}).first, 0);

    // A screenshot while the four bays send: the tiles are yellow.
    const std::string shot = dir / "shot.png";
    const TileColour yellow = ColourOf(TileState::Sending);
    long sending = 0;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (sending < 4 * 8000 && Clock::now() < end) {
        ASSERT_EQ(x.Run({"/usr/bin/import", "-window", "root", shot}).first, 0);
        sending = PixelsOf(shot, yellow);
    }
    EXPECT_GE(sending, 4 * 8000) << "the tiles are not yellow mid-run";
    if (const char* keep = std::getenv("CTFLASH_STATION_SHOT")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_EQ(x.Run({"/usr/bin/import", "-window", "root", keep}).first, 0);
    }

    // The units pass, and every tile ends green.
    const auto records = [&] {
        const std::string text = test::FileText(dir / "J.csv");
        return std::count(text.begin(), text.end(), '\n') - 1;  // less the header
    };
    ASSERT_TRUE(PumpUntil([&] { return records() == 4; }, 30000)) << records() << " records";
    for (const Record& r : ReadJournal(dir / "J.csv").records)
        EXPECT_EQ(r.at("result"), "passed") << r.at("bay");
    long passed = 0;
    PumpUntil(
        [&] {
            x.Run({"/usr/bin/import", "-window", "root", shot});
            passed = PixelsOf(shot, ColourOf(TileState::Passed));
            return passed >= 4 * 8000 && PixelsOf(shot, yellow) == 0;
        },
        5000);
    EXPECT_GE(passed, 4 * 8000) << "the tiles are not green at the end";
    EXPECT_EQ(PixelsOf(shot, yellow), 0);
}

}  // namespace
}  // namespace ctflash

// The station window's logic over a view that records what it is told: its set-up and what
// it refuses, a locked set-up, a station file saved and opened again, tiles and totals that
// follow real units on lines of receivers (ctflash-sim), Stop with units in flight, and a
// station that binds each unit's id: refused, bound, confirmed after a pass, recorded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/StationFile.h"
#include "tests/jobs/QueueDispatcher.h"
#include "tests/run/CsvReader.h"
#include "tests/support/Files.h"
#include "tests/support/Images.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "ui/StationForm.h"

namespace ctflash::test {
namespace {

using namespace std::chrono_literals;

// Drives a StationForm through the calls a window would make and checks what the form tells a
// RecordingView. A test builds its form with Form() or directly, edits the set-up, calls
// StartClick, then pumps the form's posted work with Until until the recorded view shows the
// awaited state. The units come from simulator processes that ReceiverLine starts behind links in
// the test's own folder, and the journal written there is read back as CSV. Operator answers have
// to be queued in the view before the call that asks for them.
const Catalogue& En = Catalogue::English();

// What the window was told, and the operator's answers to its questions and dialogs.
class RecordingView : public StationView {
public:
    StationHeaderView header;
    SetupView setup;
    std::vector<TileView> tiles;
    // Filled by Note from both ShowTiles and ShowTile, so a state that came with a full redraw is
    // in the history too.
    std::map<std::size_t, std::vector<TileState>> states;  // every state each tile showed
    std::string totals;
    std::vector<std::string> unitLog;
    bool startEnabled = false, stopEnabled = false;
    // Each call adds an entry, so an empty list proves that no box, question or dialog was shown,
    // and a size of 1 proves there was exactly one.
    std::vector<std::string> errors, questions, dialogs;
    std::deque<bool> answers;                        // to AskYesNo; none left: No
    std::deque<std::optional<std::string>> chosen;   // to the file dialogs; none left: cancel
    bool ticking = false, closed = false;
    std::string title;

    void SetTitle(const std::string& t) override { title = t; }
    void ShowHeader(const StationHeaderView& h) override { header = h; }
    void ShowSetup(const SetupView& s) override { setup = s; }
    void ShowTiles(const std::vector<TileView>& all) override {
        tiles = all;
        for (std::size_t i = 0; i < all.size(); ++i) Note(i, all[i].state);
    }
    void ShowTile(std::size_t i, const TileView& tile) override {
        // An index that no earlier ShowTiles call covered throws here instead of growing the list
        // unnoticed.
        tiles.at(i) = tile;
        Note(i, tile.state);
    }
    void ShowTotals(const std::string& t) override { totals = t; }
    // Replaces the whole log, while AppendUnitLog adds to it, so unitLog holds what the window
    // would be showing now.
    void ShowUnitLog(const std::vector<std::string>& lines) override { unitLog = lines; }
    void AppendUnitLog(const std::string& line) override { unitLog.push_back(line); }
    void EnableStartStop(bool start, bool stop) override {
        startEnabled = start;
        stopEnabled = stop;
    }
    std::optional<std::string> ChooseImage(const std::string&) override { return Choose("image"); }
    std::optional<std::string> ChooseJournal(const std::string&) override {
        return Choose("journal");
    }
    std::optional<std::string> ChooseStationToOpen(const std::string&) override {
        return Choose("open");
    }
    std::optional<std::string> ChooseStationToSave(const std::string&) override {
        return Choose("save");
    }
    bool AskYesNo(const std::string& question) override {
        // The question is recorded before the answer is looked up, so one that falls back to No
        // can still be counted.
        questions.push_back(question);
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void ShowError(const std::string& message) override { errors.push_back(message); }
    void SetTicking(bool on) override { ticking = on; }
    // Bay indexes in the order the form asked for the keyboard: back() is the latest request, and
    // a growing size shows that a new one came.
    std::vector<std::size_t> focused;
    void CloseWindow() override { closed = true; }
    void FocusUnitId(std::size_t index) override { focused.push_back(index); }

private:
    // Adds a state only when it differs from the last one noted for that tile. Waiting, Sending,
    // Sending, Flashing is kept as Waiting, Sending, Flashing, so redraws within one state leave
    // no duplicates.
    void Note(std::size_t i, TileState s) {
        auto& seen = states[i];
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    }
    // All four file dialogs take from the one queue, so a test must queue its paths in the order
    // the dialogs will open. The dialog's name is noted even when the answer is a cancel.
    std::optional<std::string> Choose(const std::string& which) {
        dialogs.push_back(which);
        if (chosen.empty()) return std::nullopt;
        auto answer = chosen.front();
        chosen.pop_front();
        return answer;
    }
};

// A line of receivers on a pty reached through `link`: `units` of them, one after another.
struct ReceiverLine {
    // Waits up to 5 s for the simulator's first line, so the device is there before a form tries
    // the link. A constructor cannot hold a fatal assertion, so a failure is recorded and the test
    // goes on.
    ReceiverLine(const std::string& link, const std::string& saved, unsigned units,
                 std::vector<std::string> more = {})
        : process(Args(link, saved, units, std::move(more))) {
        EXPECT_FALSE(process.readLine(5000).empty()) << "the receiver line printed no device";
    }
    // Static, because it runs while `process` is still being constructed. `more` goes at the end:
    // a test that passes --swap-gap 2000 counts on it taking the place of the 600 given here.
    static std::vector<std::string> Args(const std::string& link, const std::string& saved,
                                         unsigned units, std::vector<std::string> more) {
        std::vector<std::string> a{CTFLASH_SIM, "receiver", "--link",  link, "--save", saved,
                                   "--units", std::to_string(units), "--lines", "1",
                                   "--timeout", "20", "--swap-gap", "600"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    // Tests declare their lines before their form, so the form is destroyed first and the
    // receivers outlive it.
    Process process;
};

class StationFormTest : public ::testing::Test {
protected:
    StationFormTest() {
        // These 32 * 1024 bytes are the 32768 that the header is expected to show once this image
        // is chosen.
        WriteFile(dir / "good.upd", MakeImage(32 * 1024));
        Bytes bad = MakeImage(8 * 1024);
        bad.resize(bad.size() - 100);  // shorter than its header says
        WriteFile(dir / "cut.upd", bad);
    }

    // Builds a form over the fixture's view and dispatcher and runs FormCreate, which has to come
    // before any edit. Without a file the set-up starts with no image and no bays. The form is
    // bound to the shared `view`, so a test that needs two forms at once gives the second a view
    // of its own.
    std::unique_ptr<StationForm> Form(const run::StationFile* file = nullptr) {
        auto form = std::make_unique<StationForm>(view, ui, En, NoPorts);
        form->FormCreate(file);
        return form;
    }

    // Builds the set-up in memory; nothing is written to line.toml. The 300 ms gap is shorter than
    // the 600 a ReceiverLine passes to --swap-gap, so the line stays quiet longer than the gap
    // between two units. Passing std::nullopt for `units` lets the station run until it is
    // stopped.
    run::StationFile File(std::vector<run::StationBay> bays, std::optional<unsigned> units = 2) {
        run::StationFile file;
        file.path = dir / "line.toml";
        file.image = dir / "good.upd";
        file.journal = dir / "units.csv";
        file.rearmGap = 300ms;
        file.units = units;
        file.bays = std::move(bays);
        return file;
    }

    // A station that requires ids. A held receiver asks every second: a re-arm gap longer
    // than that keeps its bay waiting for the id, rather than back to waiting between asks;
    // a line's units then come that much apart (--swap-gap 2000).
    run::StationFile IdsFile(std::vector<run::StationBay> bays, unsigned units) {
        run::StationFile file = File(std::move(bays), units);
        file.unitIds = "required";
        file.rearmGap = 1500ms;
        return file;
    }

    // Runs the window's posted work until `done`; false after `limit`.
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        // Also serves to pump for a fixed time: with a condition that stays false, the work posted
        // within the limit is run and the false result is ignored.
        return ui.RunUntil(done, limit);
    }

    // The value of `name` in each record of the journal, in order.
    std::vector<std::string> JournalColumn(const char* name) {
        // Finds the column by its name in the header row, then takes that field from each later
        // row, so tests don't depend on the column order. After two passes of one id, "unit_id"
        // gives {"SN1", "SN1"}. An empty journal gives an empty list.
        const auto rows = Journal();
        std::vector<std::string> values;
        if (rows.empty()) return values;
        const auto at = std::find(rows[0].begin(), rows[0].end(), name);
        EXPECT_NE(at, rows[0].end()) << "no column " << name;
        // The check above records the failure but does not return, so this line keeps the loop
        // from indexing with the end position.
        if (at == rows[0].end()) return values;
        for (std::size_t i = 1; i < rows.size(); ++i)
            values.push_back(rows[i].at(static_cast<std::size_t>(at - rows[0].begin())));
        return values;
    }

    // The header row is included, so one recorded unit makes two rows. Text that does not parse
    // fails the test and comes back as no rows, which callers must allow for before they index.
    std::vector<CsvRow> Journal() {
        const auto rows = ReadCsv(FileText(dir / "units.csv"));
        EXPECT_TRUE(rows) << "the journal is not CSV";
        return rows ? *rows : std::vector<CsvRow>{};
    }

    // Returning true with nothing added means the listing worked and found no ports, so the bays
    // in these tests come only from AddPort or a station file, whatever the machine has.
    static bool NoPorts(std::vector<PortInfo>&) { return true; }

    // Declared first, so it is destroyed last, after the view and the dispatcher.
    TempDir dir;
    RecordingView view;
    QueueDispatcher ui;
};

// Each case starts from a form with a good image and makes one thing wrong, so the single error
// box can only be about that. Except in the first case a port is added too, or the missing bay
// could be what is reported.
TEST_F(StationFormTest, AWrongSetUpIsAnErrorBoxAndNothingStarts) {
    struct Case {
        const char* name;
        std::function<void(StationForm&, RecordingView&)> setUp;
        std::string says;  // in the error box
    };
    const std::string dirPath = dir / "";
    const std::vector<Case> cases = {
        {"no bay ticked", [](StationForm&, RecordingView&) {}, En(TextId::StationNoBays)},
        {"gap zero", [](StationForm& f, RecordingView&) { f.AddPort("pts/90"); f.GapEdited("0"); },
         En(TextId::StationBadGap, {"0"})},
        {"gap words", [](StationForm& f, RecordingView&) { f.AddPort("pts/90"); f.GapEdited("2s"); },
         En(TextId::StationBadGap, {"2s"})},
        {"gap too long", [](StationForm& f, RecordingView&) { f.AddPort("pts/90"); f.GapEdited("601"); },
         En(TextId::StationBadGap, {"601"})},
        {"units zero", [](StationForm& f, RecordingView&) { f.AddPort("pts/90"); f.UnitsEdited("0"); },
         En(TextId::StationBadUnitsTyped, {"0"})},
        {"units not whole", [](StationForm& f, RecordingView&) { f.AddPort("pts/90"); f.UnitsEdited("2.5"); },
         En(TextId::StationBadUnitsTyped, {"2.5"})},
        {"one label twice",
         [](StationForm& f, RecordingView&) {
             f.AddPort("pts/90");
             f.AddPort("pts/91");
             // Bay 0 was never renamed and still carries its port's name as its label, so giving
             // that name to bay 1 makes the pair.
             f.BayLabelEdited(1, "pts/90");
         },
         En(TextId::StationLabelTwice, {"pts/90"})},
        {"an empty label",
         [](StationForm& f, RecordingView&) { f.AddPort("pts/90"); f.BayLabelEdited(0, " "); },
         En(TextId::StationBayNoLabel, {"pts/90"})},
        {"a journal that does not open",
         [dirPath](StationForm& f, RecordingView& v) {
             f.AddPort("pts/90");
             // Queued after ImageClick has used up its own answer, so this path is the one the
             // journal dialog gets.
             v.chosen.push_back(dirPath + "no-such-folder/units.csv");
             f.JournalClick();
         },
         "cannot open the journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind, queued answers included, so the image has to be
        // queued after this line. The previous form is already gone, as it lived inside the loop
        // body.
        view = RecordingView{};
        view.chosen.push_back(dir / "good.upd");
        auto form = Form();
        form->ImageClick();
        // A box from choosing the image would otherwise be counted as the one the case expects.
        ASSERT_TRUE(view.errors.empty()) << view.errors.front();
        c.setUp(*form, view);
        form->StartClick();
        ASSERT_EQ(view.errors.size(), 1u);
        EXPECT_NE(view.errors[0].find(c.says), std::string::npos) << view.errors[0];
        EXPECT_FALSE(form->Running());
        for (const TileView& tile : view.tiles) EXPECT_EQ(tile.state, TileState::Idle);
    }
}

// A refused image must leave the set-up as it was: no path in it and the "no image" text in the
// header. Choosing a good one afterwards adds no second error.
TEST_F(StationFormTest, AnImageIsCheckedWhenChosenAndAPinThatDiffersNamesBoth) {
    auto form = Form();
    view.chosen.push_back(dir / "cut.upd");
    form->ImageClick();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_NE(view.errors[0].find("refused"), std::string::npos) << view.errors[0];
    EXPECT_EQ(form->Setup().image, "");
    EXPECT_EQ(view.header.image, En(TextId::HeaderNoImage));

    view.chosen.push_back(dir / "good.upd");
    form->ImageClick();
    EXPECT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.header.image, En(TextId::HeaderImage, {"good.upd", "32768"}));
    ASSERT_EQ(view.header.sha256.size(), 64u);
    // The short form is built from the first 12 of the 64 hex digits.
    EXPECT_EQ(view.header.sha256Short, En(TextId::HeaderSha, {view.header.sha256.substr(0, 12)}));

    // A station file that pins another digest: the chosen image is not taken.
    run::StationFile pinned = File({{"left", "pts/90"}});
    // Has the length of a real digest, so it is refused for differing from the image's and not for
    // its form.
    pinned.sha256 = std::string(64, 'a');
    // A second view keeps the two forms' errors apart, and leaves the digest shown for good.upd in
    // `view`, where the last check reads it.
    RecordingView second;
    StationForm other(second, ui, En, NoPorts);
    other.FormCreate(&pinned);
    second.chosen.push_back(dir / "good.upd");
    other.ImageClick();
    ASSERT_EQ(second.errors.size(), 1u);
    EXPECT_NE(second.errors[0].find(std::string(64, 'a')), std::string::npos) << second.errors[0];
    EXPECT_NE(second.errors[0].find(view.header.sha256), std::string::npos) << second.errors[0];
}

// The set-up goes from typed text to a file and back. "1.5" is read from the file as 1500 ms and
// must be shown again as "1.5", and "7" is read as the number 7.
TEST_F(StationFormTest, ASavedStationFileOpensToTheSameSetUp) {
    auto form = Form();
    view.chosen = {dir / "good.upd", dir / "units.jsonl"};
    form->ImageClick();
    form->JournalClick();
    form->AddPort("pts/90");
    form->AddPort("rfc2217://10.0.0.5:3001");
    form->BayLabelEdited(0, "left");
    form->GapEdited("1.5");
    form->UnitsEdited("7");
    view.chosen.push_back(dir / "saved.toml");
    form->SaveClick();
    ASSERT_TRUE(view.errors.empty()) << view.errors.front();

    // Reading the file on its own shows that its contents are right, which reopening alone would
    // not: saving and opening could share the same mistake.
    const run::StationFile file = run::ReadStationFile(dir / "saved.toml");
    EXPECT_EQ(file.image, dir / "good.upd");
    EXPECT_EQ(file.journal, dir / "units.jsonl");
    EXPECT_EQ(file.rearmGap, 1500ms);
    EXPECT_EQ(file.units, 7u);
    ASSERT_EQ(file.bays.size(), 2u);
    EXPECT_EQ(file.bays[0].label, "left");
    EXPECT_EQ(file.bays[0].port, "pts/90");
    EXPECT_EQ(file.bays[1].port, "rfc2217://10.0.0.5:3001");

    RecordingView reopened;
    // This form knows no ports, so both of its tiles can only have come from the saved file.
    StationForm again(reopened, ui, En, NoPorts);
    again.FormCreate();
    reopened.chosen.push_back(dir / "saved.toml");
    again.OpenClick();
    EXPECT_EQ(reopened.setup.image, form->Setup().image);
    EXPECT_EQ(reopened.setup.journal, form->Setup().journal);
    EXPECT_EQ(reopened.setup.rearmGap, "1.5");
    EXPECT_EQ(reopened.setup.units, "7");
    ASSERT_EQ(reopened.tiles.size(), 2u);
    EXPECT_EQ(reopened.tiles[0].label, "left");
}

TEST_F(StationFormTest, ALockedSetUpStartsAndStopsAndChangesNothing) {
    ReceiverLine line(dir / "p1", dir / "p1.bin", 1);
    run::StationFile file = File({{"left", dir / "p1"}}, 1);
    file.locked = true;
    file.name = "line 1";
    file.operatorName = "Petrova";
    auto form = Form(&file);
    EXPECT_FALSE(view.setup.editable);
    EXPECT_TRUE(view.setup.locked);

    // One answer is ready for each of the four dialogs, so a dialog that opened in spite of the
    // lock would go on to change something and not just be cancelled.
    view.chosen = {dir / "cut.upd", dir / "other.csv", dir / "other.toml", dir / "other.toml"};
    form->ImageClick();
    form->JournalClick();
    form->OpenClick();
    form->SaveClick();
    form->AddPort("pts/91");
    form->BayTicked(0, false);
    form->BayLabelEdited(0, "right");
    form->GapEdited("9");
    form->UnitsEdited("9");
    EXPECT_TRUE(view.dialogs.empty()) << "a locked set-up opened a dialog";
    EXPECT_EQ(form->Setup().bays.size(), 1u);
    EXPECT_TRUE(form->Setup().bays[0].ticked);
    EXPECT_EQ(form->Setup().bays[0].label, "left");
    EXPECT_EQ(form->Setup().units, "1");

    ASSERT_TRUE(view.startEnabled);
    form->StartClick();
    ASSERT_TRUE(form->Running()) << (view.errors.empty() ? "" : view.errors.front());
    // No StopClick is needed: the file asks for one unit, and the station ends by itself once that
    // one has passed.
    ASSERT_TRUE(Until([&] { return !form->Running(); }));
    EXPECT_EQ(view.tiles[0].state, TileState::Passed);
    // A set-up that is not locked becomes editable again after a run, so the end of the station is
    // where a lock could get lost.
    EXPECT_FALSE(view.setup.editable) << "the set-up came unlocked when the station ended";
    // The station file's name and operator are kept in the unit's record, as the console keeps them.
    const auto rows = Journal();
    ASSERT_EQ(rows.size(), 2u);
    // A name that is missing from the header gives the index just past its last column, and at()
    // then throws instead of reading some other field.
    const auto column = [&](const char* name) {
        return static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), name) -
                                        rows[0].begin());
    };
    EXPECT_EQ(rows[1].at(column("station")), "line 1");
    EXPECT_EQ(rows[1].at(column("operator")), "Petrova");
}

TEST_F(StationFormTest, TilesFollowEachUnitToItsEndAndTheTotalsCountThem) {
    ReceiverLine left(dir / "p1", dir / "p1.bin", 2);
    ReceiverLine right(dir / "p2", dir / "p2.bin", 2, {"--unit", "2", "--refuse", "3"});
    run::StationFile file = File({{"left", dir / "p1"}, {"right", dir / "p2"}}, 2);
    file.units = std::nullopt;  // until stopped: right's refused unit does not count as passed
    auto form = Form(&file);
    // Selected before the start, so the unit log checked below belongs to the right bay, the one
    // with the failing unit.
    form->TileSelected(1);
    form->StartClick();
    ASSERT_TRUE(form->Running()) << (view.errors.empty() ? "" : view.errors.front());
    EXPECT_TRUE(view.ticking);
    EXPECT_FALSE(view.setup.editable);
    // The station has no number of units to end on, so the wait is for both bays' counts: two
    // passed on the left, one passed and one failed on the right.
    ASSERT_TRUE(Until([&] {
        const TileView& r = view.tiles[1];
        return view.tiles[0].counts == En(TextId::TileCounts, {"2", "0"}) &&
               r.counts == En(TextId::TileCounts, {"1", "1"});
    })) << view.tiles[0].counts << " / " << view.tiles[1].counts;

    // Each state in its turn, each in its colour and words.
    const std::vector<TileState> unit = {TileState::Waiting, TileState::Sending,
                                         TileState::Flashing, TileState::Passed};
    const std::vector<TileState>& seen = view.states[0];
    // Each search starts where the last one matched, so the four states must appear in this order,
    // while others may lie before or between them. Idle, Waiting, Sending, Flashing, Passed
    // satisfies it.
    auto at = seen.begin();
    for (TileState s : unit) {
        at = std::find(at, seen.end(), s);
        ASSERT_NE(at, seen.end()) << "left never showed state " << static_cast<int>(s);
    }
    std::vector<TileColour> colours;
    for (TileState s : {TileState::Idle, TileState::Waiting, TileState::Sending,
                        TileState::Flashing, TileState::Passed, TileState::Failed,
                        TileState::PortMissing, TileState::Stopped})
        colours.push_back(ColourOf(s));
    // Compares each pair once, 28 for the eight states. WaitingForId is not among them; another
    // test compares it with Waiting.
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (std::size_t j = i + 1; j < colours.size(); ++j)
            EXPECT_FALSE(colours[i] == colours[j]) << "states " << i << " and " << j;

    const TileView& r = view.tiles[1];
    EXPECT_EQ(r.state, TileState::Failed);
    // rfind with position 0 looks only at the start of the text, so this reads "begins with".
    EXPECT_EQ(r.words.rfind("FAIL: ", 0), 0u) << r.words;
    EXPECT_NE(r.words.find("did not accept a block"), std::string::npos) << r.words;
    EXPECT_NE(r.lastUnit, "");
    // The selected tile's log is its last unit's, as the console's station prints it.
    ASSERT_FALSE(view.unitLog.empty());
    // Two units ran on this bay, so the lines of #1 must have been replaced, not added to, when #2
    // began.
    for (const std::string& line : view.unitLog)
        EXPECT_EQ(line.rfind("right #2: ", 0), 0u) << line;
    EXPECT_EQ(view.unitLog.back().rfind("right #2: FAIL: ", 0), 0u) << view.unitLog.back();
    // Left passed two and right one, with one failed: 3 of 4 is 75.0 %. Only the start of the text
    // is compared.
    EXPECT_EQ(view.totals.rfind("passed 3, failed 1, yield 75.0 %, ", 0), 0u) << view.totals;

    form->StopClick();  // nothing in flight: no question
    EXPECT_TRUE(view.questions.empty());
    ASSERT_TRUE(Until([&] { return !form->Running(); }));
    EXPECT_FALSE(view.ticking);
    EXPECT_TRUE(view.setup.editable);
    const auto rows = Journal();
    ASSERT_EQ(rows.size(), 5u);  // the header and four units
}

TEST_F(StationFormTest, StopWithUnitsInFlightAsksAndAbortsThemOnlyOnYes) {
    ReceiverLine line(dir / "p1", dir / "p1.bin", 1, {"--baud", "115200"});
    run::StationFile file = File({{"left", dir / "p1"}}, 1);
    auto form = Form(&file);
    form->StartClick();
    // Stopping asks its question only about units in flight, so the test must first catch the unit
    // while its image is being sent.
    ASSERT_TRUE(Until([&] { return view.tiles[0].state == TileState::Sending; }));

    view.answers = {false};
    form->StopClick();
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0], En(TextId::StationStopAsk, {"1"}));
    EXPECT_TRUE(form->Running());
    // The single queued No went to StopClick, so this question finds the queue empty and gets No
    // as well.
    EXPECT_FALSE(form->CloseQuery()) << "closing asks as Stop does";
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_TRUE(form->Running());

    view.answers = {true};
    // Returns false even after a Yes, because the unit still has to be aborted and recorded. The
    // form calls CloseWindow itself when that is done, which is what the next wait looks for.
    EXPECT_FALSE(form->CloseQuery());  // closes once the station has ended
    ASSERT_TRUE(Until([&] { return view.closed; }, 10s));
    EXPECT_FALSE(form->Running());
    const auto rows = Journal();
    ASSERT_EQ(rows.size(), 2u);
    const auto result = std::find(rows[0].begin(), rows[0].end(), "result") - rows[0].begin();
    // An aborted unit still gets its record, so the journal holds the header and one row.
    EXPECT_EQ(rows[1].at(static_cast<std::size_t>(result)), "aborted");
}

// Room for the header and one record: the second record fails with EFBIG, as on a disk that
// filled up after the journal opened (the signal that would end the program is ignored).
TEST_F(StationFormTest, AJournalThatFailsLaterStopsTheStationAndABoxNamesTheUnitsNotRecorded) {
    // Started before the limit is set: a child process inherits its parent's limits, and the
    // simulator must be able to write its own files.
    ReceiverLine line(dir / "p1", dir / "p1.bin", 3);
    run::StationFile file = File({{"left", dir / "p1"}}, 3);
    WriteFile(dir / "small.upd", MakeImage(500));  // its private copy fits under the limit
    file.image = dir / "small.upd";
    auto form = Form(&file);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
    // privileges.
    small.rlim_cur = 600;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    form->StartClick();
    // Kept in a variable and asserted only after the limit and the signal handler are restored. A
    // fatal assertion returns at once and would leave both changed for the tests that follow.
    const bool boxShown = Until([&] { return !view.errors.empty(); });
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(boxShown);
    EXPECT_FALSE(form->Running());
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_NE(view.errors[0].find("; not recorded in the journal: left #2"), std::string::npos)
        << view.errors[0];
    // The second unit was flashed and counts as passed, although its record failed. The tile
    // therefore says 2 while the journal has one record, and the box has to name the unit that
    // makes the difference.
    EXPECT_EQ(view.tiles[0].counts, En(TextId::TileCounts, {"2", "0"})) << "a third unit began";
    EXPECT_EQ(Journal().size(), 2u);  // the header and #1
}

// A station that binds ids: a bay whose receiver asks waits for its unit's id, in its own
// colour, and the keyboard is sent to it; an id the pattern refuses binds nothing and the
// tile says why; the id given goes into the unit's record, with the operator typed in the
// set-up.
TEST_F(StationFormTest, AnIdIsAskedForOnTheWaitingBayRefusedOnItsPatternAndRecordedWhenBound) {
    // The left receiver never asks; the right one does.
    ReceiverLine left(dir / "p1", dir / "p1.bin", 1, {"--no-c"});
    ReceiverLine right(dir / "p2", dir / "p2.bin", 1);
    run::StationFile file = IdsFile({{"left", dir / "p1"}, {"right", dir / "p2"}}, 1);
    // "SN" and exactly four digits: SN0042 fits, the thirteen digits of the barcode entered first
    // do not.
    file.unitIdPattern = "SN[0-9]{4}";
    auto form = Form(&file);
    ASSERT_TRUE(view.setup.editable);
    // The spaces around the name are there to be trimmed: the journal check at the end expects it
    // without them.
    form->OperatorEdited(" Sidorova ");
    ASSERT_TRUE(view.tiles[1].takesIds);
    EXPECT_EQ(view.tiles[1].boundId, En(TextId::BoardNoId));

    form->StartClick();
    ASSERT_TRUE(form->Running()) << (view.errors.empty() ? "" : view.errors.front());
    ASSERT_TRUE(Until([&] { return view.tiles[1].state == TileState::WaitingForId; }))
        << view.tiles[1].words;
    EXPECT_EQ(view.tiles[1].words, En(TextId::BoardScanUnit));
    EXPECT_NE(ColourOf(TileState::WaitingForId), ColourOf(TileState::Waiting));
    EXPECT_TRUE(view.tiles[1].nextScan) << "a receiver that asks is served first";
    EXPECT_FALSE(view.tiles[0].nextScan);
    // Keeps back() from being called on an empty list, which would be undefined.
    ASSERT_FALSE(view.focused.empty());
    EXPECT_EQ(view.focused.back(), 1u) << "the keyboard was not sent to the bay that asks";
    // Held, it gets no image until its id is given.
    std::this_thread::sleep_for(1s);
    ui.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(view.tiles[1].state, TileState::WaitingForId);

    // False means the id was not taken. The tile gets its note through posted work, so the text is
    // waited for below and not read at once.
    EXPECT_FALSE(form->UnitIdEntered(1, "4601234567890"));  // the box's barcode
    // Put together from the same catalogue messages, the inner reason nested in the outer one, so
    // the check follows any change in the wording.
    const std::string refused =
        En(Message(TextId::UnitIdRefused,
                   {Message("4601234567890"),
                    Message(TextId::UnitIdNoMatch, {Message("SN[0-9]{4}")})}));
    ASSERT_TRUE(Until([&] { return view.tiles[1].idNote == refused; })) << view.tiles[1].idNote;
    EXPECT_EQ(view.tiles[1].boundId, En(TextId::BoardNoId));
    EXPECT_EQ(view.tiles[1].state, TileState::WaitingForId);

    EXPECT_TRUE(form->UnitIdEntered(1, " SN0042 "));
    ASSERT_TRUE(Until([&] { return view.tiles[1].counts == En(TextId::TileCounts, {"1", "0"}); }))
        << view.tiles[1].words;
    EXPECT_EQ(view.tiles[1].state, TileState::Passed);
    EXPECT_FALSE(view.setup.editable);
    form->OperatorEdited("someone else");  // the set-up is not editable while it runs
    // The left receiver never asks, so its bay has no unit and the station would not end by
    // itself. No answer is queued: a question here would get No, and the wait below would run out.
    form->StopClick();
    ASSERT_TRUE(Until([&] { return !form->Running(); }));
    EXPECT_TRUE(view.errors.empty()) << view.errors.front();

    EXPECT_EQ(JournalColumn("bay"), std::vector<std::string>{"right"});
    EXPECT_EQ(JournalColumn("unit_id"), std::vector<std::string>{"SN0042"});
    EXPECT_EQ(JournalColumn("operator"), std::vector<std::string>{"Sidorova"});
    EXPECT_EQ(JournalColumn("result"), std::vector<std::string>{"passed"});
}

// An id that passed with this image is not bound at once: the tile asks for the confirmation
// (its Flash again), the bay's receiver waits, and Flash again flashes it after all.
TEST_F(StationFormTest, AnIdThatPassedBeforeIsFlashedAgainOnlyOnFlashAgain) {
    ReceiverLine line(dir / "p1", dir / "p1.bin", 2, {"--swap-gap", "2000"});
    run::StationFile file = IdsFile({{"left", dir / "p1"}}, 2);
    auto form = Form(&file);
    form->StartClick();
    ASSERT_TRUE(form->Running()) << (view.errors.empty() ? "" : view.errors.front());
    const auto waiting = [&] { return view.tiles[0].state == TileState::WaitingForId; };
    ASSERT_TRUE(Until(waiting));
    EXPECT_TRUE(form->UnitIdEntered(0, "SN1"));
    // Waits for the first unit to be counted before waiting for an id again; otherwise the state
    // left from the first ask could be taken for the second unit's.
    ASSERT_TRUE(Until([&] { return view.tiles[0].counts == En(TextId::TileCounts, {"1", "0"}); }));
    // Taken before the second unit asks, so a larger size later proves a new request for the
    // keyboard and not the one made for the first unit.
    const std::size_t focusedBefore = view.focused.size();
    ASSERT_TRUE(Until(waiting)) << "the second unit's receiver did not ask";

    // Taken (the field is cleared), not bound: it waits for the operator.
    EXPECT_TRUE(form->UnitIdEntered(0, "SN1"));
    ASSERT_TRUE(Until([&] { return view.tiles[0].confirmAsked; }));
    // "SN1 passed with this image at WHEN on bay left: ...", whenever it passed.
    const std::string said = En(Message(TextId::UnitIdPassedBefore,
                                        {Message("SN1"), Message("\x01"), Message("left")}));
    // The marker \x01 stands where the time goes, so cutting there gives the fixed text before and
    // after it. The note must begin with one and end with the other, and be longer than both
    // together, so the time cannot be empty. That length test comes first and keeps the
    // subtraction below it from wrapping around.
    const std::string head = said.substr(0, said.find('\x01'));
    const std::string tail = said.substr(said.find('\x01') + 1);
    const std::string& note = view.tiles[0].idNote;
    EXPECT_TRUE(note.size() > head.size() + tail.size() && note.rfind(head, 0) == 0 &&
                note.compare(note.size() - tail.size(), tail.size(), tail) == 0)
        << note;
    EXPECT_EQ(view.tiles[0].boundId, En(TextId::BoardNoId));
    ASSERT_GT(view.focused.size(), focusedBefore) << "the keyboard did not come for Flash again";
    EXPECT_EQ(view.focused.back(), 0u);
    // Gives the waiting receiver time to ask again; the bay must go on holding while the
    // confirmation is open.
    std::this_thread::sleep_for(1s);
    ui.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(view.tiles[0].state, TileState::WaitingForId) << "flashed before Flash again";

    form->ConfirmUnitIdClick(0);
    // The confirmed unit is the second pass of the two the file asks for, so the station ends
    // without a StopClick.
    ASSERT_TRUE(Until([&] { return !form->Running(); }));
    EXPECT_FALSE(view.tiles[0].confirmAsked);
    EXPECT_EQ(view.tiles[0].counts, En(TextId::TileCounts, {"2", "0"}));
    // The same id stands in both records, since flashing again adds a row and replaces none. The
    // extra parentheses keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(JournalColumn("unit_id"), (std::vector<std::string>{"SN1", "SN1"}));
    EXPECT_EQ(JournalColumn("result"), (std::vector<std::string>{"passed", "passed"}));
}

}  // namespace
}  // namespace ctflash::test

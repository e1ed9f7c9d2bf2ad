// The window's journal (--journal FILE): each Read and Write that ends is one record and the
// log stays as it is without one; a journal that does not open is said in the error box and
// nothing else happens; one that fails later is said once, in a box, never in the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "comm/PortListing.h"
#include "run/Journal.h"
#include "tests/run/JournalReading.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiFixtures.h"
#include "ui/ErrorBoxText.h"

namespace ctflash {
namespace {

namespace fs = std::filesystem;

const PortLister NoPorts = [](std::vector<PortInfo>&) { return true; };

// Answers every error box that comes up while it lives with OK, keeping what it said and
// whether a window was on the screen by then.
class ErrorBoxes {
public:
    ErrorBoxes() {
        QObject::connect(&watch_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QStringLiteral("ErrorBox")) return;
            texts.push_back(box->text().toStdString());
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QtForm1*>(w) && w->isVisible()) windowShown = true;
            box->button(QMessageBox::Ok)->click();
        });
        watch_.start(20);
    }
    std::vector<std::string> texts;
    bool windowShown = false;

private:
    QTimer watch_;
};

// Clicks a job's button; the handler returns once the job has ended (and its boxes are
// answered). A job that hangs is aborted after 30 s, so the test fails instead of hanging.
void ClickAndWait(QtForm1& form, QPushButton* button) {
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [&form] { form.Logic().Button3Click(); });
    failsafe.start(30000);
    QTest::mouseClick(button, Qt::LeftButton);
}

std::string Sha256sum(const std::string& path) {
    test::Process sum({"sha256sum", path});
    if (sum.wait(10000) != 0) return "sha256sum failed";
    return sum.output().substr(0, 64);
}

test::ReadJournal ReadCsv(const std::string& path) {
    const auto journal = test::ReadJournalBytes(run::JournalFormat::Csv, test::FileText(path));
    if (!journal) ADD_FAILURE() << "the journal does not read back whole";
    return journal.value_or(test::ReadJournal{});
}

TEST(WindowJournal, EachEndedJobIsOneRecordAndTheLogIsAsWithoutAJournal) {
    const test::TempDir dir;
    const std::string journal = dir / "units.csv";
    const std::string image = dir / "image.upd";
    const int size = 5000;
    ASSERT_NO_THROW(test::SimMakeImage(image, size));
    const std::string sha = Sha256sum(image);
    ASSERT_EQ(sha.size(), 64u);
    test::ScriptedChooser chooser;
    QtForm1 form(nullptr, NoPorts, Catalogue::Russian(), journal);
    form.SetFileChooser(&chooser);
    form.show();
    ErrorBoxes boxes;

    // Write: the log letter for letter as without a journal, then one record.
    test::SimPeer rx({"receiver", "--save", dir / "got.upd", "--lines", "2", "--timeout", "20"});
    test::EnterPortName(form, rx.path);
    chooser.uploadAnswers = {image};
    ClickAndWait(form, form.Button2);
    EXPECT_EQ(rx.process.wait(10000), 0);
    const auto log = test::LogLines(form);
    ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], "Включай ресивер ;)");
    EXPECT_EQ(log[1], "Начинаем передавать данные...");
    EXPECT_EQ(log[2], "Данные переданы в ОЗУ.");
    EXPECT_EQ(log[5], "Завершено.");
    test::ReadJournal units = ReadCsv(journal);
    EXPECT_EQ(units.headers, 1);
    ASSERT_EQ(units.records.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> written{
        {"bay", ShortPortName(rx.path)}, {"port", rx.path}, {"direction", "write"},
        {"image", image}, {"image_size", std::to_string(size)}, {"image_sha256", sha},
        {"result", "passed"}, {"exit_code", "0"}, {"bytes_acknowledged", std::to_string(size)},
        {"bytes_total", std::to_string(size)}, {"receiver_last_line", log[4]}};
    for (const auto& [field, value] : written) EXPECT_EQ(units.Field(0, field), value) << field;

    // Read: its closing line once, last; the record names the capture.
    const std::string captured = dir / "captured.upd";
    test::SimPeer tx({"sender", image, "--timeout", "20"});
    test::EnterPortName(form, tx.path);
    chooser.captureAnswers = {captured};
    form.Logger->clear();
    ClickAndWait(form, form.Button1);
    EXPECT_EQ(tx.process.wait(10000), 0);
    const auto readLog = test::LogLines(form);
    EXPECT_EQ(std::count(readLog.begin(), readLog.end(), "Завершено"), 1);
    EXPECT_EQ(readLog.back(), "Завершено");
    units = ReadCsv(journal);
    ASSERT_EQ(units.records.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> read{
        {"bay", ShortPortName(tx.path)}, {"direction", "read"}, {"image", captured},
        {"image_sha256", sha}, {"result", "passed"}, {"exit_code", "0"}};
    for (const auto& [field, value] : read) EXPECT_EQ(units.Field(1, field), value) << field;

    // A cancelled save dialog: the read did nothing at all, and nothing is recorded.
    form.Logger->clear();
    ClickAndWait(form, form.Button1);
    EXPECT_EQ(test::LogLines(form), std::vector<std::string>{"Завершено"});
    EXPECT_EQ(ReadCsv(journal).records.size(), 2u);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

// The box says the journal's own reason in the window's language; the port list is not read,
// no port is opened and the window is never shown (the program then ends: WindowEntryTest).
TEST(WindowJournal, AJournalThatDoesNotOpenIsSaidInTheErrorBoxAndNothingElseHappens) {
    const test::TempDir dir;
    fs::create_directory(dir / "folder.csv");
    struct Case {
        const char* what;
        std::string path;
        const Catalogue& texts;
        std::string begins;
    };
    const std::vector<Case> cases{
        {"a folder", dir / "folder.csv", Catalogue::English(),
         "cannot open the journal '" + (dir / "folder.csv") + "' for writing: "},
        {"in a missing folder", dir / "missing/units.csv", Catalogue::Russian(),
         "не удаётся открыть файл журнала '" + (dir / "missing/units.csv") + "' для записи: "},
        {"neither .csv nor .jsonl", dir / "units.txt", Catalogue::English(),
         "the journal '" + (dir / "units.txt") + "' must be a .csv or a .jsonl file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int listed = 0;
        const PortLister counting = [&listed](std::vector<PortInfo>&) { return ++listed, true; };
        std::unique_ptr<QtForm1> form;
        {
            ErrorBoxes boxes;
            form = std::make_unique<QtForm1>(nullptr, counting, c.texts, c.path);
            std::string expected;
            try {
                run::Journal::Open(c.path);
            } catch (const run::JournalError& e) {
                expected = c.texts(e.message());
            }
            EXPECT_EQ(expected.rfind(c.begins, 0), 0u) << expected;
            EXPECT_EQ(boxes.texts, std::vector<std::string>{ErrorBoxText(expected)});
            EXPECT_FALSE(boxes.windowShown);
        }
        EXPECT_TRUE(form->Logic().JournalRefused());
        EXPECT_EQ(listed, 0);
        EXPECT_FALSE(form->Logic().port().IsOpen());
        EXPECT_FALSE(fs::exists(dir / "missing"));
        EXPECT_FALSE(fs::exists(dir / "units.txt"));
    }
}

// /dev/full takes no byte: a disk that filled up after the journal opened. The first unit it
// loses is said in a box after the job, the window goes on, the next unit says nothing more;
// the log is the job's alone.
TEST(WindowJournal, AJournalThatFailsLaterIsSaidOnceInABoxAndTheWindowGoesOn) {
    const test::TempDir dir;
    const std::string journal = dir / "full.jsonl";
    ASSERT_EQ(symlink("/dev/full", journal.c_str()), 0);
    const std::string image = dir / "image.upd";
    ASSERT_NO_THROW(test::SimMakeImage(image, 3000));
    test::PtyPair line;  // never asks for data: the upload waits until Abort
    test::ScriptedChooser chooser;
    QtForm1 form(nullptr, NoPorts, Catalogue::English(), journal);
    ASSERT_FALSE(form.Logic().JournalRefused());
    form.SetFileChooser(&chooser);
    form.show();
    test::EnterPortName(form, line.slavePath());
    ErrorBoxes boxes;
    QTimer user;  // the upload has greeted: Abort
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!QApplication::activeModalWidget() && !test::LogLines(form).empty() &&
            form.Logic().exchange())
            form.Logic().Button3Click();
    });
    user.start(50);
    const std::vector<std::string> expectedBoxes{
        "cannot write to the journal '" + journal +
        "': no space left on the disk; not recorded in the journal: " +
        ShortPortName(line.slavePath()) +
        " #1. Nothing more is recorded in the journal until ctflash is started again."};
    for (int unit = 1; unit <= 2; ++unit) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        chooser.uploadAnswers = {image};
        form.Logger->clear();
        ClickAndWait(form, form.Button2);
        EXPECT_EQ(test::LogLines(form), (std::vector<std::string>{
                                            Catalogue::English()(TextId::LogSwitchOn),
                                            Catalogue::English()(TextId::LogAborted)}));
        EXPECT_EQ(boxes.texts, expectedBoxes);
        EXPECT_EQ(test::ControlStates(form), "1111");
    }
}


// The far end goes mid-capture: the record says port-gone; the status panel says why the
// port went, as the log's error line begins, and not what became of the capture's file,
// which that line goes on to say.
TEST(WindowJournal, APortThatGoesMidReadIsRecordedAndThePanelSaysOnlyWhy) {
    const test::TempDir dir;
    const std::string journal = dir / "units.csv";
    const std::string image = dir / "image.upd";
    const int size = 40000;  // a few seconds at 115200 baud
    ASSERT_NO_THROW(test::SimMakeImage(image, size));
    test::ScriptedChooser chooser;
    QtForm1 form(nullptr, NoPorts, Catalogue::Russian(), journal);
    form.SetFileChooser(&chooser);
    form.show();
    test::SimPeer tx({"sender", image, "--baud", "115200", "--timeout", "20"});
    test::EnterPortName(form, tx.path);
    chooser.captureAnswers = {dir / "captured.upd"};
    QTimer watcher;  // the far end vanishes once blocks come in
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const auto log = test::LogLines(form);
        if (log.empty() || log.back().rfind("Принимаем ", 0) != 0) return;
        tx.process.signal(SIGKILL);
        watcher.stop();
    });
    watcher.start(20);
    ClickAndWait(form, form.Button1);

    const auto log = test::LogLines(form);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "Завершено");
    const std::string error = log[log.size() - 2];
    const std::string prefix = "Ошибка: ";
    ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
    const std::string tip = form.PCon->toolTip().toStdString();
    ASSERT_EQ(tip.rfind(tx.path + ": ", 0), 0u) << tip;
    const std::string why = tip.substr(tx.path.size() + 2);
    EXPECT_EQ(error.rfind(prefix + why, 0), 0u) << tip << " / " << error;
    EXPECT_NE(error.find("captured.upd"), std::string::npos) << error;
    EXPECT_EQ(why.find("captured.upd"), std::string::npos) << why;
    const test::ReadJournal units = ReadCsv(journal);
    ASSERT_EQ(units.records.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> gone{
        {"direction", "read"}, {"result", "port-gone"}, {"bytes_total", std::to_string(size)}};
    for (const auto& [field, value] : gone) EXPECT_EQ(units.Field(0, field), value) << field;
}

}  // namespace
}  // namespace ctflash

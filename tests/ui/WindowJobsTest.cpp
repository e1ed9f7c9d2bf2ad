// Read and Write through the window against ctflash-sim: log, controls, gauge, dialogs,
// Abort and closing the window while a job runs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "protocol/CRC.h"
#include "protocol/Capture.h"
#include "tests/support/PtyPair.h"
#include "tests/ui/UiFixtures.h"
#include "ui/qt/Gauge.h"

namespace ctflash {
namespace {

namespace fs = std::filesystem;

class WindowJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ctflash-ui-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        // No ports here.
        form_ = std::make_unique<QtForm1>(nullptr, [](std::vector<PortInfo>&) { return true; });
        form_->SetFileChooser(&chooser_);
        form_->show();
        // The controls as they are at each new log line.
        QObject::connect(form_->Logger, &QPlainTextEdit::textChanged,
                         [this] { statesAtLog_.push_back(test::ControlStates(*form_)); });
    }
    void TearDown() override {
        form_.reset();
        fs::remove_all(dir_);
    }
    // Clicks a job's button; the handler returns once the job has ended. A job that hangs
    // is aborted after `limitMs`, so the test fails instead of hanging.
    void ClickAndWait(QPushButton* button, int limitMs = 30000) {
        QTimer failsafe;
        failsafe.setSingleShot(true);
        QObject::connect(&failsafe, &QTimer::timeout, [this] { form_->Logic().Button3Click(); });
        failsafe.start(limitMs);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    // Every log line so far came while the job ran: Read, Write, selector off, Abort on.
    void ExpectControlsOffDuringJob() {
        ASSERT_FALSE(statesAtLog_.empty());
        for (const auto& s : statesAtLog_) EXPECT_EQ(s, "0001");
        EXPECT_EQ(test::ControlStates(*form_), "1111");
        statesAtLog_.clear();
    }

    fs::path dir_;
    test::ScriptedChooser chooser_;
    std::unique_ptr<QtForm1> form_;
    std::vector<std::string> statesAtLog_;
};

TEST_F(WindowJobsTest, WriteSendsImageThenAgainWithTheDialogOnTheSameName) {
    const int size = 5000;  // four full blocks and a short one
    const std::string image = File("image.upd");
    ASSERT_NO_THROW(test::SimMakeImage(image, size));

    // First run: the file is chosen. Second run: the dialog opens on it and OK sends it again.
    chooser_.uploadAnswers = {image, image};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string saved = File("got" + std::to_string(run));
        test::SimPeer rx({"receiver", "--save", saved, "--lines", "2", "--timeout", "20"});
        ASSERT_FALSE(rx.path.empty());
        test::EnterPortName(*form_, rx.path);
        form_->Logger->clear();
        statesAtLog_.clear();

        ClickAndWait(form_->Button2);

        const auto log = test::LogLines(*form_);
        ASSERT_EQ(log.size(), 6u);
        EXPECT_EQ(log[0], "Включай ресивер ;)");
        EXPECT_EQ(log[1], "Начинаем передавать данные...");
        EXPECT_EQ(log[2], "Данные переданы в ОЗУ.");
        for (int i : {3, 4}) {  // the receiver's own lines, codes stripped
            EXPECT_FALSE(log[i].empty());
            for (char c : log[i]) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 &&
                                              static_cast<unsigned char>(c) <= 0x7F);
        }
        EXPECT_EQ(log[5], "Завершено.");
        ExpectControlsOffDuringJob();
        statesAtLog_.clear();
        EXPECT_EQ(form_->Gauge1->MaxValue(), size);
        EXPECT_EQ(form_->Gauge1->Progress(), size);
        EXPECT_EQ(form_->Logic().exchange(), nullptr);  // the job's file went with it
        EXPECT_FALSE(form_->Timer1->isActive());
        EXPECT_EQ(rx.process.wait(10000), 0);
        EXPECT_EQ(test::FileText(saved), test::FileText(image));
    }
    EXPECT_EQ(chooser_.uploadOpenedWith, (std::vector<std::string>{"", image}));
}

TEST_F(WindowJobsTest, ReadCapturesImageThenACancelledDialogCapturesNothing) {
    const int size = 3000;
    const std::string image = File("sent.upd");
    const std::string captured = File("captured.upd");
    ASSERT_NO_THROW(test::SimMakeImage(image, size));

    std::vector<std::string> expected{"Начинаем прием данных", ReceivingText(size - 12),
                                      "Получена команда записи", "Имитируем запись во флешь :)"};
    for (const auto& row : FlashProgress) expected.emplace_back(row.label);
    expected.emplace_back("Завершено");

    chooser_.captureAnswers = {captured, std::nullopt};
    test::SimPeer tx({"sender", image, "--timeout", "20"});
    ASSERT_FALSE(tx.path.empty());
    test::EnterPortName(*form_, tx.path);
    form_->Logger->clear();
    statesAtLog_.clear();
    ClickAndWait(form_->Button1);
    EXPECT_EQ(test::LogLines(*form_), expected);
    ExpectControlsOffDuringJob();
    EXPECT_EQ(form_->Gauge1->MaxValue(), size);
    EXPECT_EQ(form_->Gauge1->Progress(), size);
    EXPECT_EQ(form_->Logic().exchange(), nullptr);  // the job's file went with it
    EXPECT_EQ(tx.process.wait(10000), 0);
    EXPECT_EQ(test::FileText(captured), test::FileText(image));

    // Cancelled: the body returns at once and the earlier capture stays as it is.
    form_->Logger->clear();
    ClickAndWait(form_->Button1);
    EXPECT_EQ(test::LogLines(*form_), (std::vector<std::string>{"Завершено"}));
    EXPECT_EQ(test::FileText(captured), test::FileText(image));
    EXPECT_EQ(chooser_.captureOpenedWith, (std::vector<std::string>{"", captured}));
}

// Cancel cancels: Write runs no job at all; Read's job ends at once without touching a file
// or the line — whether or not a file was chosen before.
TEST_F(WindowJobsTest, CancelledDialog) {
    test::PtyPair line;
    test::EnterPortName(*form_, line.slavePath());
    const std::string earlier = File("earlier.upd");
    std::ofstream(earlier) << "keep";
    struct Case {
        const char* what;
        QPushButton* button;
        std::string* name;
        std::string nameBefore;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases{
        {"write, nothing chosen yet", form_->Button2, &form_->Logic().UploadFileName, "", {}},
        {"write, a file chosen before", form_->Button2, &form_->Logic().UploadFileName, earlier, {}},
        {"read, nothing chosen yet", form_->Button1, &form_->Logic().CaptureFileName, "", {"Завершено"}},
        {"read, a file chosen before", form_->Button1, &form_->Logic().CaptureFileName, earlier, {"Завершено"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *c.name = c.nameBefore;
        form_->Logger->clear();
        statesAtLog_.clear();
        form_->Logic().Button3Click();  // Abort with no job running stops nothing later
        ClickAndWait(c.button);  // no answer scripted: the dialog is cancelled
        EXPECT_EQ(test::LogLines(*form_), c.log);
        EXPECT_EQ(test::ControlStates(*form_), "1111");
        if (!c.log.empty()) ExpectControlsOffDuringJob();
        EXPECT_EQ(*c.name, c.nameBefore);
        const auto& openedWith = c.name == &form_->Logic().UploadFileName ? chooser_.uploadOpenedWith
                                                           : chooser_.captureOpenedWith;
        ASSERT_FALSE(openedWith.empty());
        EXPECT_EQ(openedWith.back(), c.nameBefore);  // the dialog opens on the last name
        EXPECT_EQ(test::FileText(earlier), "keep");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
        EXPECT_TRUE(line.read(1, 300).empty()) << "something went on the line";
    }
}

// One job handler at a time: a click on Read while Write's dialog is open, or on Write while
// Read's job runs, starts nothing.
TEST_F(WindowJobsTest, SecondHandlerDoesNothingWhileTheFirstIsUnderWay) {
    test::PtyPair line;
    test::EnterPortName(*form_, line.slavePath());

    chooser_.whileOpen = [this] { QTest::mouseClick(form_->Button1, Qt::LeftButton); };
    ClickAndWait(form_->Button2);  // then the dialog is cancelled
    EXPECT_TRUE(chooser_.captureOpenedWith.empty()) << "Read's job ran inside Write's dialog";
    EXPECT_TRUE(test::LogLines(*form_).empty());

    // Write's handler reached by its access key, while Read's job asks for its file.
    chooser_.whileOpen = [this] { form_->Logic().Button2Click(); };
    ClickAndWait(form_->Button1);
    EXPECT_EQ(chooser_.captureOpenedWith.size(), 1u);
    EXPECT_EQ(chooser_.uploadOpenedWith.size(), 1u) << "Write's dialog opened during Read";
    EXPECT_EQ(test::LogLines(*form_), std::vector<std::string>{"Завершено"});
    EXPECT_EQ(test::ControlStates(*form_), "1111");
    EXPECT_TRUE(line.read(1, 300).empty());
}

// The far end goes away in the middle of a transfer: one "Ошибка: " line in the log, the
// status panel red with the reason, the controls back.
TEST_F(WindowJobsTest, FarEndVanishingIsLoggedAndTurnsThePanelRed) {
    const std::string image = File("image.upd");
    ASSERT_NO_THROW(test::SimMakeImage(image, 40000));  // a few seconds at 115200 baud
    struct Case {
        const char* what;
        QPushButton* button;
        std::vector<std::string> peer;
        std::string underWay;  // the log line that shows blocks are moving
    };
    const std::vector<Case> cases{
        {"write", form_->Button2, {"receiver", "--baud", "115200", "--timeout", "20"},
         "Начинаем передавать данные..."},
        {"read", form_->Button1, {"sender", image, "--baud", "115200", "--timeout", "20"},
         "Принимаем "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::SimPeer peer(c.peer);
        test::EnterPortName(*form_, peer.path);
        ASSERT_EQ(form_->PCon->palette().color(QPalette::Window), QColor(0, 128, 0));
        chooser_.uploadAnswers = {image};
        chooser_.captureAnswers = {File("captured.upd")};
        form_->Logger->clear();
        QTimer watcher;  // the far end vanishes once the transfer is under way
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            const auto log = test::LogLines(*form_);
            if (log.empty() || log.back().rfind(c.underWay, 0) != 0) return;
            peer.process.signal(SIGKILL);
            watcher.stop();
        });
        watcher.start(20);
        ClickAndWait(c.button, 20000);

        const auto log = test::LogLines(*form_);
        const std::string prefix = "Ошибка: ";
        std::vector<std::string> errors;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0) errors.push_back(l.substr(prefix.size()));
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_EQ(form_->PCon->palette().color(QPalette::Window), QColor(255, 0, 0));
        // The tooltip gives the same reason the log line starts with (a capture's line goes
        // on to say what became of its file).
        const std::string tip = form_->PCon->toolTip().toStdString();
        const std::string reason = tip.substr(tip.find(": ") + 2);
        EXPECT_EQ(errors[0].rfind(reason, 0), 0u) << tip << " / " << errors[0];
        EXPECT_EQ(test::ControlStates(*form_), "1111");
        // Choosing the port again tries it again (here it stays gone).
        test::EnterPortName(*form_, peer.path);
        EXPECT_TRUE(form_->PCon->toolTip().contains("did not open"))
            << form_->PCon->toolTip().toStdString();
    }
}

// An image that fails the check (shorter than its header, or not its stated length + 12)
// is sent only after Yes; No, the default, sends nothing.
TEST_F(WindowJobsTest, ImageThatFailsTheCheckIsSentOnlyAfterYes) {
    test::PtyPair line;  // never asks for data: a started upload waits until Abort
    test::EnterPortName(*form_, line.slavePath());
    const std::string shortImage = File("short.upd");
    std::ofstream(shortImage) << "CT212S";
    const std::string longImage = File("long.upd");
    ASSERT_NO_THROW(test::SimMakeImage(longImage, 3000));
    std::ofstream(longImage, std::ios::app) << 'x';
    struct Case {
        const char* what;
        std::string image;
        QMessageBox::StandardButton answer;
        std::vector<std::string> log;
    };
    const std::vector<std::string> sent{"Включай ресивер ;)", "Прервано..."};
    const std::vector<Case> cases{
        {"short, No", shortImage, QMessageBox::No, {}},
        {"one byte too many, No", longImage, QMessageBox::No, {}},
        {"one byte too many, Yes", longImage, QMessageBox::Yes, sent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chooser_.uploadAnswers = {c.image};
        form_->Logger->clear();
        bool asked = false, noIsDefault = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
                box->button(c.answer)->click();
            } else if (!test::LogLines(*form_).empty()) {
                form_->Button3->click();  // the upload waits for "C": end it
            }
        });
        user.start(50);
        ClickAndWait(form_->Button2, 10000);
        user.stop();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(noIsDefault);
        EXPECT_EQ(test::LogLines(*form_), c.log);
        EXPECT_EQ(test::ControlStates(*form_), "1111");
        const auto onLine = line.read(1, 300);
        if (c.log.empty()) {
            EXPECT_TRUE(onLine.empty()) << "something went on the line";
        }
    }
}

// The upload waits for a "C" that never comes; only Abort ends it — pressed, or through a
// close request, which also closes the window once the job has ended. The wait looks at the
// flag before every poll of at most 501 ms, the first of which begins with the greeting: an
// Abort 150 ms after it ends the job about 501 ms after the greeting. Looking at the flag
// every other poll would make that about 1002 ms; the bound between leaves 300 ms for a loaded
// machine.
TEST_F(WindowJobsTest, AbortWhileWaitingForReceiver) {
    const std::string image = File("image.upd");
    ASSERT_NO_THROW(test::SimMakeImage(image, 2000));
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close request" : "Abort button");
        test::SimPeer rx({"receiver", "--no-c", "--timeout", "10"});
        test::EnterPortName(*form_, rx.path);
        chooser_.uploadAnswers = {image};
        form_->Logger->clear();
        statesAtLog_.clear();

        bool visibleAfterClose = false;
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> greeted, aborted;
        const auto onGreeting =
            QObject::connect(form_->Logger, &QPlainTextEdit::textChanged, form_.get(), [&] {
                if (greeted || test::LogLines(*form_).empty()) return;
                greeted = Clock::now();
                QTimer::singleShot(150, form_.get(), [&] {
                    aborted = Clock::now();
                    if (byClose) {
                        form_->close();
                        visibleAfterClose = form_->isVisible();
                    } else {
                        QTest::mouseClick(form_->Button3, Qt::LeftButton);
                    }
                });
            });
        ClickAndWait(form_->Button2, 8000);  // a late abort fails on the time below
        const auto ended = Clock::now();
        QObject::disconnect(onGreeting);

        EXPECT_EQ(test::LogLines(*form_),
                  (std::vector<std::string>{"Включай ресивер ;)", "Прервано..."}));
        ASSERT_TRUE(greeted && aborted) << "the job ended before Abort";
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(ended - *greeted).count();
        EXPECT_LE(ms, 800);
        ExpectControlsOffDuringJob();
        EXPECT_EQ(form_->Logic().exchange(), nullptr);
        if (byClose) {
            EXPECT_TRUE(visibleAfterClose);
            EXPECT_FALSE(form_->isVisible());
        }
        EXPECT_EQ(form_->Logic().exchange(), nullptr);  // the job's file went with it
    }
}

}  // namespace
}  // namespace ctflash

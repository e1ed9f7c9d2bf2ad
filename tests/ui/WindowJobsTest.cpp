// Read and Write through the window against ctflash-sim: log, controls, gauge, dialogs,
// Abort and closing the window while a job runs.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "comm/PortControl.h"
#include "protocol/CRC.h"
#include "protocol/Capture.h"
#include "protocol/JobState.h"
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
        UploadFileName.clear();
        CaptureFileName.clear();
        SetPortLister([](std::vector<PortInfo>&) { return true; });  // no ports here
        form_ = std::make_unique<QtForm1>();
        form_->SetFileChooser(&chooser_);
        form_->show();
        // The controls as they are at each new log line.
        QObject::connect(form_->Logger, &QPlainTextEdit::textChanged,
                         [this] { statesAtLog_.push_back(test::ControlStates(*form_)); });
    }
    void TearDown() override {
        form_.reset();
        EXPECT_EQ(PortHandle, NoPort) << "the window leaves the port open when it ends";
        ClosePort();
        SetPortLister({});
        fs::remove_all(dir_);
    }
    // Clicks a job's button; the handler returns once the job has ended. A job that hangs
    // is aborted after `limitMs`, so the test fails instead of hanging.
    static void ClickAndWait(QPushButton* button, int limitMs = 30000) {
        QTimer failsafe;
        failsafe.setSingleShot(true);
        QObject::connect(&failsafe, &QTimer::timeout, [] { AbortFlag = true; });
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
    test::MakeImage(image, size);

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
        EXPECT_FALSE(UploadFile.is_open());
        EXPECT_FALSE(form_->Timer1->isActive());
        EXPECT_EQ(rx.process.wait(10000), 0);
        EXPECT_EQ(test::FileBytes(saved), test::FileBytes(image));
    }
    EXPECT_EQ(chooser_.uploadOpenedWith, (std::vector<std::string>{"", image}));
}

TEST_F(WindowJobsTest, ReadCapturesImageThenAgainWithTheDialogOnTheSameName) {
    const int size = 3000;
    const std::string image = File("sent.upd");
    const std::string captured = File("captured.upd");
    test::MakeImage(image, size);

    std::vector<std::string> expected{"Начинаем прием данных", ReceivingText(size - 12),
                                      "Получена команда записи", "Имитируем запись во флешь :)"};
    for (const auto& row : FlashProgress) expected.emplace_back(row.label);
    expected.emplace_back("Завершено");

    chooser_.captureAnswers = {captured, captured};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        if (run == 2) fs::resize_file(captured, 0);  // so the second capture must fill it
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
        EXPECT_FALSE(CaptureFile.is_open());
        EXPECT_EQ(tx.process.wait(10000), 0);
        EXPECT_EQ(test::FileBytes(captured), test::FileBytes(image));
    }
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
        {"write, nothing chosen yet", form_->Button2, &UploadFileName, "", {}},
        {"write, a file chosen before", form_->Button2, &UploadFileName, earlier, {}},
        {"read, nothing chosen yet", form_->Button1, &CaptureFileName, "", {"Завершено"}},
        {"read, a file chosen before", form_->Button1, &CaptureFileName, earlier, {"Завершено"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *c.name = c.nameBefore;
        form_->Logger->clear();
        statesAtLog_.clear();
        AbortFlag = true;  // a job's start or finish wipes it
        ClickAndWait(c.button);  // no answer scripted: the dialog is cancelled
        EXPECT_EQ(test::LogLines(*form_), c.log);
        EXPECT_EQ(test::ControlStates(*form_), "1111");
        EXPECT_EQ(AbortFlag.load(), c.log.empty());  // no job ran for Write
        if (!c.log.empty()) ExpectControlsOffDuringJob();
        EXPECT_EQ(*c.name, c.nameBefore);
        const auto& openedWith = c.name == &UploadFileName ? chooser_.uploadOpenedWith
                                                           : chooser_.captureOpenedWith;
        ASSERT_FALSE(openedWith.empty());
        EXPECT_EQ(openedWith.back(), c.nameBefore);  // the dialog opens on the last name
        EXPECT_EQ(test::FileBytes(earlier), "keep");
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

// The upload waits for a "C" that never comes; only Abort ends it — pressed, or through a
// close request, which also closes the window once the job has ended.
TEST_F(WindowJobsTest, AbortWhileWaitingForReceiver) {
    const std::string image = File("image.upd");
    test::MakeImage(image, 2000);
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close request" : "Abort button");
        test::SimPeer rx({"receiver", "--no-c", "--timeout", "10"});
        test::EnterPortName(*form_, rx.path);
        chooser_.uploadAnswers = {image};
        form_->Logger->clear();
        statesAtLog_.clear();

        bool visibleAfterClose = false;
        QTimer::singleShot(700, form_.get(), [&] {
            if (byClose) {
                form_->close();
                visibleAfterClose = form_->isVisible();
            } else {
                QTest::mouseClick(form_->Button3, Qt::LeftButton);
            }
        });
        const auto t0 = std::chrono::steady_clock::now();
        ClickAndWait(form_->Button2, 8000);  // a late abort fails on the time below
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - t0).count();

        EXPECT_EQ(test::LogLines(*form_),
                  (std::vector<std::string>{"Включай ресивер ;)", "Прервано..."}));
        EXPECT_GE(ms, 650);
        EXPECT_LE(ms, 2500);  // the wait looks at the flag at least every 501 ms
        ExpectControlsOffDuringJob();
        EXPECT_FALSE(AbortFlag.load());
        if (byClose) {
            EXPECT_TRUE(visibleAfterClose);
            EXPECT_FALSE(form_->isVisible());
        }
        EXPECT_FALSE(UploadFile.is_open());
    }
}

}  // namespace
}  // namespace ctflash

// The keyboard: Tab and Shift+Tab go on from the log as from anywhere else, and a focused
// button is pressed by Enter as by Space.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/ui/UiFixtures.h"

namespace ctflash {
namespace {

// Sends real key events to a shown window and checks where the focus goes and what gets pressed.
// Each test has a window of its own, built in SetUp over a port listing that succeeds with no
// ports and destroyed in TearDown.
class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<QtForm1>(nullptr, [](std::vector<PortInfo>&) { return true; });
        form_->show();
        form_->activateWindow();
        // A widget reports focus only while its window is active, so without this wait the
        // hasFocus checks could fail by timing alone. A fatal failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }
    void TearDown() override { form_.reset(); }
    std::unique_ptr<QtForm1> form_;
};

TEST_F(WindowKeysTest, TabLeavesTheLog) {
    form_->Logger->setPlainText(QStringLiteral("line"));
    struct Case {
        Qt::KeyboardModifiers modifiers;
        QWidget* next;
    };
    for (const auto& c : {Case{Qt::NoModifier, form_->ComBox}, Case{Qt::ShiftModifier, form_->Button3}}) {
        form_->Logger->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(form_->Logger->hasFocus());
        QTest::keyClick(form_->Logger, Qt::Key_Tab, c.modifiers);
        // The focus may sit on the widget itself or on a child inside it, and either counts as
        // having arrived.
        EXPECT_TRUE(c.next->hasFocus() || c.next->isAncestorOf(QApplication::focusWidget()))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "no focus");
        EXPECT_EQ(form_->Logger->toPlainText(), "line") << "a tab was typed into the log";
    }
}

TEST_F(WindowKeysTest, FocusedButtonIsPressedByEnterAndSpace) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // A new spy for each key starts at zero, so the expected count stays 1 instead of growing
        // to 3.
        QSignalSpy pressed(form_->Button3, &QPushButton::clicked);
        form_->Button3->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(form_->Button3->hasFocus());
        QTest::keyClick(form_->Button3, key);
        EXPECT_EQ(pressed.count(), 1) << "key " << key;
    }
}

}  // namespace
}  // namespace ctflash

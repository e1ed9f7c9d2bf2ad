// The keyboard: Tab and Shift+Tab go on from the log as from anywhere else, and a focused
// button is pressed by Enter as by Space.
#include <gtest/gtest.h>

#include <QTest>

#include "comm/PortControl.h"
#include "protocol/JobState.h"
#include "tests/ui/UiFixtures.h"

namespace ctflash {
namespace {

class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPortLister([](std::vector<PortInfo>&) { return true; });
        form_ = std::make_unique<QtForm1>();
        form_->show();
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }
    void TearDown() override {
        form_.reset();
        SetPortLister({});
        AbortFlag = false;
    }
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
        EXPECT_TRUE(c.next->hasFocus() || c.next->isAncestorOf(QApplication::focusWidget()))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "no focus");
        EXPECT_EQ(form_->Logger->toPlainText(), "line") << "a tab was typed into the log";
    }
}

TEST_F(WindowKeysTest, FocusedButtonIsPressedByEnterAndSpace) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        AbortFlag = false;
        form_->Button3->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(form_->Button3->hasFocus());
        QTest::keyClick(form_->Button3, key);
        EXPECT_TRUE(AbortFlag.load()) << "key " << key;
    }
}

}  // namespace
}  // namespace ctflash

// The window in the user's language: in English, no Cyrillic letter shows anywhere — the
// captions, the status, the log of an upload, a capture and a failed capture, and the window's
// own dialogs; in Russian the captions are the window's own.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiFixtures.h"

namespace ctflash {
namespace {

namespace fs = std::filesystem;

bool HasCyrillic(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

// Every text the window shows now.
QStringList ShownTexts(const QtForm1& form) {
    QStringList texts{form.windowTitle(), form.CommBox->title(), form.GroupBox1->title(),
                      form.Button1->text(), form.Button2->text(), form.Button3->text(),
                      form.PCon->text(), form.PCon->toolTip(), form.Logger->toPlainText()};
    return texts;
}

TEST(WindowLanguage, CaptionsFollowTheLanguage) {
    const PortLister none = [](std::vector<PortInfo>&) { return true; };
    QtForm1 ru(nullptr, none, Catalogue::Russian());
    EXPECT_EQ(ru.CommBox->title(), QStringLiteral("Настройки порта"));
    EXPECT_EQ(ru.GroupBox1->title(), QStringLiteral("Действие"));
    QtForm1 en(nullptr, none, Catalogue::English());
    EXPECT_EQ(en.CommBox->title(), QStringLiteral("Port settings"));
    EXPECT_EQ(en.GroupBox1->title(), QStringLiteral("Action"));
    // The access keys stay where they were: Alt+R, Alt+W, Alt+A.
    EXPECT_EQ(en.Button1->text(), QStringLiteral("&Read"));
    EXPECT_EQ(en.Button2->text(), QStringLiteral("&Write"));
    EXPECT_EQ(en.Button3->text(), QStringLiteral("&Abort"));
    for (const QString& t : ShownTexts(en)) EXPECT_FALSE(HasCyrillic(t)) << t.toStdString();
}

TEST(WindowLanguage, EnglishUploadCaptureAndFailureShowNoCyrillic) {
    const test::TempDir scratch;
    const fs::path& dir = scratch.path();
    const std::string image = (dir / "image.upd").string();
    ASSERT_NO_THROW(test::SimMakeImage(image, 3000));
    test::ScriptedChooser chooser;
    QtForm1 form(nullptr, [](std::vector<PortInfo>&) { return true; }, Catalogue::English());
    form.SetFileChooser(&chooser);
    form.show();
    auto run = [&](QPushButton* button) {
        QTimer failsafe;
        failsafe.setSingleShot(true);
        QObject::connect(&failsafe, &QTimer::timeout, [&] { form.Logic().Button3Click(); });
        failsafe.start(30000);
        QTest::mouseClick(button, Qt::LeftButton);
    };

    test::SimPeer rx({"receiver", "--save", (dir / "got.upd").string(), "--timeout", "20"});
    test::EnterPortName(form, rx.path);
    chooser.uploadAnswers = {image};
    run(form.Button2);
    EXPECT_EQ(rx.process.wait(10000), 0);
    EXPECT_EQ(test::LogLines(form).back(), "Done.");

    test::SimPeer tx({"sender", image, "--timeout", "20"});
    test::EnterPortName(form, tx.path);
    chooser.captureAnswers = {(dir / "captured.upd").string()};
    run(form.Button1);
    EXPECT_EQ(test::FileText((dir / "captured.upd").string()), test::FileText(image));
    EXPECT_EQ(test::LogLines(form).back(), "Done");

    // No sender on the line: a read error, the incomplete capture's note, a red panel after
    // the port is made to vanish.
    {
        test::PtyPair silent;
        test::EnterPortName(form, silent.slavePath());
        chooser.captureAnswers = {(dir / "nothing.upd").string()};
        run(form.Button1);
    }
    const auto log = test::LogLines(form);
    EXPECT_NE(std::find(log.begin(), log.end(), "Read error."), log.end());
    EXPECT_EQ(log.back(), "Done");
    test::EnterPortName(form, "/tmp/ctflash-no-such-port");  // a red panel with its reason

    for (const QString& t : ShownTexts(form)) EXPECT_FALSE(HasCyrillic(t)) << t.toStdString();
}

// The window's real dialogs in English, as the user meets them: Write shows the open dialog;
// a file that is no whole image brings the question whether to send it anyway; the save
// dialog that a capture asks through.
TEST(WindowLanguage, EnglishDialogsAreEnglish) {
    const test::TempDir scratch;
    const std::string notAnImage = (scratch.path() / "notes.upd").string();
    { std::ofstream(notAnImage) << "not an update image, too short for its stated length"; }
    QtForm1 form(
        nullptr, [](std::vector<PortInfo>&) { return true; }, Catalogue::English());
    form.show();
    // What each dialog showed, in the order they came: its title, then its filters, or its
    // text and its Yes and No.
    std::vector<std::string> shown;
    const auto said = [&shown](const QStringList& texts) {
        shown.push_back(texts.join(QStringLiteral(" | ")).toStdString());
    };
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit) return;
            said(QStringList{dialog->windowTitle()} + dialog->nameFilters());
            if (dialog->acceptMode() == QFileDialog::AcceptOpen) {
                edit->setText(QString::fromStdString(notAnImage));
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            said({box->windowTitle(), box->text(), box->button(QMessageBox::Yes)->text(),
                  box->button(QMessageBox::No)->text()});
            box->button(QMessageBox::No)->click();
        }
    });
    user.start(20);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_FALSE(form.ChooseCaptureFile(""));
    user.stop();

    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Open an update image | CT update files (*.upd) | all files (*)");
    const std::string ask = "\n\nSend it to the receiver anyway? | &Yes | &No";
    EXPECT_TRUE(shown[1].size() > ask.size() &&
                shown[1].compare(shown[1].size() - ask.size(), ask.size(), ask) == 0)
        << shown[1];
    EXPECT_EQ(shown[2], "Save the captured image as | CT update files (*.upd) | all files (*)");
    for (const std::string& dialog : shown)
        EXPECT_FALSE(HasCyrillic(QString::fromStdString(dialog))) << dialog;
}

}  // namespace
}  // namespace ctflash

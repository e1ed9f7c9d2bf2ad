#pragma once
// Helpers for the window's tests: a scripted file chooser, a ctflash-sim peer on its own
// pseudo-terminal, and the user's ways of naming the port and reading the log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/SimPeer.h"
#include "ui/qt/FileChooser.h"
#include "ui/qt/QtForm1.h"

namespace ctflash::test {

// Answers the window's file questions from a script; nullopt plays a cancelled dialog.
class ScriptedChooser : public FileChooser {
public:
    std::deque<std::optional<std::string>> uploadAnswers, captureAnswers;
    std::vector<std::string> uploadOpenedWith, captureOpenedWith;
    // What the user does while the next dialog is open (once).
    std::function<void()> whileOpen;

    std::optional<std::string> ChooseUploadFile(const std::string& last) override {
        uploadOpenedWith.push_back(last);
        WhileOpen();
        return Next(uploadAnswers);
    }
    std::optional<std::string> ChooseCaptureFile(const std::string& last) override {
        captureOpenedWith.push_back(last);
        WhileOpen();
        return Next(captureAnswers);
    }

private:
    void WhileOpen() {
        auto action = std::move(whileOpen);
        whileOpen = nullptr;
        if (action) action();
    }
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& q) {
        if (q.empty()) return std::nullopt;
        auto a = q.front();
        q.pop_front();
        return a;
    }
};

// The user types a port name over the selector's text and presses Enter: one ComBoxChange.
inline void EnterPortName(QtForm1& form, const std::string& name) {
    QLineEdit* edit = form.ComBox->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(name));
    QTest::keyClick(edit, Qt::Key_Return);
}

inline std::vector<std::string> LogLines(const QtForm1& form) {
    std::vector<std::string> lines;
    const QString text = form.Logger->toPlainText();
    if (text.isEmpty()) return lines;
    for (const QString& l : text.split(QLatin1Char('\n'))) lines.push_back(l.toStdString());
    return lines;
}

// Read, Write, selector, Abort enabled — as seen at a moment.
inline std::string ControlStates(const QtForm1& form) {
    std::string s;
    for (const QWidget* w : std::initializer_list<const QWidget*>{form.Button1, form.Button2,
                                                                 form.ComBox, form.Button3})
        s += w->isEnabled() ? '1' : '0';
    return s;
}

}  // namespace ctflash::test

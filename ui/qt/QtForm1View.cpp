// QtForm1: how each FormView change is made on Qt.
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "ui/ErrorBoxText.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/Gauge.h"
#include "ui/qt/PanelColour.h"
#include "ui/qt/PortSelector.h"
#include "ui/qt/QtForm1.h"

namespace ctflash {

void QtForm1::SetControlsEnabled(bool enabled) {
    Button1->setEnabled(enabled);
    Button2->setEnabled(enabled);
    ComBox->setEnabled(enabled);
}

void QtForm1::SetPortList(const std::vector<PortEntry>& ports) {
    std::vector<std::pair<QString, QString>> entries;
    for (const auto& p : ports)
        entries.emplace_back(QString::fromStdString(p.name), QString::fromStdString(p.description));
    ComBox->SetEntries(entries);
}

std::string QtForm1::PortText() const { return ComBox->currentText().toStdString(); }

void QtForm1::SetPortText(const std::string& text) {
    ComBox->ShowText(QString::fromStdString(text));
}

void QtForm1::ShowPortStatus(PortStatus status, const std::string& tooltip) {
    const QColor colour = status == PortStatus::Open     ? QColor(0, 128, 0)
                          : status == PortStatus::Failed ? QColor(255, 0, 0)
                                                         : palette().color(QPalette::Button);
    SetPanelColour(PCon, colour);
    PCon->setToolTip(QString::fromStdString(tooltip));
}

void QtForm1::AppendLog(const std::string& line) {
    Logger->appendPlainText(QString::fromStdString(line));
}

void QtForm1::ShowGauge(const GaugeState& gauge) { Gauge1->Show(gauge); }

std::optional<std::string> QtForm1::ChooseUploadFile(const std::string& last) {
    return chooser_->ChooseUploadFile(last);
}

std::optional<std::string> QtForm1::ChooseCaptureFile(const std::string& last) {
    return chooser_->ChooseCaptureFile(last);
}

bool QtForm1::AskYesNo(const std::string& question) {
    const auto title = ApplicationTitle(QApplication::applicationFilePath().toStdString());
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtForm1::ShowError(const std::string& message) {
    // At start-up the box comes before the window, so it has no parent then.
    ShowErrorBox(isVisible() ? this : nullptr, message);
}

void QtForm1::ArmFlashTimer(int ms) { Timer1->start(ms); }

void QtForm1::DisarmFlashTimer() { Timer1->stop(); }

void QtForm1::Beep() { QApplication::beep(); }

void QtForm1::WaitForJob(const std::function<bool()>& running) {
    if (running()) {
        QEventLoop loop;
        waits_.push_back(&loop);
        loop.exec();
        waits_.erase(std::find(waits_.begin(), waits_.end(), &loop));
    }
    // A nested loop returns at once after the application was told to quit; the job still
    // needs the UI thread for its hand-overs, so keep serving it, sleeping between events.
    while (running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtForm1::JobEnded() {
    // Every wait looks again; one whose job still runs goes back to sleep.
    for (QEventLoop* loop : waits_) loop->quit();
}

void QtForm1::CloseWindow() { close(); }

}  // namespace ctflash

#include "ui/TForm1.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "comm/Errors.h"
#include "comm/PortControl.h"
#include "protocol/JobState.h"
#include "ui/DialogFileChooser.h"
#include "ui/ErrorBox.h"
#include "ui/Gauge.h"
#include "ui/jobs/Job.h"

namespace ctflash {

namespace {

constexpr std::uint32_t PortBaud = 115200;
const QColor PortOpenColour(0, 128, 0);
const QColor PortFailedColour(255, 0, 0);

void SetBackground(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

template <class W>
W* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    dialogs_ = std::make_unique<DialogFileChooser>(this);
    chooser_ = dialogs_.get();
    BuildComponents();
    BuildJobs();
    FormCreate();
}

TForm1::~TForm1() {
    // A worker blocked in a hand-over needs this thread: end the job before the window goes.
    for (Job* job : {Reads, Writes}) {
        if (!job->IsRunning()) continue;
        AbortFlag = true;
        while (job->IsRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TForm1::BuildComponents() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Cheertek CT212S Brantock"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(293, 398);
    move(191, 106);
    // The look was drawn for an 8 pt sans font; use the system's sans at that size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    setFont(font);

    Logger = Make<QPlainTextEdit>(this, "Logger", 0, 0, 293, 265);
    Logger->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Logger->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    CommBox = Make<QGroupBox>(this, "CommBox", 0, 265, 293, 64);
    CommBox->setTitle(QStringLiteral("Настройки порта"));
    SetBackground(CommBox, QColor(0, 128, 192));

    ComBox = Make<QComboBox>(CommBox, "ComBox", 8, 24, 65, 21);
    ComBox->setEditable(true);
    ComBox->setInsertPolicy(QComboBox::NoInsert);  // typing a path does not add an entry
    ComBox->view()->setMinimumWidth(160);          // device paths are wider than the field
    ComBox->setEditText(QStringLiteral("ComBox"));
    connect(ComBox, &QComboBox::activated, this, &TForm1::ComBoxChange);
    // A typed name is opened once the edit is finished (Enter, or the focus leaving), not at
    // every key: on the way to /dev/pts/12 the port /dev/pts/1 — perhaps the user's own
    // terminal — would be opened and set raw.
    connect(ComBox->lineEdit(), &QLineEdit::editingFinished, this, &TForm1::ComBoxChange);

    PCon = Make<QLabel>(CommBox, "PCon", 85, 24, 196, 25);
    PCon->setText(QStringLiteral("Status"));
    PCon->setAlignment(Qt::AlignCenter);
    PCon->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PCon->setLineWidth(1);
    SetBackground(PCon, palette().color(QPalette::Button));
    PCon->setToolTip(QStringLiteral("No port opened yet"));

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", 0, 329, 293, 49);
    GroupBox1->setTitle(QStringLiteral("Действие"));
    SetBackground(GroupBox1, QColor(11, 113, 181));

    Button1 = Make<QPushButton>(GroupBox1, "Button1", 8, 16, 89, 25);
    Button1->setText(QStringLiteral("&Read"));
    Button2 = Make<QPushButton>(GroupBox1, "Button2", 104, 16, 89, 25);
    Button2->setText(QStringLiteral("&Write"));
    Button3 = Make<QPushButton>(GroupBox1, "Button3", 208, 16, 75, 25);
    Button3->setText(QStringLiteral("&Abort"));
    for (QPushButton* b : {Button1, Button2, Button3}) b->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

    Gauge1 = Make<Gauge>(this, "Gauge1", 0, 380, 293, 18);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(FlashTimeoutMs);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    // CommBox, GroupBox1, Logger; within the boxes in their own order.
    setTabOrder(ComBox, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Logger);
    ComBox->setFocus();
}

void TForm1::FormCreate() {
    std::vector<std::string> ports;
    try {
        EnumComPorts(ports);
    } catch (const EIntError& e) {
        // The defaults fill the list, but nothing is selected or opened.
        for (const auto& p : ports) ComBox->addItem(QString::fromStdString(p));
        ComBox->setCurrentIndex(-1);
        ComBox->setEditText(QStringLiteral("ComBox"));
        ShowErrorBox(nullptr, e.what());
        return;
    }
    std::sort(ports.begin(), ports.end());
    for (const auto& p : ports) ComBox->addItem(QString::fromStdString(p));
    const std::string first = ports.empty() ? std::string() : ports.front();
    ComBox->setEditText(QString::fromStdString(first));
    ShowOpenResult(first, OpenPort(first, PortBaud));
}

void TForm1::ComBoxChange() {
    ClosePort();
    const std::string name = ComBox->currentText().toStdString();
    ShowOpenResult(name, OpenPort(name, PortBaud));
}

void TForm1::ShowOpenResult(const std::string& name, bool opened) {
    SetBackground(PCon, opened ? PortOpenColour : PortFailedColour);
    const QString port = QString::fromStdString(name);
    if (opened) {
        PCon->setToolTip(QStringLiteral("%1 is open at %2 baud").arg(port).arg(PortBaud));
    } else if (name.empty()) {
        PCon->setToolTip(QStringLiteral("No port: the port name is empty"));
    } else {
        PCon->setToolTip(QStringLiteral("%1 did not open: %2")
                             .arg(port, QString::fromStdString(LastOpenFailure().reason)));
    }
}

void TForm1::Log(const std::string& text) { Logger->appendPlainText(QString::fromStdString(text)); }

void TForm1::Button3Click() { AbortFlag = true; }

void TForm1::Timer1Timer() {
    FlashTimeoutFlag = true;
    Timer1->stop();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (Reads->IsRunning() || Writes->IsRunning()) {
        // The job's handler is still waiting for it: stop the job, close once it has ended.
        AbortFlag = true;
        closeAfterJob_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::setControlsEnabled(bool enabled) {
    Button1->setEnabled(enabled);
    Button2->setEnabled(enabled);
    ComBox->setEnabled(enabled);
}

void TForm1::SetFileChooser(FileChooser* chooser) { chooser_ = chooser ? chooser : dialogs_.get(); }

FileChooser& TForm1::Chooser() { return *chooser_; }

}  // namespace ctflash

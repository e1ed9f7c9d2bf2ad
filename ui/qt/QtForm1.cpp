// QtForm1: building the components and wiring the user's actions to the logic.
#include "ui/qt/QtForm1.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "ui/qt/DialogFileChooser.h"
#include "ui/qt/EnterPresses.h"
#include "ui/qt/Gauge.h"
#include "ui/qt/PanelColour.h"
#include "ui/qt/PortSelector.h"

// The icons are compiled into this static library: the program must ask for them, outside
// any namespace.
static void LoadIconResources() { Q_INIT_RESOURCE(ctflash); }

namespace ctflash {

namespace {

template <class W>
W* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

}  // namespace

QtForm1::QtForm1(QWidget* parent, PortLister lister, const Catalogue& texts, std::string journal)
    : QWidget(parent) {
    dialogs_ = std::make_unique<DialogFileChooser>(this, texts);
    chooser_ = dialogs_.get();
    BuildComponents(texts);
    logic_ = std::make_unique<TForm1>(*this, dispatcher_, texts, std::move(lister),
                                      std::move(journal));
    ConnectEvents();
    logic_->FormCreate();
}

QtForm1::~QtForm1() {
    // A worker blocked in a hand-over needs this thread: end the job before the window goes.
    logic_->FormDestroy();
    logic_.reset();
}

void QtForm1::BuildComponents(const Catalogue& texts) {
    const auto text = [&texts](TextId id) { return QString::fromStdString(texts(id)); };
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Cheertek CT212S Brantock"));
    LoadIconResources();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/ctflash/ctflash-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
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
    Logger->setTabChangesFocus(true);  // Tab moves on through the window, as elsewhere

    CommBox = Make<QGroupBox>(this, "CommBox", 0, 265, 293, 64);
    CommBox->setTitle(text(TextId::CaptionPortBox));
    SetPanelColour(CommBox, QColor(0, 128, 192));

    ComBox = Make<PortSelector>(CommBox, "ComBox", 8, 24, 65, 21);
    ComBox->setEditText(QStringLiteral("ComBox"));

    PCon = Make<QLabel>(CommBox, "PCon", 85, 24, 196, 25);
    PCon->setText(text(TextId::CaptionStatus));
    PCon->setAlignment(Qt::AlignCenter);
    PCon->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PCon->setLineWidth(1);
    SetPanelColour(PCon, palette().color(QPalette::Button));
    PCon->setToolTip(text(TextId::StatusNotYet));

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", 0, 329, 293, 49);
    GroupBox1->setTitle(text(TextId::CaptionActionBox));
    SetPanelColour(GroupBox1, QColor(11, 113, 181));

    Button1 = Make<QPushButton>(GroupBox1, "Button1", 8, 16, 89, 25);
    Button1->setText(text(TextId::ButtonRead));
    Button2 = Make<QPushButton>(GroupBox1, "Button2", 104, 16, 89, 25);
    Button2->setText(text(TextId::ButtonWrite));
    Button3 = Make<QPushButton>(GroupBox1, "Button3", 208, 16, 75, 25);
    Button3->setText(text(TextId::ButtonAbort));
    for (QPushButton* b : {Button1, Button2, Button3}) {
        b->setAutoDefault(false);
        b->installEventFilter(this);
    }

    Gauge1 = Make<Gauge>(this, "Gauge1", 0, 380, 293, 18);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);

    // CommBox, GroupBox1, Logger; within the boxes in their own order.
    setTabOrder(ComBox, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Logger);
    ComBox->setFocus();
}

void QtForm1::ConnectEvents() {
    TForm1& form = *logic_;
    // An entry chosen from the list, or Enter on a name: open it, also when it is the one
    // open (its line may have gone and come back while no job ran). Enter on a name the list
    // holds raises both signals: it is opened once.
    const auto select = [this, &form] {
        if (chosenNow_) return;
        chosenNow_ = true;
        QTimer::singleShot(0, this, [this] { chosenNow_ = false; });
        form.ComBoxSelect();
    };
    connect(ComBox, &QComboBox::activated, this, select);
    connect(ComBox->lineEdit(), &QLineEdit::returnPressed, this, select);
    connect(ComBox, &PortSelector::ListOpening, this, [&form] { form.ComBoxDropDown(); });
    // A typed name is opened once the edit is finished (Enter, or the focus leaving), not at
    // every key: on the way to /dev/pts/12 the port /dev/pts/1 — perhaps the user's own
    // terminal — would be opened and set raw.
    connect(ComBox->lineEdit(), &QLineEdit::editingFinished, this,
            [&form] { form.ComBoxChange(); });
    connect(Button1, &QPushButton::clicked, this, [&form] { form.Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [&form] { form.Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [&form] { form.Button3Click(); });
    connect(Timer1, &QTimer::timeout, this, [&form] { form.Timer1Timer(); });
}

void QtForm1::closeEvent(QCloseEvent* event) {
    if (logic_->CloseQuery())
        event->accept();
    else
        event->ignore();
}

bool QtForm1::eventFilter(QObject* watched, QEvent* event) {
    if (EnterPressedButton(watched, event)) return true;
    return QWidget::eventFilter(watched, event);
}

void QtForm1::SetFileChooser(FileChooser* chooser) {
    chooser_ = chooser ? chooser : dialogs_.get();
}

}  // namespace ctflash

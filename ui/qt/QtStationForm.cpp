/*
 * Shows a station as a window: a header, the set-up, a unit log, a scrolling grid of tiles and the
 * totals. Clicks and edits go to StationForm through logic_, and the logic answers by calling the
 * Show, Choose and Ask methods here. Two flags keep the program's own actions apart from the
 * user's: filling_ while the set-up is written into the widgets, closing_ once the logic has asked
 * for the window to close. The widgets must exist before the logic is started, because it works on
 * them through this object.
 */
#include "ui/qt/QtStationForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/ErrorBoxText.h"
#include "ui/qt/EnterPresses.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/StationTile.h"

namespace ctflash {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The narrowest tile the grid aims for, in pixels; LayOutTiles widens the tiles to fill the row.
constexpr int TileWidth = 150;
// Kept between tiles and along the edges of the grid.
constexpr int TileGap = 6;

}  // namespace

QtStationForm::QtStationForm(const Catalogue& texts, const run::StationFile* file,
                             PortLister lister, QWidget* parent)
    : QWidget(parent), texts_(texts), dispatcher_(this) {
    setObjectName(QStringLiteral("StationForm"));
    Build();
    logic_ = std::make_unique<StationForm>(*this, dispatcher_, texts, std::move(lister));
    logic_->FormCreate(file);
}

QtStationForm::~QtStationForm() {
    // The logic stops the station and waits for it before the widgets go.
    logic_.reset();
}

// Creates the widgets and connects their signals. This can come before logic_ is made because the
// lambdas read logic_ when a signal arrives, not when they are connected.
void QtStationForm::Build() {
    auto text = [this](TextId id) { return Q(texts_(id)); };
    resize(1024, 740);

    auto* top = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    ImageLabel = new QLabel(this);
    ShaLabel = new QLabel(this);
    JournalLabel = new QLabel(this);
    QFont bold = ImageLabel->font();
    bold.setBold(true);
    ImageLabel->setFont(bold);
    StartButton = new QPushButton(text(TextId::ButtonStart), this);
    StopButton = new QPushButton(text(TextId::ButtonStop), this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StopButton->setObjectName(QStringLiteral("StopButton"));
    header->addWidget(ImageLabel);
    header->addSpacing(12);
    header->addWidget(ShaLabel);
    header->addSpacing(12);
    header->addWidget(JournalLabel, 1);
    header->addWidget(StartButton);
    header->addWidget(StopButton);
    top->addLayout(header);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    SetupBox = new QGroupBox(this);
    SetupBox->setFixedWidth(310);
    auto* form = new QGridLayout(SetupBox);
    ImageButton = new QPushButton(text(TextId::ButtonImage), SetupBox);
    ImageEdit = new QLineEdit(SetupBox);
    ImageEdit->setReadOnly(true);
    JournalButton = new QPushButton(text(TextId::ButtonJournal), SetupBox);
    JournalEdit = new QLineEdit(SetupBox);
    JournalEdit->setReadOnly(true);
    form->addWidget(ImageButton, 0, 0);
    form->addWidget(ImageEdit, 0, 1, 1, 2);
    form->addWidget(JournalButton, 1, 0);
    form->addWidget(JournalEdit, 1, 1, 1, 2);
    auto* gapLabel = new QLabel(text(TextId::CaptionRearmGap), SetupBox);
    GapEdit = new QLineEdit(SetupBox);
    // A buddy takes the focus when its label's shortcut key is pressed.
    gapLabel->setBuddy(GapEdit);
    form->addWidget(gapLabel, 2, 0, 1, 2);
    form->addWidget(GapEdit, 2, 2);
    auto* unitsLabel = new QLabel(text(TextId::CaptionUnits), SetupBox);
    unitsLabel->setWordWrap(true);
    UnitsEdit = new QLineEdit(SetupBox);
    unitsLabel->setBuddy(UnitsEdit);
    form->addWidget(unitsLabel, 3, 0, 1, 2);
    form->addWidget(UnitsEdit, 3, 2);
    auto* operatorLabel = new QLabel(text(TextId::CaptionOperator), SetupBox);
    OperatorEdit = new QLineEdit(SetupBox);
    OperatorEdit->setObjectName(QStringLiteral("OperatorEdit"));
    operatorLabel->setBuddy(OperatorEdit);
    form->addWidget(operatorLabel, 4, 0);
    form->addWidget(OperatorEdit, 4, 1, 1, 2);
    auto* baysLabel = new QLabel(text(TextId::CaptionBays), SetupBox);
    // Column 0 holds a bay's label with its tick box, column 1 its port; the itemChanged handler
    // below relies on this order.
    BaysTable = new QTableWidget(0, 2, SetupBox);
    BaysTable->setObjectName(QStringLiteral("BaysTable"));
    BaysTable->setHorizontalHeaderLabels(
        {text(TextId::CaptionBayLabel), text(TextId::CaptionBayPort)});
    BaysTable->horizontalHeader()->setStretchLastSection(true);
    BaysTable->verticalHeader()->hide();
    BaysTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table instead of stepping through its cells, so the keyboard reaches the
    // fields after it.
    BaysTable->setTabKeyNavigation(false);
    baysLabel->setBuddy(BaysTable);
    form->addWidget(baysLabel, 5, 0, 1, 3);
    form->addWidget(BaysTable, 6, 0, 1, 3);
    auto* portLabel = new QLabel(text(TextId::CaptionTypedPort), SetupBox);
    PortEdit = new QLineEdit(SetupBox);
    portLabel->setBuddy(PortEdit);
    AddButton = new QPushButton(text(TextId::ButtonAddPort), SetupBox);
    form->addWidget(portLabel, 7, 0);
    form->addWidget(PortEdit, 7, 1);
    form->addWidget(AddButton, 7, 2);
    RefreshButton = new QPushButton(text(TextId::ButtonRefreshPorts), SetupBox);
    OpenButton = new QPushButton(text(TextId::ButtonOpenStation), SetupBox);
    SaveButton = new QPushButton(text(TextId::ButtonSaveStation), SetupBox);
    form->addWidget(RefreshButton, 8, 0);
    form->addWidget(OpenButton, 8, 1);
    form->addWidget(SaveButton, 8, 2);
    left->addWidget(SetupBox, 3);
    auto* logLabel = new QLabel(text(TextId::CaptionUnitLog), this);
    UnitLog = new QPlainTextEdit(this);
    UnitLog->setReadOnly(true);
    UnitLog->setFixedWidth(310);
    UnitLog->setTabChangesFocus(true);
    UnitLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    logLabel->setBuddy(UnitLog);
    left->addWidget(logLabel);
    left->addWidget(UnitLog, 2);
    middle->addLayout(left);

    TileArea = new QScrollArea(this);
    // LayOutTiles sizes the holder itself. It gives it the viewport's width, so there is nothing
    // to scroll sideways.
    TileArea->setWidgetResizable(false);
    TileArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tileHolder_ = new QWidget;
    // The scroll area becomes the holder's parent and deletes it.
    TileArea->setWidget(tileHolder_);
    // The viewport is also resized when the vertical scroll bar comes or goes, so watching it
    // catches more than changes of the window's size.
    TileArea->viewport()->installEventFilter(this);
    middle->addWidget(TileArea, 1);
    top->addLayout(middle, 1);

    TotalsLabel = new QLabel(this);
    TotalsLabel->setObjectName(QStringLiteral("TotalsLabel"));
    QFont totals = TotalsLabel->font();
    totals.setPointSizeF(totals.pointSizeF() * 1.2);
    TotalsLabel->setFont(totals);
    top->addWidget(TotalsLabel);

    Ticker = new QTimer(this);
    Ticker->setInterval(1000);

    // Enter presses a focused button, as Space does.
    for (QPushButton* b : {StartButton, StopButton, ImageButton, JournalButton, AddButton,
                           RefreshButton, OpenButton, SaveButton})
        b->installEventFilter(this);

    connect(StartButton, &QPushButton::clicked, this, [this] { logic_->StartClick(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { logic_->StopClick(); });
    connect(ImageButton, &QPushButton::clicked, this, [this] { logic_->ImageClick(); });
    connect(JournalButton, &QPushButton::clicked, this, [this] { logic_->JournalClick(); });
    connect(OpenButton, &QPushButton::clicked, this, [this] { logic_->OpenClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { logic_->SaveClick(); });
    connect(RefreshButton, &QPushButton::clicked, this, [this] { logic_->RefreshPorts(); });
    connect(AddButton, &QPushButton::clicked, this, [this] {
        // Taken before the field is cleared, so AddPort still gets the typed name.
        const std::string name = PortEdit->text().toStdString();
        PortEdit->clear();
        logic_->AddPort(name);
    });
    // Goes through the button, so Enter does nothing while the button is disabled.
    connect(PortEdit, &QLineEdit::returnPressed, AddButton, &QPushButton::click);
    // textEdited is raised by the user's typing and not by setText, so ShowSetup can fill these
    // fields without its values coming back to the logic as edits.
    connect(GapEdit, &QLineEdit::textEdited, this,
            [this](const QString& t) { logic_->GapEdited(t.toStdString()); });
    connect(UnitsEdit, &QLineEdit::textEdited, this,
            [this](const QString& t) { logic_->UnitsEdited(t.toStdString()); });
    connect(OperatorEdit, &QLineEdit::textEdited, this,
            [this](const QString& t) { logic_->OperatorEdited(t.toStdString()); });
    // itemChanged does not say what changed, so the tick is compared with the one in the set-up.
    // If the set-up has row 2 unticked and the item is now checked, the change was a tick; if both
    // are unticked, it was the label's text. This needs the set-up's ticks to keep step with the
    // table's.
    connect(BaysTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || item->column() != 0) return;
        const auto row = static_cast<std::size_t>(item->row());
        const bool ticked = item->checkState() == Qt::Checked;
        if (row < logic_->Setup().bays.size() && logic_->Setup().bays[row].ticked != ticked) {
            logic_->BayTicked(row, ticked);
        } else {
            logic_->BayLabelEdited(row, item->text().toStdString());
        }
    });
    connect(Ticker, &QTimer::timeout, this, [this] { logic_->Tick(); });
}

// Serves two kinds of watched object: the tile viewport, whose resize is acted on but still passed
// on, and the buttons, whose Enter is taken.
bool QtStationForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TileArea->viewport() && event->type() == QEvent::Resize) LayOutTiles();
    if (EnterPressedButton(watched, event)) return true;
    return QWidget::eventFilter(watched, event);
}

// Places the tiles row by row and shares the spare width among the columns. With a viewport 800
// wide, (800 - 6) / 156 gives 5 columns and each tile is 794 / 5 - 6 = 152 wide; 12 tiles then
// take (12 + 4) / 5 = 3 rows.
void QtStationForm::LayOutTiles() {
    const int width = TileArea->viewport()->width();
    // At least one column, even in a viewport narrower than a tile: the count is a divisor below.
    const int columns = std::max(1, (width - TileGap) / (TileWidth + TileGap));
    const int tileWidth = (width - TileGap) / columns - TileGap;
    // One height serves the whole grid and is taken from the first tile, so the tiles are expected
    // to agree on whether they take ids.
    const int tileHeight =
        StationTile::HeightFor(!tiles_.empty() && tiles_.front()->Shown().takesIds);
    const int rows = (static_cast<int>(tiles_.size()) + columns - 1) / columns;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
        tiles_[i]->setGeometry(TileGap + column * (tileWidth + TileGap),
                               TileGap + row * (tileHeight + TileGap), tileWidth, tileHeight);
    }
    tileHolder_->resize(width, TileGap + rows * (tileHeight + TileGap));
}

void QtStationForm::SetTitle(const std::string& title) { setWindowTitle(Q(title)); }

void QtStationForm::ShowHeader(const StationHeaderView& header) {
    ImageLabel->setText(Q(header.image));
    ShaLabel->setText(Q(header.sha256Short));
    // The label carries the short form only; the full hash is in the tooltip and, for screen
    // readers, in the description.
    ShaLabel->setToolTip(Q(header.sha256));
    ShaLabel->setAccessibleDescription(Q(header.sha256));
    JournalLabel->setText(Q(header.journal));
}

// Writes the whole set-up into the widgets and builds the table's items anew. filling_ is held
// throughout because filling the table raises itemChanged, which would otherwise reach the logic
// as the user's ticks and labels. An early return added here would have to reset it.
void QtStationForm::ShowSetup(const SetupView& setup) {
    filling_ = true;
    SetupBox->setTitle(Q(texts_(setup.locked ? TextId::CaptionSetupLocked : TextId::CaptionSetup)));
    ImageEdit->setText(Q(setup.image));
    JournalEdit->setText(Q(setup.journal));
    GapEdit->setText(Q(setup.rearmGap));
    UnitsEdit->setText(Q(setup.units));
    // setText moves the cursor to the end, even for the same text. Skipping it leaves the cursor
    // alone when the set-up is shown again while the name is being typed.
    if (OperatorEdit->text() != Q(setup.operatorName)) OperatorEdit->setText(Q(setup.operatorName));
    BaysTable->setRowCount(static_cast<int>(setup.bays.size()));
    for (std::size_t i = 0; i < setup.bays.size(); ++i) {
        const SetupBayView& bay = setup.bays[i];
        auto* label = new QTableWidgetItem(Q(bay.label));
        label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                        (setup.editable ? Qt::ItemIsEditable : Qt::NoItemFlags));
        label->setCheckState(bay.ticked ? Qt::Checked : Qt::Unchecked);
        auto* port = new QTableWidgetItem(Q(bay.port));
        // Without the editable flag: a bay's port cannot be typed over in the table.
        port->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (!bay.description.empty()) port->setToolTip(Q(bay.description));
        // The table takes ownership of the item and deletes the one it replaces.
        BaysTable->setItem(static_cast<int>(i), 0, label);
        BaysTable->setItem(static_cast<int>(i), 1, port);
    }
    // ImageEdit and JournalEdit are left out: they are read-only anyway, and while enabled their
    // text can still be selected and copied.
    for (QWidget* w : std::initializer_list<QWidget*>{ImageButton, JournalButton, GapEdit,
                                                       UnitsEdit, OperatorEdit, BaysTable,
                                                       PortEdit, AddButton, RefreshButton,
                                                       OpenButton, SaveButton})
        w->setEnabled(setup.editable);
    filling_ = false;
}

// Matches the number of tiles to the views, then shows each view in its tile. Tiles are added and
// removed only at the end, so a tile keeps its index for as long as it lives; the connections
// below capture that index and depend on it.
void QtStationForm::ShowTiles(const std::vector<TileView>& tiles) {
    while (tiles_.size() > tiles.size()) {
        // Deleting the tile also removes it from its holder and ends its connections.
        delete tiles_.back();
        tiles_.pop_back();
    }
    while (tiles_.size() < tiles.size()) {
        auto* tile = new StationTile(tileHolder_, Q(texts_(TextId::CaptionUnitId)),
                                     Q(texts_(TextId::ButtonFlashAgain)),
                                     Q(texts_(TextId::BoardNextScan)));
        // The index the tile is about to get, so it must be read before the push_back. Object
        // names count from one: index 0 is "Tile1".
        const std::size_t index = tiles_.size();
        tile->setObjectName(QStringLiteral("Tile%1").arg(index + 1));
        connect(tile, &StationTile::Selected, this, [this, index] { logic_->TileSelected(index); });
        connect(tile, &StationTile::IdEntered, this, [this, index] { IdEntered(index); });
        connect(tile, &StationTile::FlashAgainClicked, this,
                [this, index] { logic_->ConfirmUnitIdClick(index); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        tiles_.push_back(tile);
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) tiles_[i]->Show(tiles[i]);
    // Tab goes from Stop through the tiles, in their order, each followed by its id field and
    // its Flash again, to the set-up. Hidden or disabled ones are passed over.
    QWidget* previous = StopButton;
    for (StationTile* tile : tiles_) {
        for (QWidget* w : std::initializer_list<QWidget*>{tile, tile->IdField(),
                                                          tile->FlashAgainButton()}) {
            // Puts `w` directly after `previous`, so the chain has to be built from front to back.
            setTabOrder(previous, w);
            previous = w;
        }
    }
    setTabOrder(previous, ImageButton);
    // Comes after the Show calls because the height depends on what the first tile shows.
    LayOutTiles();
}

// Updates one tile in place; an index without a tile is ignored. The grid is not laid out again,
// so a change of takesIds has to come through ShowTiles.
void QtStationForm::ShowTile(std::size_t index, const TileView& tile) {
    if (index < tiles_.size()) tiles_[index]->Show(tile);
}

void QtStationForm::ShowTotals(const std::string& totals) { TotalsLabel->setText(Q(totals)); }

void QtStationForm::ShowUnitLog(const std::vector<std::string>& lines) {
    QStringList all;
    for (const std::string& line : lines) all << Q(line);
    UnitLog->setPlainText(all.join('\n'));
    // Setting the text leaves the view at the top; this brings the newest line into sight.
    UnitLog->verticalScrollBar()->setValue(UnitLog->verticalScrollBar()->maximum());
}

void QtStationForm::AppendUnitLog(const std::string& line) { UnitLog->appendPlainText(Q(line)); }

void QtStationForm::EnableStartStop(bool start, bool stop) {
    StartButton->setEnabled(start);
    StopButton->setEnabled(stop);
}

std::optional<std::string> QtStationForm::ChooseImage(const std::string& last) {
    // Two semicolons separate the filters in Qt's single filter string.
    const QString name = QFileDialog::getOpenFileName(
        this, Q(texts_(TextId::DialogOpenTitle)), Q(last),
        Q(texts_(TextId::FilterImages)) + QStringLiteral(" (*.upd);;") +
            Q(texts_(TextId::FilterAll)) + QStringLiteral(" (*)"));
    // Qt's static dialogs report a cancel as an empty name; each chooser here turns that into
    // nullopt.
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtStationForm::ChooseJournal(const std::string& last) {
    // The empty caption leaves the title to Qt. This dialog asks by itself before it accepts an
    // existing file.
    const QString name = QFileDialog::getSaveFileName(this, {}, Q(last),
                                                      Q(texts_(TextId::JournalFileFilter)));
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtStationForm::ChooseStationToOpen(const std::string& last) {
    const QString name = QFileDialog::getOpenFileName(this, {}, Q(last),
                                                      Q(texts_(TextId::StationFileFilter)));
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtStationForm::ChooseStationToSave(const std::string& last) {
    const QString name = QFileDialog::getSaveFileName(this, {}, Q(last),
                                                      Q(texts_(TextId::StationFileFilter)));
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

bool QtStationForm::AskYesNo(const std::string& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), Q(question),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("QuestionBox"));
    // The answers are worded from the catalogue, so they match the question's language and not
    // that of Qt's own translations.
    box.button(QMessageBox::Yes)->setText(Q(texts_(TextId::AnswerYes)));
    box.button(QMessageBox::No)->setText(Q(texts_(TextId::AnswerNo)));
    box.setDefaultButton(QMessageBox::No);
    // Escape or closing the box counts as No, as does Enter on the default button, so only a
    // deliberate Yes returns true.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtStationForm::ShowError(const std::string& message) { ShowErrorBox(this, message); }

void QtStationForm::SetTicking(bool on) {
    // Starting a ticker that already runs begins its one-second interval anew.
    if (on)
        Ticker->start();
    else
        Ticker->stop();
}

// Passes the field's text to the logic, whose result decides what becomes of it: true empties the
// field for the next id.
void QtStationForm::IdEntered(std::size_t index) {
    QLineEdit* field = tiles_.at(index)->IdField();
    if (logic_->UnitIdEntered(index, field->text().toStdString()))
        field->clear();
    else
        field->selectAll();  // left to be read; the next scan replaces it
}

// Moves the focus to a tile's id field so that the next scan lands there. Nothing happens for an
// index without a tile, a tile that takes no ids or a disabled field.
void QtStationForm::FocusUnitId(std::size_t index) {
    if (index >= tiles_.size()) return;
    QLineEdit* field = tiles_[index]->IdField();
    if (!tiles_[index]->Shown().takesIds || !field->isEnabled()) return;
    // A scan half typed into another tile's field stays where it is going.
    const QWidget* focused = QApplication::focusWidget();
    // Only text in another tile's focused field holds the focus back; an empty one gives it up.
    for (const StationTile* tile : tiles_)
        if (tile->IdField() != field && focused == tile->IdField() &&
            !tile->IdField()->text().isEmpty())
            return;
    field->setFocus(Qt::OtherFocusReason);
}

void QtStationForm::CloseWindow() {
    // Set before close(), which runs closeEvent at once: the logic has already decided and must
    // not be asked again.
    closing_ = true;
    close();
}

// A close by the user goes through only if CloseQuery agrees; otherwise the event is ignored and
// the window stays open.
void QtStationForm::closeEvent(QCloseEvent* event) {
    if (closing_ || logic_->CloseQuery()) {
        event->accept();
        return;
    }
    event->ignore();
}

}  // namespace ctflash

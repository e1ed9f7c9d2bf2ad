#pragma once
// The station window on Qt 6: the header (image, SHA-256, journal, Start, Stop), the set-up
// at the left with the selected tile's unit log below it, the tiles in as many columns as the
// width allows, the totals at the bottom; showing what the logic (StationForm) says through
// StationView and reporting the operator's actions to it.
#include <QWidget>
#include <memory>
#include <vector>

#include "text/Catalogue.h"
#include "ui/StationForm.h"
#include "ui/StationView.h"
#include "ui/qt/QtDispatcher.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QTimer;

namespace ctflash {

class StationTile;

class QtStationForm : public QWidget, public StationView {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate on `file` (none: an empty set-up). `lister`
    // replaces the system's port listing (tests).
    explicit QtStationForm(const Catalogue& texts, const run::StationFile* file = nullptr,
                           PortLister lister = {}, QWidget* parent = nullptr);
    ~QtStationForm() override;

    StationForm& Logic() { return *logic_; }
    const std::vector<StationTile*>& TileWidgets() const { return tiles_; }

    // Components.
    QLabel* ImageLabel = nullptr;
    QLabel* ShaLabel = nullptr;
    QLabel* JournalLabel = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* StopButton = nullptr;
    QGroupBox* SetupBox = nullptr;
    QLineEdit* ImageEdit = nullptr;
    QPushButton* ImageButton = nullptr;
    QLineEdit* JournalEdit = nullptr;
    QPushButton* JournalButton = nullptr;
    QLineEdit* GapEdit = nullptr;
    QLineEdit* UnitsEdit = nullptr;
    QLineEdit* OperatorEdit = nullptr;
    QTableWidget* BaysTable = nullptr;
    QLineEdit* PortEdit = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* RefreshButton = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPlainTextEdit* UnitLog = nullptr;
    QScrollArea* TileArea = nullptr;
    QLabel* TotalsLabel = nullptr;
    QTimer* Ticker = nullptr;

    // StationView
    void SetTitle(const std::string& title) override;
    void ShowHeader(const StationHeaderView& header) override;
    void ShowSetup(const SetupView& setup) override;
    void ShowTiles(const std::vector<TileView>& tiles) override;
    void ShowTile(std::size_t index, const TileView& tile) override;
    void ShowTotals(const std::string& totals) override;
    void ShowUnitLog(const std::vector<std::string>& lines) override;
    void AppendUnitLog(const std::string& line) override;
    void EnableStartStop(bool start, bool stop) override;
    std::optional<std::string> ChooseImage(const std::string& last) override;
    std::optional<std::string> ChooseJournal(const std::string& last) override;
    std::optional<std::string> ChooseStationToOpen(const std::string& last) override;
    std::optional<std::string> ChooseStationToSave(const std::string& last) override;
    bool AskYesNo(const std::string& question) override;
    void ShowError(const std::string& message) override;
    void SetTicking(bool on) override;
    void CloseWindow() override;
    void FocusUnitId(std::size_t index) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void LayOutTiles();
    void IdEntered(std::size_t index);

    const Catalogue& texts_;
    QtDispatcher dispatcher_;
    QWidget* tileHolder_ = nullptr;
    std::vector<StationTile*> tiles_;
    bool filling_ = false;  // the set-up is being shown, not edited
    bool closing_ = false;
    std::unique_ptr<StationForm> logic_;
};

}  // namespace ctflash

#pragma once
// A station bay's tile on Qt: drawn from its TileView in its state's colour, the label large,
// the port small, the words, a gauge, the counts and the last unit's time. It takes the focus
// (Tab, a click) and says so, so that the window shows its unit log; a screen reader reads its
// accessible name and description, the same words the tile shows.
// With a station that binds ids, the tile also holds an id field beside its label (a scanner
// types into it and ends with Enter), its bound id and the last word on its ids, and a
// "Flash again" button while an id that passed before waits for confirmation.
#include <QWidget>

#include "ui/StationView.h"

class QLineEdit;
class QPushButton;

namespace ctflash {

class StationTile : public QWidget {
    Q_OBJECT
public:
    // `idCaption` names the id field for a screen reader (with the bay's label), `flashAgain`
    // is the button's text and `nextScan` marks the bay that an id without a bay goes to.
    explicit StationTile(QWidget* parent = nullptr, const QString& idCaption = {},
                         const QString& flashAgain = {}, const QString& nextScan = {});

    void Show(const TileView& tile);
    const TileView& Shown() const { return tile_; }
    // Redraws so far: the benchmark's count.
    long Paints() const { return paints_; }
    QLineEdit* IdField() const { return idField_; }
    QPushButton* FlashAgainButton() const { return againButton_; }

    // The tile's height: taller with an id field.
    static int HeightFor(bool takesIds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Selected();
    // Enter in the id field, with what it holds.
    void IdEntered(const QString& text);
    void FlashAgainClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the rows go, from the fonts and the size.
    struct Rows;
    Rows RowsNow() const;
    void PlaceControls();

    TileView tile_;
    long paints_ = 0;
    QString idCaption_, nextScan_;
    QLineEdit* idField_ = nullptr;
    QPushButton* againButton_ = nullptr;
};

}  // namespace ctflash

#pragma once
// A station bay's tile on Qt: drawn from its TileView in its state's colour, the label large,
// the port small, the words, a gauge, the counts and the last unit's time. It takes the focus
// (Tab, a click) and says so, so that the window shows its unit log; a screen reader reads its
// accessible name and description, the same words the tile shows.
#include <QWidget>

#include "ui/StationView.h"

namespace ctflash {

class StationTile : public QWidget {
    Q_OBJECT
public:
    explicit StationTile(QWidget* parent = nullptr);

    void Show(const TileView& tile);
    const TileView& Shown() const { return tile_; }
    // Redraws so far: the benchmark's count.
    long Paints() const { return paints_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Selected();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TileView tile_;
    long paints_ = 0;
};

}  // namespace ctflash

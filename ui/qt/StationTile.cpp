#include "ui/qt/StationTile.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QPainter>

namespace ctflash {

namespace {

constexpr int Margin = 8;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

StationTile::StationTile(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize StationTile::sizeHint() const { return {170, 136}; }
QSize StationTile::minimumSizeHint() const { return {150, 130}; }

void StationTile::Show(const TileView& tile) {
    const bool spoken = tile.label != tile_.label || tile.words != tile_.words ||
                        tile.counts != tile_.counts || tile.lastUnit != tile_.lastUnit ||
                        tile.port != tile_.port;
    tile_ = tile;
    if (spoken) {
        setAccessibleName(Q(tile_.AccessibleName()));
        setAccessibleDescription(Q(tile_.AccessibleDescription()));
        setToolTip(Q(tile_.AccessibleName() + "\n" + tile_.AccessibleDescription()));
    }
    update();
}

void StationTile::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    const TileColour c = ColourOf(tile_.state);
    p.fillRect(rect(), QColor(c.red, c.green, c.blue));
    p.setPen(hasFocus() ? QPen(Qt::black, 3) : QPen(QColor(90, 90, 90), 1));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
    p.setPen(Qt::black);

    const int w = width() - 2 * Margin;
    int y = Margin;
    QFont big = font();
    big.setPointSizeF(font().pointSizeF() * 1.6);
    big.setBold(true);
    p.setFont(big);
    const int bigHeight = QFontMetrics(big).height();
    p.drawText(QRect(Margin, y, w, bigHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(big).elidedText(Q(tile_.label), Qt::ElideRight, w));
    y += bigHeight;

    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.85);
    p.setFont(small);
    const QFontMetrics sm(small);
    p.drawText(QRect(Margin, y, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(Q(tile_.port), Qt::ElideMiddle, w));
    y += sm.height() + 2;

    // The words take what the gauge and the counts leave, wrapped.
    p.setFont(font());
    const QFontMetrics fm(font());
    const int gaugeHeight = fm.height() + 2;
    const int bottom = height() - Margin - 2 * sm.height() - gaugeHeight - 4;
    p.drawText(QRect(Margin, y, w, std::max(fm.height(), bottom - y)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Q(tile_.words));

    // The gauge: black on white, the whole percent centred, as the single-port window's.
    const QRect gauge(Margin, bottom + 2, w, gaugeHeight);
    p.fillRect(gauge, Qt::white);
    const int filled = tile_.gauge.FilledWidth(gauge.width());
    p.fillRect(QRect(gauge.left(), gauge.top(), filled, gauge.height()), Qt::black);
    p.setPen(Qt::gray);
    p.drawRect(gauge.adjusted(0, 0, -1, -1));
    p.setClipRect(QRect(gauge.left(), gauge.top(), filled, gauge.height()));
    p.setPen(Qt::white);
    p.drawText(gauge, Qt::AlignCenter, Q(tile_.gauge.PercentText()));
    p.setClipRect(QRect(gauge.left() + filled, gauge.top(), gauge.width() - filled, gauge.height()));
    p.setPen(Qt::black);
    p.drawText(gauge, Qt::AlignCenter, Q(tile_.gauge.PercentText()));
    p.setClipping(false);

    p.setFont(small);
    int ty = gauge.bottom() + 3;
    p.drawText(QRect(Margin, ty, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(Q(tile_.counts), Qt::ElideRight, w));
    ty += sm.height();
    p.drawText(QRect(Margin, ty, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(Q(tile_.lastUnit), Qt::ElideRight, w));
}

void StationTile::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    emit Selected();
}

void StationTile::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void StationTile::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

}  // namespace ctflash

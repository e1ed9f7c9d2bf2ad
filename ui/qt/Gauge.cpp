/*
 * Keeps a copy of the last GaugeState and paints from it: Show stores the state and schedules a
 * repaint, which paintEvent carries out later.
 */
#include "ui/qt/Gauge.h"

#include <QPainter>

namespace ctflash {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {}

void Gauge::Show(const GaugeState& state) {
    if (state.MaxValue() == state_.MaxValue() && state.Progress() == state_.Progress()) return;
    state_ = state;
    update();
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect();
    p.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the -1.
    p.drawRect(frame.adjusted(0, 0, -1, -1));  // thin border

    const QRect inside = frame.adjusted(1, 1, -1, -1);
    const int filled = state_.FilledWidth(inside.width());
    const QRect bar(inside.left(), inside.top(), filled, inside.height());
    // Starts where the bar ends, so the two never overlap: with 291 pixels inside and 100 filled,
    // 191 are left.
    const QRect rest(inside.left() + filled, inside.top(), inside.width() - filled,
                     inside.height());
    p.fillRect(bar, Qt::black);
    p.fillRect(rest, Qt::white);

    // The text is drawn twice, each half clipped to its background, so it reads on both.
    const QString text = QString::fromStdString(state_.PercentText());
    p.setFont(font());
    p.setClipRect(rest);
    p.setPen(Qt::black);
    p.drawText(inside, Qt::AlignCenter, text);
    p.setClipRect(bar);
    p.setPen(Qt::white);
    p.drawText(inside, Qt::AlignCenter, text);
}

}  // namespace ctflash
